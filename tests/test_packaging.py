"""What a user gets from `pip install .`: the native libraries in the
package's private folder found through run paths, the shipped
time-constants table found without any setup, the type stub beside the
module, and a wheel build that leaves out the development targets."""
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import pytest

from nativelib import LIBRARIES, find_libdir, find_module_dir
from module_support import interposer, run_python  # noqa: F401

ROOT = pathlib.Path(__file__).resolve().parents[1]
SHIPPED = ROOT / "assets" / "time_constants.dat"
installed = pytest.mark.skipif(bool(os.environ.get("WENDREL_LIBDIR")),
                               reason="checks the installed package, not a build tree")


def dynamic_entries(path):
    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("readelf is not available")
    out = subprocess.run([readelf, "-d", str(path)], capture_output=True, text=True, check=True)
    return out.stdout


@installed
def test_the_libraries_live_in_a_private_folder_beside_the_module():
    module_dir, libdir = find_module_dir(), find_libdir()
    assert libdir == module_dir / "wendrel.libs"
    assert sorted(p.name for p in libdir.glob("lib*.so")) == sorted(f"lib{n}.so" for n in LIBRARIES)
    assert not any((module_dir / f"lib{n}.so").exists() for n in LIBRARIES)
    module = next(module_dir.glob("_wendrel.*.so"))
    assert "Library runpath: [$ORIGIN/wendrel.libs]" in dynamic_entries(module)
    assert "Library runpath: [$ORIGIN]" in dynamic_entries(libdir / "libpelorin.so")


@installed
def test_the_stub_and_the_table_are_shipped():
    stub = (ROOT / "src" / "_wendrel.pyi").read_text()
    assert (find_module_dir() / "_wendrel.pyi").read_text() == stub
    assert (find_module_dir() / "_wendrel-stubs" / "__init__.pyi").read_text() == stub
    if SHIPPED.is_file():
        assert (find_libdir() / "time_constants.dat").read_bytes() == SHIPPED.read_bytes()


TABLE_REPORT = """
    import ctypes, _wendrel
    lib = ctypes.CDLL({interposer!r})
    lib.interposer_tcon_path.restype = ctypes.c_char_p
    t = _wendrel.TimeInterface()
    out([lib.interposer_tcon_path().decode() if lib.interposer_tcon_length() >= 0 else None,
         t.constants_loaded, round((t.utc_to_tai(22000.0) - 22000.0) * 86400, 6)])
"""


@pytest.mark.skipif(not SHIPPED.is_file(), reason="no shipped time-constants table")
@pytest.mark.parametrize("asset_directory", [None, "missing", "plain file", "empty folder"])
def test_without_a_table_in_the_asset_directory_the_shipped_one_loads(interposer, tmp_path,
                                                                       asset_directory):
    env = {}
    if asset_directory == "missing":
        env["TEVRA_ASSET_DIRECTORY"] = str(tmp_path / "none")
    elif asset_directory == "plain file":
        (tmp_path / "plain").write_text("not a folder\n")
        env["TEVRA_ASSET_DIRECTORY"] = str(tmp_path / "plain")
    elif asset_directory == "empty folder":
        env["TEVRA_ASSET_DIRECTORY"] = str(tmp_path)
    result = run_python(TABLE_REPORT.format(interposer=str(interposer)), preload=interposer,
                        env=env, unset=("TEVRA_ASSET_DIRECTORY",), shipped_table=True)
    assert result[0] == str(find_libdir() / "time_constants.dat")
    assert result[1:] == [True, 34.0]  # TAI-UTC of 2010


def test_a_table_in_the_asset_directory_comes_before_the_shipped_one(interposer, tmp_path):
    from module_support import write_time_constants
    write_time_constants(tmp_path / "time_constants.dat", tai_minus_utc=30.0)
    result = run_python(TABLE_REPORT.format(interposer=str(interposer)), preload=interposer,
                        env={"TEVRA_ASSET_DIRECTORY": str(tmp_path)}, shipped_table=True)
    assert result == [str(tmp_path / "time_constants.dat"), True, 30.0]


def test_without_any_table_nothing_loads_and_the_scales_coincide():
    result = run_python("""
        import _wendrel
        t = _wendrel.TimeInterface()
        out([t.constants_loaded, t.utc_to_tai(26000.0) - 26000.0, t.utc_to_ut1(26000.0) - 26000.0])
    """, unset=("TEVRA_ASSET_DIRECTORY",))
    assert result == [False, 0.0, 0.0]


@pytest.mark.slow
@pytest.mark.skipif(not SHIPPED.is_file(), reason="no shipped time-constants table")
def test_a_fresh_virtual_environment_finds_the_shipped_table(tmp_path):
    """python -m venv v && v/bin/pip install . && v/bin/python -c "import _wendrel",
    built in a tree of its own (build/fresh-venv-<wheel tag>, kept for the
    next run): the development build's tree is left as it was."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("TEVRA_ASSET_DIRECTORY", "WENDREL_LIBDIR", "PYTHONPATH", "VIRTUAL_ENV")}
    # the package build trees of make install-dev and pip install . (build/cp*)
    trees = {cache: cache.read_bytes() for cache in ROOT.glob("build/cp*/CMakeCache.txt")}
    venv = tmp_path / "v"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, env=env, cwd=tmp_path)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--quiet",
                          f"--config-settings=build-dir={ROOT}/build/fresh-venv-{{wheel_tag}}", str(ROOT)],
                         capture_output=True, text=True, env=env, cwd=tmp_path, timeout=900)
    assert pip.returncode == 0, pip.stdout[-3000:] + pip.stderr[-3000:]
    assert {cache: cache.read_bytes() for cache in trees} == trees, "a package build tree was configured again"
    probe = subprocess.run(
        [str(venv / "bin" / "python"), "-c",
         "import _wendrel; t = _wendrel.TimeInterface();"
         "print(t.constants_loaded, round((t.utc_to_tai(26000.0) - 26000.0) * 86400, 6))"],
        capture_output=True, text=True, env=env, cwd=tmp_path, timeout=120)
    assert probe.returncode == 0, probe.stderr
    assert probe.stdout.split() == ["True", "37.0"]


def configure(tmp_path, *defines):
    cmake = shutil.which("cmake", path=str(pathlib.Path(sys.executable).parent)) or shutil.which("cmake")
    if cmake is None:
        pytest.skip("cmake is not available")
    build = tmp_path / "build"
    proc = subprocess.run([cmake, "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                           f"-DPython_EXECUTABLE={sys.executable}", *defines],
                          capture_output=True, text=True, timeout=300)
    if proc.returncode != 0 and "Ninja" in proc.stderr:
        pytest.skip("ninja is not available")
    assert proc.returncode == 0, proc.stderr[-3000:]
    ninja = (build / "build.ninja").read_text()
    cache = (build / "CMakeCache.txt").read_text()
    return ninja, cache


@pytest.mark.slow
@pytest.mark.parametrize("defines, development", [
    (["-DSKBUILD=2"], False),
    (["-DSKBUILD=2", "-DWENDREL_BUILD_TESTS=ON"], True),
    ([], True),
])
def test_development_targets_only_when_asked(tmp_path, defines, development):
    ninja, cache = configure(tmp_path, *defines)
    assert ("build bin/wendrel_bench" in ninja) is development
    # the stores' test hooks are compiled into development builds alone
    assert ("-DWENDREL_TEST_HOOKS" in ninja) is development
    assert "WENDREL_SANITIZE:STRING=" in cache
