"""libhorvik: the time-constants table, the UTC/TAI/UT1/TT scales, precise
TAI and the Greenwich angle, checked against ERFA and the IERS data."""
import ctypes
import math
import pathlib
from fractions import Fraction
from types import SimpleNamespace

import erfa
import pytest

from nativelib import declare, last_error, load

D = ctypes.c_double
I = ctypes.c_int
DS50_JD = 2433281.5
DAY = 86400.0
ROOT = pathlib.Path(__file__).resolve().parents[1]
ASSET = ROOT / "assets" / "time_constants.dat"


class TimeConstRecord(ctypes.Structure):
    _fields_ = [(n, D) for n in ("taiminusutc", "ut1minusutc", "ut1rate", "rowds50", "polarx", "polary")]


class SplitTai(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_int64), ("frac", D)]


class FkConstRecord(ctypes.Structure):
    _fields_ = [("catalogue", D), ("earthrate", D), ("earthratedot", D)]


@pytest.fixture(scope="module")
def hv(horvik, hestal):
    f = SimpleNamespace()
    for name in ("UTCToTAI", "TAIToUTC", "UTCToUT1", "TAIToUT1", "UTCToET", "utc2tai", "tai2utc", "utc2ut1",
                 "ThetaGrnwchFK4", "ThetaGrnwchFK5"):
        setattr(f, name, declare(horvik, name, D, D))
    f.TConLoadFile = declare(horvik, "TConLoadFile", I, ctypes.c_char_p)
    f.readtconstfrfileunit = declare(horvik, "readtconstfrfileunit", I, I)
    f.TConRemoveAll = declare(horvik, "TConRemoveAll", I)
    f.IsTConFileLoaded = declare(horvik, "IsTConFileLoaded", I)
    f.gettconst = declare(horvik, "gettconst", TimeConstRecord, D)
    f.getthgr = declare(horvik, "getthgr", D, D, ctypes.POINTER(FkConstRecord))
    f.tosplittai = declare(horvik, "tosplittai", SplitTai, D)
    f.plus = declare(horvik, "plus", SplitTai, SplitTai, D)
    f.minus = declare(horvik, "minus", D, SplitTai, SplitTai)
    f.lt = declare(horvik, "lt", I, SplitTai, SplitTai)
    f.gt = declare(horvik, "gt", I, SplitTai, SplitTai)
    f.fileopen = declare(hestal, "fileopen", I, I, ctypes.c_char_p, I, I)
    f.fileclose = declare(hestal, "fileclose", I, I)
    f.tracelogerror = declare(hestal, "tracelogerror", None, ctypes.c_char_p, I)
    return f


@pytest.fixture
def loaded(hv):
    """The shipped table, loaded afresh for the test."""
    assert hv.TConLoadFile(str(ASSET).encode()) == 0, last_error()
    yield hv
    hv.TConLoadFile(str(ASSET).encode())


@pytest.fixture
def empty(hv):
    """No table loaded during the test; the shipped one is loaded again after it."""
    assert hv.TConRemoveAll() == 0
    yield hv
    hv.TConLoadFile(str(ASSET).encode())


def ds50_of(y, m, d, seconds=0.0):
    """ds50 of a UTC clock reading (86400-second days), from ERFA's calendar."""
    j1, j2 = erfa.cal2jd(y, m, d)
    return (j1 - DS50_JD) + j2 + seconds / DAY


def clear_error(hv):
    hv.tracelogerror(b"", 0)


# ---------------------------------------------------------------- the table

def iers_data():
    import astropy_iers_data

    return astropy_iers_data


class TestTable:
    def test_load_and_clear(self, hv):
        assert hv.TConLoadFile(str(ASSET).encode()) == 0
        assert hv.IsTConFileLoaded() != 0
        assert hv.TConRemoveAll() == 0
        assert hv.IsTConFileLoaded() == 0
        assert hv.TConLoadFile(str(ASSET).encode()) == 0

    def test_rows_hold_the_published_bulletin_a_values(self, loaded):
        """Row dates of finals2000A give back its x, y and UT1-UTC exactly."""
        lines = pathlib.Path(iers_data().IERS_A_FILE).read_text().splitlines()
        checked = 0
        for line in lines[::997]:
            if len(line) < 68 or not line[58:68].strip() or not line[18:27].strip():
                continue
            mjd = float(line[7:15])
            r = loaded.gettconst(mjd - 33281.0)
            assert r.rowds50 == mjd - 33281.0
            assert r.polarx == pytest.approx(float(line[18:27]), abs=1e-12)
            assert r.polary == pytest.approx(float(line[37:46]), abs=1e-12)
            assert r.ut1minusutc == pytest.approx(float(line[58:68]), abs=1e-9)
            checked += 1
        assert checked > 10

    def test_rows_before_1973_hold_the_c04_values(self, loaded):
        lines = [l for l in pathlib.Path(iers_data().IERS_B_FILE).read_text().splitlines()
                 if l.strip() and not l.startswith("#")]
        checked = 0
        for line in lines[:4018:401]:
            f = line.split()
            mjd = float(f[4])
            r = loaded.gettconst(mjd - 33281.0)
            assert (r.polarx, r.polary) == (pytest.approx(float(f[5]), abs=1e-12),
                                            pytest.approx(float(f[6]), abs=1e-12))
            assert r.ut1minusutc == pytest.approx(float(f[7]), abs=1e-9)
            checked += 1
        assert checked == 11

    def test_covers_1961_to_the_end_of_the_predictions(self, loaded):
        # TAI - UTC from the first published step; the Earth orientation
        # series begins a year later, until then no polar motion is known
        first = loaded.gettconst(ds50_of(1961, 1, 1))
        assert first.rowds50 == ds50_of(1961, 1, 1) and first.taiminusutc == 1.422818
        assert (first.polarx, first.polary, first.ut1minusutc) == (0.0, 0.0, 0.0)
        eop = loaded.gettconst(ds50_of(1962, 1, 1))
        assert eop.rowds50 == ds50_of(1962, 1, 1) and eop.polary != 0.0
        lines = [l for l in pathlib.Path(iers_data().IERS_A_FILE).read_text().splitlines()
                 if len(l) >= 68 and l[58:68].strip() and l[18:27].strip()]
        last_mjd = float(lines[-1][7:15])
        last = loaded.gettconst(last_mjd - 33281.0)
        assert last.rowds50 == last_mjd - 33281.0 and last.polarx != 0.0

    def test_tai_minus_utc_is_erfa_dat_on_every_day(self, loaded):
        """Every row date, 1961 to 2027, and the drifting pre-1972 values at 18 h."""
        start = int(ds50_of(1961, 1, 1))
        stop = int(ds50_of(2027, 12, 1))
        for d in range(start, stop, 1):
            y, m, dd, _ = erfa.jd2cal(DS50_JD, d)
            frac = 0.75 if y < 1972 else 0.0
            r = loaded.gettconst(d + frac)
            assert r.taiminusutc == pytest.approx(erfa.dat(y, m, dd, frac), abs=1e-9), (y, m, dd)

    @pytest.mark.parametrize("where", ["none", "before", "after"])
    def test_polar_motion_exactly_zero_without_knowledge(self, hv, where):
        if where == "none":
            hv.TConRemoveAll()
            t = ds50_of(2020, 5, 5, 3600)
        else:
            assert hv.TConLoadFile(str(ASSET).encode()) == 0
            t = ds50_of(1961, 6, 30, 43200) if where == "before" else ds50_of(2040, 1, 1)
        r = hv.gettconst(t)
        assert r.polarx == 0.0 and r.polary == 0.0
        assert math.copysign(1, r.polarx) == 1 and math.copysign(1, r.polary) == 1
        if where == "none":
            assert (r.taiminusutc, r.ut1minusutc, r.ut1rate, r.rowds50) == (0, 0, 0, 0)
        hv.TConLoadFile(str(ASSET).encode())

    def test_linear_interpolation_between_rows(self, loaded):
        d0 = ds50_of(2020, 3, 10)
        a, b, m = loaded.gettconst(d0), loaded.gettconst(d0 + 1), loaded.gettconst(d0 + 0.25)
        assert m.rowds50 == d0
        assert m.polarx == pytest.approx(0.75 * a.polarx + 0.25 * b.polarx, abs=1e-15)
        assert m.polary == pytest.approx(0.75 * a.polary + 0.25 * b.polary, abs=1e-15)
        assert m.ut1minusutc == pytest.approx(0.75 * a.ut1minusutc + 0.25 * b.ut1minusutc, abs=1e-13)
        assert m.ut1rate == pytest.approx((b.ut1minusutc - a.ut1minusutc) * 1000, abs=1e-9)

    def test_ut1_is_continuous_across_a_leap_second(self, loaded):
        b = ds50_of(2017, 1, 1)
        before = loaded.utc2ut1(b - 1e-3 / DAY)
        after = loaded.utc2ut1(b)
        # 1.001 s of time pass from 23:59:59.999 to 0 h: UT1 follows them,
        # UT1-UTC steps by the inserted second
        assert (after - before) * DAY == pytest.approx(1.001, abs=1e-5)
        jump = loaded.gettconst(b).ut1minusutc - loaded.gettconst(b - 1e-3 / DAY).ut1minusutc
        assert jump == pytest.approx(1.0, abs=1e-5)
        half = loaded.gettconst(b - 0.5)
        r0, r1 = loaded.gettconst(b - 1), loaded.gettconst(b)
        assert half.ut1minusutc == pytest.approx((r0.ut1minusutc + r1.ut1minusutc - 1.0) / 2, abs=1e-12)

    def test_ends_hold_the_nearest_values(self, loaded):
        last = loaded.gettconst(ds50_of(2045, 1, 1))
        assert last.taiminusutc == 37.0 and abs(last.ut1minusutc) < 0.9 and last.ut1rate == 0.0
        first = loaded.gettconst(ds50_of(1955, 1, 1))
        assert first.taiminusutc == pytest.approx(1.422818) and first.rowds50 == ds50_of(1961, 1, 1)

    @pytest.mark.parametrize("content,why", [
        ("", "no time-constants rows"),
        ("# only a comment\n\n", "no time-constants rows"),
        ("58000 37 0.1 0.1 0.2\n57999 37 0.1 0.1 0.2\n", "increasing date order"),
        ("58000 37 0.1 0.1 0.2\n58000 37 0.1 0.1 0.2\n", "increasing date order"),
        ("58000 37 0.1 0.1\n", "line 1"),
        ("58000 37 0.1 0.1 0.2 0 7\n", "line 1"),
        ("58000 37 0.1 0.1 0.2\n58001 37 0,1 0.1 0.2\n", "line 2"),
        ("58000 37 nan 0.1 0.2\n", "line 1"),
        ("58000 37 0.1 0.1 0.2x\n", "line 1"),
        ("58000 37 +-0.1 0.1 0.2\n", "line 1"),
        ("58000 37 55 0.1 0.2\n", "out of range"),
        ("1 25544U 98067A   24005.52426839  .00016717  00000-0  10270-3 0  9993\n", "line 1"),
    ])
    def test_bad_files_are_refused_and_keep_the_table(self, hv, tmp_path, content, why):
        assert hv.TConLoadFile(str(ASSET).encode()) == 0
        before = hv.gettconst(ds50_of(2020, 1, 1, 600))
        p = tmp_path / "bad.dat"
        p.write_text(content)
        assert hv.TConLoadFile(str(p).encode()) == 2
        msg = last_error()
        assert msg.startswith("TConLoadFile: ") and why in msg and "bad.dat" in msg
        after = hv.gettconst(ds50_of(2020, 1, 1, 600))
        assert bytes(before) == bytes(after) and hv.IsTConFileLoaded()

    def test_missing_file_and_null_path(self, hv, tmp_path):
        assert hv.TConLoadFile(str(tmp_path / "nope.dat").encode()) == 2
        assert last_error().startswith("TConLoadFile: ") and "nope.dat" in last_error()
        assert hv.TConLoadFile(None) == 2
        assert hv.TConLoadFile(str(tmp_path).encode()) == 2  # a directory

    def test_path_longer_than_512_bytes(self, hv, tmp_path):
        d = tmp_path
        while len(str(d)) < 600:
            d = d / ("d" * 100)
        d.mkdir(parents=True)
        p = d / "tc.dat"
        p.write_text("# small table\n60000 37 -0.1 0.2 0.3\n60001 37 -0.1002 0.21 0.31\n")
        assert len(str(p).encode()) > 600
        assert hv.TConLoadFile(str(p).encode()) == 0, last_error()
        r = hv.gettconst(60000.5 - 33281)
        assert r.polarx == pytest.approx(0.205) and r.polary == pytest.approx(0.305)
        hv.TConLoadFile(str(ASSET).encode())

    def test_gaps_rates_and_comments(self, hv, tmp_path):
        """A table with uneven rows, blanks and CRLF ends; the pre-1972 rate column."""
        p = tmp_path / "t.dat"
        p.write_bytes(b"* header\r\n\r\n  39126 4.31317 0.01 0.1 0.2 0.002592\r\n"
                      b"39130 4.3235380 0.02 0.3 0.4 0.002592\r\nTCON_END\r\n")
        assert hv.TConLoadFile(str(p).encode()) == 0, last_error()
        r = hv.gettconst(39127.5 - 33281)
        assert r.taiminusutc == pytest.approx(4.31317 + 1.5 * 0.002592, abs=1e-12)
        assert r.polarx == pytest.approx(0.1 + 0.2 * 1.5 / 4) and r.rowds50 == 39126 - 33281
        hv.TConLoadFile(str(ASSET).encode())


class TestCards:
    """Time-constants cards of an input file read from an open unit."""

    UNIT = 77

    def read(self, hv, tmp_path, text):
        p = tmp_path / "input.txt"
        p.write_text(text)
        assert hv.fileopen(self.UNIT, str(p).encode(), 1, 1) == 0, last_error()
        try:
            return hv.readtconstfrfileunit(self.UNIT)
        finally:
            hv.fileclose(self.UNIT)

    def test_block_among_other_cards(self, hv, tmp_path):
        text = ("* input file\nJPL_FILE = de405.txt\n"
                "1 25544U 98067A   24005.52426839  .00016717  00000-0  10270-3 0  9993\n"
                "tcon_begin\n60000 37 -0.1 0.2 0.3\n* a comment inside\n60001 37 -0.1002 0.21 0.31\n"
                "TCON_END\n60002 0 0 0 0\n")
        assert self.read(hv, tmp_path, text) == 0, last_error()
        assert hv.gettconst(60001 - 33281).polarx == pytest.approx(0.21)
        assert hv.gettconst(60002 - 33281).polarx == 0.0  # outside the block: not a row
        hv.TConLoadFile(str(ASSET).encode())

    def test_no_cards_leave_the_table(self, loaded, tmp_path):
        before = bytes(loaded.gettconst(ds50_of(2020, 1, 1)))
        assert self.read(loaded, tmp_path, "JPL_FILE = x\n60000 37 -0.1 0.2 0.3\n") == 0
        assert bytes(loaded.gettconst(ds50_of(2020, 1, 1))) == before

    @pytest.mark.parametrize("text,why", [
        ("TCON_BEGIN\n60000 37 -0.1 0.2\nTCON_END\n", "record 2"),
        ("TCON_BEGIN\n60000 37 -0.1 0.2 0.3\n", "without TCON_END"),
        ("TCON_BEGIN\nTCON_END\n", "no time-constants rows"),
        ("TCON_BEGIN\n60001 37 -0.1 0.2 0.3\n60000 37 -0.1 0.2 0.3\nTCON_END\n", "increasing"),
    ])
    def test_bad_cards(self, loaded, tmp_path, text, why):
        before = bytes(loaded.gettconst(ds50_of(2020, 1, 1)))
        assert self.read(loaded, tmp_path, text) == 2
        assert last_error().startswith("readtconstfrfileunit: ") and why in last_error()
        assert bytes(loaded.gettconst(ds50_of(2020, 1, 1))) == before

    def test_unit_not_open(self, hv):
        assert hv.readtconstfrfileunit(self.UNIT + 1) == 2
        assert last_error()


# ---------------------------------------------------------------- the scales

def leap_steps():
    """(year, month) of every TAI-UTC step inside the table, from ERFA."""
    return [(int(y), int(m)) for y, m, _ in erfa.leap_seconds.get() if (y, m) > (1962, 1)]


OFFSETS = (-2.0, -1.5, -0.5, -1e-3, 0.0, 1e-3, 0.5, 1.5, 43200.0)


def erfa_tai_minus_utc(y, m, d, sec):
    """TAI-UTC in seconds at a UTC clock reading (ERFA's quasi-JD handles the
    leap-second days)."""
    h, rem = divmod(sec, 3600)
    mi, s = divmod(rem, 60)
    u1, u2 = erfa.dtf2d("UTC", y, m, d, int(h), int(mi), s)
    a1, a2 = erfa.utctai(u1, u2)
    return ((a1 - DS50_JD) + a2 - ds50_of(y, m, d, sec)) * DAY


def clock_readings(y, m):
    """UTC clock readings around 0 h of the first of a month."""
    jd1, jd2 = erfa.cal2jd(y, m, 1)
    py, pm, pd, _ = erfa.jd2cal(jd1, jd2 - 1)
    out = []
    for off in OFFSETS:
        if off < 0:
            out.append((int(py), int(pm), int(pd), DAY + off))
        else:
            out.append((y, m, 1, off))
    return out


class TestScales:
    @pytest.mark.parametrize("ym", leap_steps(), ids=lambda ym: f"{ym[0]}-{ym[1]:02d}")
    def test_utc_tai_tt_around_every_step(self, loaded, ym):
        for y, m, d, sec in clock_readings(*ym):
            if sec >= DAY - 0.1 and erfa_tai_minus_utc(y, m, d, 0) > erfa.dat(*ym, 1, 0.0):
                continue  # removed by a negative step (1968): no such UTC reading
            u = ds50_of(y, m, d, sec)
            want = erfa_tai_minus_utc(y, m, d, sec)
            tai = loaded.utc2tai(u)
            assert (tai - u) * DAY == pytest.approx(want, abs=1e-6), (y, m, d, sec)
            assert loaded.UTCToTAI(u) == tai
            # back to UTC, exactly to the resolution of a ds50 double
            assert (loaded.tai2utc(tai) - u) * DAY == pytest.approx(0.0, abs=1e-6)
            assert loaded.TAIToUTC(tai) == loaded.tai2utc(tai)
            t1, t2 = erfa.taitt(DS50_JD, tai)
            assert (loaded.UTCToET(u) - ((t1 - DS50_JD) + t2)) * DAY == pytest.approx(0.0, abs=1e-6)

    @pytest.mark.parametrize("ym", [(1972, 7), (1990, 1), (2017, 1)])
    def test_tai_inside_an_inserted_second(self, loaded, ym):
        """The inserted second has no ds50 UTC of its own: UTC holds at the
        start of the next day, and is continuous on both sides."""
        b = ds50_of(*ym, 1)
        old = erfa.dat(*ym, 1, 0.0) - 1.0
        start = b + old / DAY  # TAI at 23:59:60.0
        for s in (0.0, 0.25, 0.999):
            assert loaded.tai2utc(start + s / DAY) == b
        assert (b - loaded.tai2utc(start - 1e-3 / DAY)) * DAY == pytest.approx(1e-3, abs=1e-6)
        assert (loaded.tai2utc(start + 1.001 / DAY) - b) * DAY == pytest.approx(1e-3, abs=1e-6)

    def test_tai_to_utc_against_erfa(self, loaded):
        for y, m in [(1963, 6), (1970, 2), (1985, 7), (2016, 12), (2024, 3)]:
            for sec in (0.0, 3723.25, 86399.0):
                u = ds50_of(y, m, 15, sec)
                a = loaded.utc2tai(u)
                u1, u2 = erfa.taiutc(DS50_JD, a)
                assert (loaded.tai2utc(a) - ((u1 - DS50_JD) + u2)) * DAY == pytest.approx(0, abs=1e-6)

    def test_ut1_scales(self, loaded):
        u = ds50_of(2021, 6, 1, 5000)
        r = loaded.gettconst(u)
        assert (loaded.UTCToUT1(u) - u) * DAY == pytest.approx(r.ut1minusutc, abs=1e-6)
        assert loaded.utc2ut1(u) == loaded.UTCToUT1(u)
        tai = loaded.utc2tai(u)
        assert (loaded.TAIToUT1(tai) - loaded.UTCToUT1(u)) * DAY == pytest.approx(0, abs=1e-6)

    def test_without_a_table_the_offsets_are_zero(self, empty):
        u = ds50_of(2021, 6, 1, 5000)
        for name in ("UTCToTAI", "TAIToUTC", "UTCToUT1", "TAIToUT1", "utc2tai", "tai2utc", "utc2ut1"):
            assert getattr(empty, name)(u) == u, name
        assert empty.UTCToET(u) == pytest.approx(u + 32.184 / DAY, abs=1e-12)

    @pytest.mark.parametrize("x", [math.nan, math.inf, -math.inf, 1e300, -1e300])
    def test_odd_times_do_not_crash(self, loaded, x):
        for name in ("utc2tai", "tai2utc", "utc2ut1", "UTCToET", "TAIToUT1"):
            v = getattr(loaded, name)(x)
            assert math.isnan(v) if math.isnan(x) else abs(v) > 1e299
        loaded.gettconst(x)


    def test_reloading_while_other_threads_read(self, hv):
        """Readers on several threads see either table or none, never a freed one."""
        import threading

        u = ds50_of(2020, 1, 1, 0.5)
        assert hv.TConLoadFile(str(ASSET).encode()) == 0
        with_table = hv.utc2tai(u)
        seen, stop = set(), threading.Event()

        def reader():
            while not stop.is_set():
                for _ in range(200):
                    seen.add(hv.utc2tai(u))
                    hv.gettconst(u)
                    hv.tai2utc(with_table)

        threads = [threading.Thread(target=reader) for _ in range(4)]
        for t in threads:
            t.start()
        try:
            for k in range(150):
                assert (hv.TConLoadFile(str(ASSET).encode()) if k % 3 else hv.TConRemoveAll()) == 0
        finally:
            stop.set()
            for t in threads:
                t.join()
        assert seen <= {u, with_table}
        hv.TConLoadFile(str(ASSET).encode())


# ---------------------------------------------------------------- precise TAI

def exact_seconds(t):
    return t.sec + Fraction(t.frac)


class TestSplitTai:
    @pytest.mark.parametrize("ds50", [0.0, -1.5, -73050.123456789, 73050.987654321, 27032.5242683912,
                                      -1e-12, 1e-12, 18263.5, -0.9999999999999999, 86399.99999999 / DAY])
    def test_conversion_is_exact(self, hv, ds50):
        t = hv.tosplittai(ds50)
        assert 0.0 <= t.frac < 1.0
        assert abs(exact_seconds(t) - Fraction(ds50) * 86400) < Fraction(1, 10**10)

    @pytest.mark.parametrize("base", [-73050.25, -0.5, 0.0, 27032.75, 73049.999])
    @pytest.mark.parametrize("s", [1e-9, 0.999999999, 32.184, -86400.5, 1.5e9, -6.3e9, -1e-9])
    def test_plus_and_minus(self, hv, base, s):
        t = hv.tosplittai(base)
        u = hv.plus(t, s)
        assert 0.0 <= u.frac < 1.0
        assert abs(exact_seconds(u) - exact_seconds(t) - Fraction(s)) < Fraction(1, 10**12)
        assert hv.minus(u, t) == pytest.approx(s, abs=1e-9 if abs(s) < 1e7 else 1e-6)
        assert (hv.lt(t, u), hv.gt(t, u)) == ((1, 0) if s > 0 else (0, 1))

    def test_many_small_steps_keep_nanoseconds(self, hv):
        t0 = hv.tosplittai(-36524.0)
        t = t0
        for _ in range(100000):
            t = hv.plus(t, 1e-4)
        assert abs(exact_seconds(t) - exact_seconds(t0) - 10) < Fraction(1, 10**9)

    def test_order(self, hv):
        a = hv.tosplittai(100.0)
        b = hv.plus(a, 1e-9)
        assert (hv.lt(a, b), hv.gt(a, b), hv.lt(b, a), hv.gt(b, a)) == (1, 0, 0, 1)
        assert (hv.lt(a, a), hv.gt(a, a)) == (0, 0)
        c = hv.tosplittai(-100.0)
        assert hv.lt(c, a) and hv.minus(a, c) == 200 * DAY

    @pytest.mark.parametrize("x", [math.nan, math.inf, 1e15])
    def test_invalid(self, hv, x):
        clear_error(hv)
        t = hv.tosplittai(x)
        assert (t.sec, t.frac) == (0, 0.0) and last_error().startswith("tosplittai: ")
        a = hv.tosplittai(10.0)
        b = hv.plus(a, x if x != 1e15 else 1e19)
        assert (b.sec, b.frac) == (a.sec, a.frac) and last_error().startswith("plus: ")


# ---------------------------------------------------------------- Greenwich

def angle_diff(a, b):
    return (a - b + math.pi) % (2 * math.pi) - math.pi


class TestGreenwich:
    @pytest.mark.parametrize("ds50", [-36524.25, -1.0, 0.0, 7305.0, 18263.5, 18263.123456, 27032.52426839,
                                      36524.999, 54000.3])
    def test_fk5_is_iau1982_gmst(self, hv, ds50):
        th = hv.ThetaGrnwchFK5(ds50)
        assert 0.0 <= th < 2 * math.pi
        assert abs(angle_diff(th, erfa.gmst82(DS50_JD, ds50))) < 1e-12

    def test_fk4_epoch_and_rate(self, hv):
        # 1970 January 0.0 UT1 (1969 December 31 0 h) is ds50 7305
        assert hv.ThetaGrnwchFK4(7305.0) == pytest.approx(1.7321343856509374, abs=1e-15)
        d = 1000.0
        step = angle_diff(hv.ThetaGrnwchFK4(7305.0 + d), 1.7321343856509374)
        want = (1.72027916940703639e-2 * d + 5.07551419432269442e-15 * d * d) % (2 * math.pi)
        assert abs(angle_diff(step, want)) < 1e-12
        q = hv.ThetaGrnwchFK4(7305.25) - hv.ThetaGrnwchFK4(7305.0)
        assert q == pytest.approx((1.72027916940703639e-2 + 2 * math.pi) * 0.25, abs=1e-12)

    @pytest.mark.parametrize("ds50", [-18000.0, 0.5, 7305.0, 18263.5, 36000.75])
    def test_fk4_follows_the_mean_sidereal_time(self, hv, ds50):
        """The linear formula stays within a few milliarcseconds of GMST 1982
        over two centuries (a one-day epoch error would be 1 degree)."""
        assert abs(angle_diff(hv.ThetaGrnwchFK4(ds50), erfa.gmst82(DS50_JD, ds50))) < 1e-7

    def test_sweep_against_gmst82(self, hv):
        """Whole days, halves and their neighbouring doubles, negative and far
        dates, and a dense random sweep: the angle stays in [0, 2 pi) and on
        GMST 1982 (FK4 on it to the linear formula's few milliarcseconds)."""
        import numpy as np
        rng = np.random.default_rng(1982)
        base = np.concatenate([np.arange(-40000.0, 60000.0, 97.0), np.arange(-40000.5, 60000.0, 89.0),
                               [0.0, -0.0, 0.5, -0.5, 18263.5, 7305.0, -1.0, 1.0]])
        ds50 = np.concatenate([base, np.nextafter(base, np.inf), np.nextafter(base, -np.inf),
                               rng.uniform(-40000.0, 60000.0, 20000)])
        fk5 = np.array([hv.ThetaGrnwchFK5(float(d)) for d in ds50])
        fk4 = np.array([hv.ThetaGrnwchFK4(float(d)) for d in ds50])
        assert np.all((fk5 >= 0.0) & (fk5 < 2 * np.pi)) and np.all((fk4 >= 0.0) & (fk4 < 2 * np.pi))
        want = erfa.gmst82(DS50_JD, ds50)
        d5 = (fk5 - want + np.pi) % (2 * np.pi) - np.pi
        assert np.max(np.abs(d5)) < 1e-12
        near = np.abs(ds50 - 7305.0) < 36525.0
        d4 = (fk4[near] - want[near] + np.pi) % (2 * np.pi) - np.pi
        assert np.max(np.abs(d4)) < 1e-7

    def test_getthgr_picks_by_catalogue(self, hv):
        t = 25000.3
        fk4 = FkConstRecord(4.0, 0.0, 0.0)
        fk5 = FkConstRecord(5.0, 0.0, 0.0)
        assert hv.getthgr(t, ctypes.byref(fk4)) == hv.ThetaGrnwchFK4(t)
        assert hv.getthgr(t, ctypes.byref(fk5)) == hv.ThetaGrnwchFK5(t)
        assert hv.getthgr(t, None) == hv.ThetaGrnwchFK5(t)

    def test_getthgr_with_the_current_catalogue(self, hv, ulmeth):
        ptr = ctypes.POINTER(FkConstRecord).in_dll(ulmeth, "genvfk")
        assert hv.getthgr(25000.3, ptr) == hv.ThetaGrnwchFK5(25000.3)
