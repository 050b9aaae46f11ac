"""TimeInterface: every conversion equals the native call it makes, the
time-constants table is loaded, cleared and queried, and a few values are
checked against independent truth."""
import ctypes
import math
import pathlib

import pytest

import _wendrel
from nativelib import buf, text
from module_support import interposer, run_python, write_time_constants  # noqa: F401
import native_api as native

T = _wendrel.TimeInterface()
ASSETS = pathlib.Path(__file__).resolve().parents[1] / "assets"

TIMES = [-1000.5, 0.0, 1.0, 3653.0, 8035.75, 18262.25, 27000.123456, 36525.999, 1.0e6,
         float("nan"), float("inf")]


@pytest.fixture(scope="module")
def horvik():
    return native.horvik


def same(a, b):
    return a == b or (a != a and b != b)


@pytest.mark.parametrize("method,export", [
    ("utc_to_tt", "UTCToET"), ("utc_to_tai", "UTCToTAI"), ("tai_to_utc", "TAIToUTC"),
    ("utc_to_ut1", "UTCToUT1"), ("tai_to_ut1", "TAIToUT1"),
    ("get_fk4_greenwich_angle", "ThetaGrnwchFK4"), ("get_fk5_greenwich_angle", "ThetaGrnwchFK5")])
def test_scalar_conversions_equal_the_native_call(horvik, method, export):
    fn = getattr(native.horvik, export)
    for t in TIMES:
        got = getattr(T, method)(t)
        assert type(got) is float
        assert same(got, fn(t)), (method, t)


@pytest.mark.parametrize("digits", [15, 17, 19, 20])
def test_dtg_texts_equal_the_native_text(horvik, digits):
    fn = getattr(native.horvik, f"UTCToDTG{digits}")
    for t in TIMES:
        b = buf()
        fn(t, b)
        assert getattr(T, f"ds50_to_dtg{digits}")(ds50_utc=t) == text(b)


def test_dtg_to_ds50_equals_the_native_call(horvik):
    fn = native.horvik.DTGToUTC
    for dtg in ["24001", "2024/001 0000 00.000", "24001000000.000", "2024Jan01000000.000",
                "garbage", "", " 2024/123 1234 56.789 "]:
        assert same(T.dtg_to_ds50(dtg), fn(buf(dtg)))
    # A longer text arrives cut to its first 512 bytes.
    long = "2024/001 0000 00.000" + " " * 600
    assert same(T.dtg_to_ds50(long), fn(buf(long[:512])))


def test_year_and_day(horvik):
    to_days = native.horvik.UTCToYrDays
    from_days = native.horvik.YrDaysToUTC
    for t in TIMES[:-2]:
        year, day = ctypes.c_int(), ctypes.c_double()
        to_days(t, ctypes.byref(year), ctypes.byref(day))
        got = T.ds50_to_year_doy(t)
        assert type(got) is tuple and type(got[0]) is int and type(got[1]) is float
        assert got == (year.value, day.value)
        assert T.year_doy_to_ds50(*got) == from_days(*got)


def test_calendar_components(horvik):
    to_comps = native.horvik.UTCToTimeComps2
    from_comps = native.horvik.TimeComps2ToUTC
    for t in TIMES[:-2]:
        ints = [ctypes.c_int() for _ in range(5)]
        sec = ctypes.c_double()
        to_comps(t, *[ctypes.byref(i) for i in ints], ctypes.byref(sec))
        got = T.ds50_to_ymd_components(t)
        assert type(got) is tuple and len(got) == 6
        assert [type(v) for v in got] == [int] * 5 + [float]
        assert got == tuple(i.value for i in ints) + (sec.value,)
        assert T.ymd_components_to_ds50(*got) == from_comps(*got)
        assert T.ymd_components_to_ds50(*got) == pytest.approx(t, abs=1e-8)


def test_known_epochs():
    # J2000.0 is JD 2451545.0, that is ds50 18263.5; 1950 Jan 1.0 is ds50 1.0.
    assert T.ymd_components_to_ds50(2000, 1, 1, 12, 0, 0) == 18263.5
    assert T.year_doy_to_ds50(2000, 1.5) == 18263.5
    assert T.ymd_components_to_ds50(1950, 1, 1, 0, 0, 0.0) == 1.0
    assert T.ds50_to_ymd_components(18263.5) == (2000, 1, 1, 12, 0, 0.0)
    assert T.year_doy_to_ds50(1960, 1.0) == 3653.0
    assert T.year_doy_to_ds50(2050, 1.0) == 36526.0


def test_scales_of_the_shipped_table_against_erfa():
    erfa = pytest.importorskip("erfa")
    if not (ASSETS / "time_constants.dat").is_file():
        pytest.skip("no shipped time-constants table")
    times = [22281.0, 24622.5, 26450.25]  # 2011, 2017, 2022
    result = run_python(f"""
        import _wendrel
        t = _wendrel.TimeInterface()
        out([t.constants_loaded] + [[t.utc_to_tai(x), t.utc_to_tt(x)] for x in {times!r}])
    """, env={"TEVRA_ASSET_DIRECTORY": str(ASSETS)})
    assert result[0] is True
    for ds50, (tai, tt) in zip(times, result[1:]):
        jd = ds50 + 2433281.5
        y, m, d, frac = erfa.jd2cal(jd, 0.0)
        dat = erfa.dat(y, m, d, frac)
        assert (tai - ds50) * 86400 == pytest.approx(dat, abs=1e-6)
        assert (tt - ds50) * 86400 == pytest.approx(dat + 32.184, abs=1e-6)


class TestTable:
    def test_load_query_clear(self, tmp_path):
        table = write_time_constants(tmp_path / "t.dat", tai_minus_utc=37.0)
        result = run_python(f"""
            import _wendrel
            t = _wendrel.TimeInterface()
            seen = [t.constants_loaded, t.time_constants_loaded()]
            t2 = _wendrel.TimeInterface({str(table)!r})
            seen += [t.constants_loaded, t2.time_constants_loaded(),
                     round((t.utc_to_tai(22000.0) - 22000.0) * 86400, 6)]
            seen.append(t.clear_constants())
            seen += [t.constants_loaded, t.time_constants_loaded()]
            seen.append(t.load_time_constants(path={str(table)!r}))
            seen.append(t2.constants_loaded)
            t.clear_constants()
            seen.append(t.load_constants({str(table)!r}))
            seen.append(t.constants_loaded)
            out(seen)
        """, unset=("TEVRA_ASSET_DIRECTORY",))
        assert result == [False, False, True, True, 37.0, None, False, False, None, True, None,
                          True]

    def test_both_loaders_fail_alike_with_the_last_error(self, tmp_path):
        missing = str(tmp_path / "none.dat")
        bad = tmp_path / "bad.dat"
        bad.write_text("not a table at all\n")
        for path in (missing, str(bad)):
            texts = []
            for load_it in (T.load_constants, T.load_time_constants,
                            lambda p: _wendrel.TimeInterface(p)):
                with pytest.raises(RuntimeError) as info:
                    load_it(path)
                texts.append(str(info.value))
                assert texts[-1] == _wendrel.MainInterface().last_error_message
            assert texts[0] and texts[0] == texts[1] == texts[2]

    def test_zero_byte_path_is_refused_before_the_native_call(self, interposer, tmp_path):
        table = write_time_constants(tmp_path / "t.dat")
        result = run_python(f"""
            import ctypes, _wendrel
            lib = ctypes.CDLL({str(interposer)!r})
            t = _wendrel.TimeInterface()
            errors = []
            for call in (lambda: t.load_constants({str(table)!r} + "\\0x"),
                         lambda: t.load_time_constants({str(table)!r} + "\\0"),
                         lambda: _wendrel.TimeInterface({str(table)!r} + "\\0")):
                try:
                    call()
                except ValueError as e:
                    errors.append(str(e))
            out([errors, lib.interposer_tcon_length(), t.constants_loaded])
        """, preload=interposer, unset=("TEVRA_ASSET_DIRECTORY",))
        assert result == [["embedded null byte"] * 3, -1, False]

    def test_a_600_byte_path_is_handed_over_whole(self, interposer, tmp_path):
        folder = tmp_path
        while len(str(folder / "t.dat")) < 600 - 60:
            folder = folder / ("d" * 50)
        folder = folder / ("e" * (600 - len(str(folder / "t.dat")) - 1))
        folder.mkdir(parents=True)
        table = write_time_constants(folder / "t.dat")
        assert len(str(table).encode()) == 600
        result = run_python(f"""
            import ctypes, _wendrel
            lib = ctypes.CDLL({str(interposer)!r})
            lib.interposer_tcon_path.restype = ctypes.c_char_p
            t = _wendrel.TimeInterface()
            t.load_constants({str(table)!r})
            out([lib.interposer_tcon_length(), lib.interposer_tcon_path().decode(),
                 t.constants_loaded])
        """, preload=interposer, unset=("TEVRA_ASSET_DIRECTORY",))
        assert result == [600, str(table), True]
