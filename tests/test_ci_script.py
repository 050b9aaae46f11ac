"""Pieces of .ci/run and of the Makefile run on their own: the count of
compiler warnings in the builds' output (a made-up one), which fails the run;
the stages' times; what make test says when it installs GoogleTest or
cannot."""
import pathlib
import re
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


SCRIPT = (ROOT / ".ci" / "run").read_text()


def bash():
    found = shutil.which("bash")
    if found is None:
        pytest.skip("bash is not available")
    return found


def last_stage(folder, output):
    """The exit status and stdout of .ci/run's last stage over one build log
    holding output."""
    stage = SCRIPT[SCRIPT.index('stage "compiler warnings'):]
    (folder / "build.log").write_text(output)
    run = subprocess.run([bash(), "-c", 'set -euo pipefail; logs=.; stage() { echo "==> $*"; }\n' + stage],
                         cwd=folder, capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines()


def test_the_count_of_compiler_warnings(tmp_path):
    status, lines = last_stage(tmp_path, OUTPUT)
    assert status != 0  # a warning fails the run
    assert lines[0] == "==> compiler warnings of the builds"
    assert lines[-1] == "compiler warnings: 4"
    assert [l.split(": warning:")[0] for l in lines[1:-1]] == [
        "/src/GpProp/a.cpp:175:55", "/src/b.hpp:3", "cc1plus", "/usr/bin/ld"]


# Forms the drivers, GNU ld and the assembler use, as the sanitizer and
# debug stages' builds print them, with the build tools' own and other
# programs' lines that are not warnings of a compiler or linker (False).
ESC = "\x1b"
MORE_FORMS = [
    ("c++: warning: argument unused during compilation: '-pthread'", True),
    ("cc: warning: '-x c' after last input file has no effect", True),
    ("x86_64-linux-gnu-g++-12: warning: switch '-fno-foo' is no longer supported", True),
    ("clang++-14: warning: -Wl,--no-undefined: 'linker' input unused", True),
    ("/usr/bin/ld: CMakeFiles/x.dir/a.cpp.o: in function `f()':", False),
    ("a.cpp:(.text+0x10): warning: the use of `tmpnam' is dangerous, better use `mkstemp'", True),
    ("/src/a.cpp:12:(.text._Z1fv+0x1a): warning: the use of `mktemp' is dangerous", True),
    ("/usr/bin/ld.gold: warning: hidden symbol 'x' in a.o is referenced by DSO", True),
    ("ld.lld: warning: duplicate symbol: f", True),
    (f"{ESC}[01m{ESC}[K/src/c.cpp:4:2:{ESC}[m{ESC}[K {ESC}[01;35m{ESC}[Kwarning: {ESC}[m{ESC}[Kunused variable 'y'",
     "/src/c.cpp:4:2: warning: unused variable 'y'"),
    ("{standard input}:1234: Warning: end of file not at end of a line; newline inserted", True),
    ("/tmp/ccAb12.s:56: Warning: ignoring changed section attributes for .data", True),
    ("make[2]: warning: jobserver unavailable: using -j1.", False),
    ("make: warning: Clock skew detected.", False),
    ("ninja: warning: bad deps log signature or version; starting over", False),
    ("tests/test_x.py:3: Warning: a warning category of Python", False),
    ("  WARNING: Running pip as the 'root' user", False),
    ("CMake Warning at CMakeLists.txt:3 (message):", False),
]


def test_every_form_of_compiler_and_linker_warning_counts(tmp_path):
    """Each counted once, shown without its colour codes."""
    status, lines = last_stage(tmp_path, "\n".join(line for line, _ in MORE_FORMS) + "\n")
    shown = [line if counted is True else counted for line, counted in MORE_FORMS if counted]
    assert status != 0
    assert lines[1:] == shown + [f"compiler warnings: {len(shown)}"]


def test_no_warning_counts_zero(tmp_path):
    assert last_stage(tmp_path, "[1/1] Linking CXX executable bin/x\n") == (0, [
        "==> compiler warnings of the builds", "compiler warnings: 0"])


@pytest.mark.parametrize("end, verdict", [("exit 0", "passed"), ("exit 3", "FAILED (status 3)"),
                                          ("false", "FAILED (status 1)")])
def test_each_stage_says_its_time(tmp_path, end, verdict):
    """Every stage ends with its seconds, the run with its verdict and total,
    a failed stage too."""
    timing = SCRIPT[SCRIPT.index('stage_name=""'):SCRIPT.index("trap finish EXIT")]
    run = subprocess.run([bash(), "-c", "set -euo pipefail; jobs=2\n" + timing +
                          f'trap finish EXIT\nstage "one"\nstage "two"\n{end}\necho never\n'],
                         cwd=tmp_path, capture_output=True, text=True)
    # (a stage may cross a second's boundary of bash's clock: 0 or 1 s)
    shown = [re.sub(r"\b[01] s\b", "N s", line) for line in run.stdout.splitlines()]
    assert shown == [
        "==> one", "<== N s: one", "==> two", "<== N s: two",
        "ci: the stages' times", "     N s  one", "     N s  two", f"ci: {verdict} in N s, 2 jobs"]


def make_gtest(tmp_path, path, uid=0, apt_status=None):
    """make gtest with GoogleTest missing, PATH = path (fake id, sudo and
    apt-get in tmp_path/bin first when uid and apt_status are given)."""
    make = shutil.which("make")
    if make is None:
        pytest.skip("make is not available")
    fake = tmp_path / "bin"
    fake.mkdir(exist_ok=True)
    (fake / "id").write_text(f"#!/bin/sh\necho {uid}\n")
    (fake / "sudo").write_text("#!/bin/sh\nexit 1\n")
    if apt_status is not None:
        (fake / "apt-get").write_text("#!/bin/sh\necho \"apt-get $*\" >> \"$(dirname \"$0\")/calls\"\n"
                                      "echo 'Reading package lists...'\n"
                                      "[ \"$1\" = install ] && echo 'E: Unable to locate package libgtest-dev'\n"
                                      f"[ \"$1\" = install ] && exit {apt_status}\nexit 0\n")
    for f in fake.iterdir():
        f.chmod(0o755)
    env = {"PATH": f"{fake}:{path}", "HOME": str(tmp_path)}
    run = subprocess.run([make, "--no-print-directory", "-s", "-C", str(ROOT), "gtest",
                          f"GTEST_HEADER={tmp_path}/no/gtest.h"],
                         env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    calls = (fake / "calls").read_text().splitlines() if (fake / "calls").exists() else []
    return run.stdout.splitlines(), run.stderr.splitlines(), calls


SKIPPED = "the native test programs (GoogleTest) will not be built and their tests are skipped"


def test_make_says_what_it_installs(tmp_path):
    out, err, calls = make_gtest(tmp_path, "/usr/bin:/bin", apt_status=0)
    assert out == ["Installing GoogleTest for the native tests: apt-get update, then apt-get install libgtest-dev"]
    assert err == []
    assert calls == ["apt-get update -qq", "apt-get install -y -qq libgtest-dev"]


def test_make_shows_why_apt_failed(tmp_path):
    out, err, _ = make_gtest(tmp_path, "/usr/bin:/bin", apt_status=100)
    assert out[0].startswith("Installing GoogleTest")
    assert err[0] == f"GoogleTest could not be installed (apt-get failed, its last lines follow): {SKIPPED}"
    assert "  apt-get: E: Unable to locate package libgtest-dev" in err[1:]


@pytest.mark.parametrize("uid, apt, said", [
    (1000, 0, f"GoogleTest missing and apt-get needs root (or sudo without a password): {SKIPPED}"),
    (0, None, "GoogleTest missing ({header}) and no apt-get to install it: " + SKIPPED),
])
def test_make_says_why_it_cannot_install(tmp_path, uid, apt, said):
    # without apt-get, PATH holds the fake folder alone (the rule needs only
    # the shell's own commands to find that out)
    out, err, calls = make_gtest(tmp_path, "/usr/bin:/bin" if apt is not None else "/nonexistent", uid, apt)
    assert out == [] and calls == []
    assert err == [said.format(header=f"{tmp_path}/no/gtest.h")]
