"""Load-time start-up: address keys, the time-constants table and the JPL
file from the asset directory, each case in a fresh interpreter whose
environment is set before the import."""
import os
import shutil
import sys
import sysconfig

import pytest

from module_support import interposer, run_python, write_time_constants  # noqa: F401
import native_api as native

TCON = "time_constants.dat"
JPL = "JPLcon_1950_2050.405"
WINDOW = [3653.0, 36526.0]  # YrDaysToUTC(1960, 1.0), YrDaysToUTC(2050, 1.0)

REPORT = """
    import ctypes, _wendrel
    lib = ctypes.CDLL({interposer!r})
    lib.interposer_tcon_path.restype = ctypes.c_char_p
    lib.interposer_jpl_name.restype = ctypes.c_char_p
    lib.interposer_jpl_start.restype = ctypes.c_double
    lib.interposer_jpl_stop.restype = ctypes.c_double
    t, m = _wendrel.TimeInterface(), _wendrel.MainInterface()
    n = lib.interposer_tcon_length()
    out({{
        "tcon": lib.interposer_tcon_path().decode(errors="surrogateescape") if n >= 0 else None,
        "loaded": t.constants_loaded,
        "jpl_calls": lib.interposer_jpl_calls(),
        "jpl": lib.interposer_jpl_name().decode(errors="surrogateescape"),
        "window": [lib.interposer_jpl_start(), lib.interposer_jpl_stop()],
        "key_mode": m.key_mode,
        "tai_minus_utc": round((t.utc_to_tai(22000.0) - 22000.0) * 86400, 6),
    }})
"""


def report(interposer, **kwargs):
    return run_python(REPORT.format(interposer=str(interposer)), preload=interposer, **kwargs)


def fill(folder, tcon=True, jpl=True, tai_minus_utc=37.0):
    folder.mkdir(parents=True, exist_ok=True)
    if tcon:
        write_time_constants(folder / TCON, tai_minus_utc=tai_minus_utc)
    if jpl:
        (folder / JPL).write_text("JPL stand-in: start-up only names the file\n")
    return folder


@pytest.fixture
def beside_executable(tmp_path):
    """A copy of the interpreter in a folder holding both asset files; run
    with it, the executable's folder is that folder."""
    folder = fill(tmp_path / "bin", tai_minus_utc=35.0)
    exe = folder / "python3"
    shutil.copy2(os.path.realpath(sys.executable), exe)
    env = {"PYTHONHOME": sys.base_prefix,
           "LD_LIBRARY_PATH": sysconfig.get_config_var("LIBDIR") or ""}
    return folder, str(exe), env


def expect_loaded_from(result, folder):
    assert result["tcon"] == str(folder / TCON)
    assert result["loaded"] is True
    assert result["jpl_calls"] == 1
    assert result["jpl"] == str(folder / JPL)
    assert result["window"] == WINDOW
    assert result["key_mode"] == 1


def test_unset_variable_uses_the_executables_folder(interposer, beside_executable):
    folder, exe, env = beside_executable
    result = report(interposer, executable=exe, env=env, unset=("TEVRA_ASSET_DIRECTORY",))
    expect_loaded_from(result, folder)
    assert result["tai_minus_utc"] == 35.0


@pytest.mark.parametrize("value", ["/no/such/asset/folder", "", b"/tmp/not-utf8-\xff"])
def test_unusable_variable_falls_back_to_the_executables_folder(interposer, beside_executable,
                                                                value, tmp_path):
    folder, exe, env = beside_executable
    if isinstance(value, bytes):
        # The folder exists, but its name is not valid UTF-8.
        value = os.fsencode(tmp_path) + b"/assets-\xff"
        fill(pathlib_from(value), tai_minus_utc=30.0)
    result = report(interposer, executable=exe, env={**env, "TEVRA_ASSET_DIRECTORY": value})
    expect_loaded_from(result, folder)


def pathlib_from(raw):
    import pathlib
    return pathlib.Path(os.fsdecode(raw))


def test_a_regular_file_is_the_asset_directory_and_both_steps_are_skipped(
        interposer, beside_executable, tmp_path):
    folder, exe, env = beside_executable
    plain = tmp_path / "plain.txt"
    plain.write_text("not a folder\n")
    result = report(interposer, executable=exe, env={**env, "TEVRA_ASSET_DIRECTORY": str(plain)})
    assert result["tcon"] is None and result["loaded"] is False
    assert result["jpl_calls"] == 0
    assert result["key_mode"] == 1


def test_a_symbolic_link_is_followed_and_kept_as_given(interposer, tmp_path):
    target = fill(tmp_path / "real")
    link = tmp_path / "link"
    link.symlink_to(target)
    result = report(interposer, env={"TEVRA_ASSET_DIRECTORY": str(link)})
    expect_loaded_from(result, link)


def test_a_relative_path_follows_the_working_directory(interposer, tmp_path):
    first = tmp_path / "first"
    second = tmp_path / "second"
    fill(first / "assets", jpl=False, tai_minus_utc=30.0)
    fill(second / "assets", jpl=False, tai_minus_utc=40.0)
    code = REPORT.format(interposer=str(interposer)).replace("out({", "first = ({") + f"""
    import os
    os.chdir({str(second)!r})
    m.initialize_time_constants()
    first["again"] = lib.interposer_tcon_path().decode()
    first["tai_minus_utc_again"] = round((t.utc_to_tai(22000.0) - 22000.0) * 86400, 6)
    out(first)
    """
    result = run_python(code, preload=interposer, cwd=first,
                        env={"TEVRA_ASSET_DIRECTORY": "assets"})
    assert result["tcon"] == "assets/" + TCON and result["tai_minus_utc"] == 30.0
    assert result["again"] == "assets/" + TCON and result["tai_minus_utc_again"] == 40.0
    assert result["jpl_calls"] == 0


def test_only_the_jpl_file(interposer, tmp_path):
    folder = fill(tmp_path / "assets", tcon=False)
    result = report(interposer, env={"TEVRA_ASSET_DIRECTORY": str(folder)})
    assert result["tcon"] is None and result["loaded"] is False
    assert result["jpl_calls"] == 1 and result["jpl"] == str(folder / JPL)
    assert result["window"] == WINDOW


def test_the_window_is_computed_by_the_time_library(interposer, tmp_path):
    import ctypes
    yrdays = native.horvik.YrDaysToUTC
    assert WINDOW == [yrdays(1960, 1.0), yrdays(2050, 1.0)]


def test_a_600_byte_jpl_path_is_refused_not_cut(interposer, tmp_path):
    folder = tmp_path
    while len(str(folder / JPL)) < 600 - 60:
        folder = folder / ("j" * 50)
    folder = folder / ("k" * (600 - len(str(folder / JPL)) - 1))
    fill(folder, tcon=False)
    path = str(folder / JPL)
    assert len(path.encode()) == 600
    # Its first 512 bytes name another file: the import fails with the limit
    # named, and nothing is handed to the JPL reader.
    result = run_python(f"""
        import ctypes
        lib = ctypes.CDLL({str(interposer)!r})
        try:
            import _wendrel
            error = None
        except ImportError as exc:
            error = str(exc)
        out({{"error": error, "jpl_calls": lib.interposer_jpl_calls()}})
    """, preload=interposer, env={"TEVRA_ASSET_DIRECTORY": str(folder)})
    assert result == {"error": "File path is 600 bytes long, more than the 512 bytes a native text "
                               "buffer carries", "jpl_calls": 0}


def test_a_600_byte_time_constants_path_is_handed_over_whole(interposer, tmp_path):
    folder = tmp_path
    while len(str(folder / TCON)) < 600 - 60:
        folder = folder / ("t" * 50)
    folder = folder / ("u" * (600 - len(str(folder / TCON)) - 1))
    fill(folder, jpl=False)
    result = report(interposer, env={"TEVRA_ASSET_DIRECTORY": str(folder)})
    assert len(result["tcon"].encode()) == 600 and result["tcon"] == str(folder / TCON)
    assert result["loaded"] is True


def test_the_jpl_library_records_the_file(tmp_path):
    import ctypes
    from nativelib import load
    corvane = native.corvane
    if not hasattr(corvane, "JplGetParameters"):
        pytest.skip("libcorvane has no JplGetParameters yet")
    folder = fill(tmp_path / "assets", tcon=False)
    result = run_python("""
        import ctypes, os, _wendrel
        lib = ctypes.CDLL("libcorvane.so", mode=os.RTLD_NOLOAD)
        name = ctypes.create_string_buffer(513)
        start, stop = ctypes.c_double(), ctypes.c_double()
        lib.JplGetParameters(name, ctypes.byref(start), ctypes.byref(stop))
        out([name.value.decode().rstrip(), start.value, stop.value])
    """, env={"TEVRA_ASSET_DIRECTORY": str(folder)})
    assert result == [str(folder / JPL)] + WINDOW


FAILING_IMPORT = """
    import sys
    messages = []
    for attempt in range(2):
        try:
            import _wendrel
            messages.append(None)
        except ImportError as e:
            messages.append(str(e))
    out(messages)
"""


def test_failing_key_mode_makes_the_import_fail(interposer, tmp_path):
    result = run_python(FAILING_IMPORT, preload=interposer,
                        env={"INTERPOSE_SETKEYMODE_FAILS": "1",
                             "TEVRA_ASSET_DIRECTORY": str(tmp_path)})
    assert result == ["SetAllKeyMode: refused by the test"] * 2


def test_failing_time_constants_make_the_import_fail(interposer, tmp_path):
    fill(tmp_path, jpl=False)
    result = run_python(FAILING_IMPORT, preload=interposer,
                        env={"INTERPOSE_TCON_FAILS": "1", "TEVRA_ASSET_DIRECTORY": str(tmp_path)})
    assert result == ["TConLoadFile: refused by the test"] * 2


def test_an_unreadable_table_makes_the_import_fail_with_the_libraries_message(tmp_path):
    (tmp_path / TCON).write_text("no table here\n")
    result = run_python(FAILING_IMPORT + """
    import ctypes, os
    buf = ctypes.create_string_buffer(513)
    ctypes.CDLL("libhestal.so", mode=os.RTLD_NOLOAD).GetLastErrMsg(buf)
    out(messages + [buf.value.decode()])
    """, env={"TEVRA_ASSET_DIRECTORY": str(tmp_path)})
    assert result[0] == result[1] == result[2] and result[0]


def test_a_missing_asset_directory_is_no_failure(tmp_path):
    result = run_python("import _wendrel; t = _wendrel.TimeInterface(); out(t.constants_loaded)",
                        env={"TEVRA_ASSET_DIRECTORY": str(tmp_path / "empty")})
    assert result is False
