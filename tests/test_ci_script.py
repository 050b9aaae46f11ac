"""The last stage of .ci/run: the count of compiler warnings in the output
of its builds, run on a made-up build output."""
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]

OUTPUT = """\
[12/160] Building CXX object GpProp/CMakeFiles/x.dir/a.cpp.o
  /src/GpProp/a.cpp:175:55: warning: 'i' may be used uninitialized [-Wmaybe-uninitialized]
  175 |   for (int i = 0; i < n; ++i) bits |= ok[i];
/src/b.hpp:3: warning: a warning without a column
cc1plus: warning: command-line option '-Wfoo' is valid for C but not for C++
/usr/bin/ld: warning: a linker warning
  ninja: warning: premature end of file; recovering
tests/test_x.py:3: UserWarning: not a compiler's
3810 passed, 18 skipped, 2 warnings in 221.37s
"""


def last_stage(folder, output):
    """The stdout of .ci/run's last stage over one build log holding output."""
    bash = shutil.which("bash")
    if bash is None:
        pytest.skip("bash is not available")
    script = (ROOT / ".ci" / "run").read_text()
    stage = script[script.index('stage "compiler warnings'):]
    (folder / "build.log").write_text(output)
    run = subprocess.run([bash, "-c", 'set -euo pipefail; logs=.; stage() { echo "==> $*"; }\n' + stage],
                         cwd=folder, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def test_the_count_of_compiler_warnings(tmp_path):
    lines = last_stage(tmp_path, OUTPUT)
    assert lines[0] == "==> compiler warnings of the builds"
    assert lines[-1] == "compiler warnings: 4"
    assert [l.split(": warning:")[0] for l in lines[1:-1]] == [
        "/src/GpProp/a.cpp:175:55", "/src/b.hpp:3", "cc1plus", "/usr/bin/ld"]


def test_no_warning_counts_zero(tmp_path):
    assert last_stage(tmp_path, "[1/1] Linking CXX executable bin/x\n") == [
        "==> compiler warnings of the builds", "compiler warnings: 0"]
