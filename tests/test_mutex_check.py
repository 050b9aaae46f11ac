"""The build's check that every mutex of the libraries is a
hestal::ProcessMutex (cmake/no_bare_mutex.py): the declarations of a mutex
of the standard library's or POSIX threads' own that it refuses, naming the
line, and what declares none; the libraries' own sources pass."""
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
SCRIPT = ROOT / "cmake" / "no_bare_mutex.py"
LIBRARY_FOLDERS = ("family", "Corvane", "GpProp", "GpTheories", "DllExports", "src")
FORK_HANDLERS = ROOT / "family" / "hestal" / "src" / "readguard.cpp"


def check(tmp_path, *args):
    run = subprocess.run([sys.executable, str(SCRIPT), *map(str, args)], capture_output=True, text=True,
                         cwd=tmp_path, timeout=60)
    return run.returncode, run.stderr


REFUSED = [
    "std::mutex g_lock;",
    "static std::mutex lock;",
    "  std::mutex mutex_;  // guards the table",
    "std::mutex a, b;",
    "std::recursive_mutex m;",
    "std::shared_mutex m{};",
    "std::timed_mutex m;",
    "std :: mutex spaced;",
    "common::NeverDestroyed<std::mutex> wrapped;",
    "std::array<std::mutex, 4> locks;",
    "std::unique_ptr<std::mutex> owned;",
    "pthread_mutex_t raw = PTHREAD_MUTEX_INITIALIZER;",
    "struct S { int n; std::mutex m; };",
]

NOT_DECLARATIONS = [
    "hestal::ProcessMutex mutex_;",
    "void hold(std::mutex& m);",
    "std::mutex* held = nullptr;",
    "std::lock_guard<std::mutex> lock(m);",
    "std::unique_lock<std::mutex> lock_;",
    "::new (static_cast<void*>(&storage)) std::mutex;",
    "alignas(std::mutex) unsigned char storage[sizeof(std::mutex)];",
    "// a std::mutex here would be refused: std::mutex m;",
    "/* std::mutex m; */",
    'const char* text = "std::mutex m;";',
]


@pytest.mark.parametrize("line", REFUSED)
def test_a_mutex_of_its_own_is_refused_with_its_line(tmp_path, line):
    source = tmp_path / "store.cpp"
    source.write_text(f"#include <mutex>\n\nnamespace {{\n{line}\n}}\n")
    status, err = check(tmp_path, "--stamp", tmp_path / "stamp", source)
    assert status == 1
    assert err.splitlines()[0] == f"{source}:4: {line.strip()}"
    assert "hestal::ProcessMutex" in err.splitlines()[-1]
    assert not (tmp_path / "stamp").exists()


@pytest.mark.parametrize("line", NOT_DECLARATIONS)
def test_what_declares_no_mutex_passes(tmp_path, line):
    source = tmp_path / "store.cpp"
    source.write_text(f"#include <mutex>\n{line}\n")
    status, err = check(tmp_path, "--stamp", tmp_path / "stamp", source)
    assert (status, err) == (0, "")
    assert (tmp_path / "stamp").exists()


def test_every_refusal_is_named_relative_to_the_root_and_allowed_files_are_not_read(tmp_path):
    """Lines after a comment block and a text spanning lines keep their
    numbers; an allowed file is passed over."""
    (tmp_path / "a").mkdir()
    first = tmp_path / "a" / "one.hpp"
    first.write_text("/* a comment\n   over lines */\nstd::mutex first;\nint x = 0;\nstatic std::mutex second;\n")
    allowed = tmp_path / "a" / "handlers.cpp"
    allowed.write_text("std::mutex taken_by_the_handlers;\n")
    status, err = check(tmp_path, "--root", tmp_path, "--allow", allowed, first, allowed)
    assert status == 1
    assert err.splitlines()[:2] == ["a/one.hpp:3: std::mutex first;", "a/one.hpp:5: static std::mutex second;"]
    assert err.splitlines()[2].startswith("2 source line(s) above declares a mutex of its own")


def test_the_libraries_sources_pass_and_the_fork_handlers_are_what_is_allowed(tmp_path):
    sources = [p for folder in LIBRARY_FOLDERS for p in sorted((ROOT / folder).rglob("*"))
               if p.suffix in (".c", ".cc", ".cpp", ".h", ".hpp")]
    assert len(sources) > 100
    assert check(tmp_path, "--allow", FORK_HANDLERS, *sources) == (0, "")
    # the fork handlers' own mutexes are the only ones, and are declared
    status, err = check(tmp_path, FORK_HANDLERS)
    assert status == 1 and err.count("readguard.cpp:") == 3
