"""The build's check of an object compiled for a wider instruction set than
the libraries' baseline (cmake/no_weak_symbols.cmake): it fails on any weak
or unique symbol, run here on small objects that show each kind, and every
such source of the build goes through it."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
SCRIPT = ROOT / "cmake" / "no_weak_symbols.cmake"


def tool(*names):
    """The first of names on PATH or beside the interpreter (the virtual
    environment's cmake)."""
    path = f"{pathlib.Path(sys.executable).parent}:{os.environ.get('PATH', '')}"
    for name in names:
        found = shutil.which(name, path=path)
        if found:
            return found
    pytest.skip(f"none of {', '.join(names)} is available")


# (what the file holds, source, optimisation, a symbol the check must name)
CASES = [
    ("functions of its own alone", "int f(int x) { return x + 1; }\n", "-O0", None),
    ("an inline function emitted out of line",
     "inline int twice(int x) { return 2 * x; }\nint f(int x) { return twice(x); }\n", "-O0", "twice(int)"),
    ("a static of an inline function",
     "inline int& counter() { static int c; return c; }\nint f() { return ++counter(); }\n", "-O2",
     "counter()::c"),
    ("a text composed (the standard library's templates)",
     "#include <string>\nvoid g(const std::string&);\nvoid f(double t) { g(std::to_string(t)); }\n", "-O2",
     "basic_string"),
    ("type information (clang's check of indirect calls emits it, unless told not to)",
     "#include <typeinfo>\nconst std::type_info& f() { return typeid(void(int)); }\n", "-O2", "typeinfo"),
]


@pytest.mark.parametrize("what, source, opt, symbol", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("compiler", ["g++", "clang++"])
def test_the_check_names_every_weak_or_unique_symbol(tmp_path, compiler, what, source, opt, symbol):
    cxx = tool(compiler)
    cmake, nm = tool("cmake"), tool("nm")
    (tmp_path / "wide.cpp").write_text(source)
    obj, stamp = tmp_path / "wide.cpp.o", tmp_path / "checked"
    subprocess.run([cxx, "-std=c++20", opt, "-fPIC", "-mavx2", "-c", "wide.cpp", "-o", obj.name],
                   cwd=tmp_path, check=True)
    run = subprocess.run([cmake, f"-DNM={nm}", f"-DOBJECT={obj}", f"-DSTAMP={stamp}", "-P", str(SCRIPT)],
                         capture_output=True, text=True)
    if symbol is None:
        assert run.returncode == 0, run.stderr
        assert stamp.exists()
    else:
        said = " ".join(run.stderr.split())  # cmake wraps a message's lines
        assert run.returncode != 0
        assert "defines weak or unique symbols" in said
        assert symbol in said
        assert not stamp.exists()


def test_every_wide_source_is_checked():
    """A source given instruction-set options in a build file gets them
    through wendrel_wide_source, which adds the check."""
    wide = re.compile(r"-m(avx|fma|bmi|sse[34]|f16c|popcnt|arch=)")
    files = []
    for folder, subfolders, names in os.walk(ROOT):
        subfolders[:] = [d for d in subfolders if not (d.startswith(".") or (folder == str(ROOT) and d == "build"))]
        files += [pathlib.Path(folder, n) for n in names if n == "CMakeLists.txt" or n.endswith(".cmake")]
    assert any(p.name == "wendrel.cmake" for p in files)
    for path in files:
        text = path.read_text()
        calls = [(m.start(), text.index(")", m.start())) for m in re.finditer(r"wendrel_wide_source\(", text)]
        for m in wide.finditer(text):
            assert any(a < m.start() < b for a, b in calls), (
                f"{path.relative_to(ROOT)}: {m.group(0)} outside wendrel_wide_source")
