"""libhorvik: date-time groups and calendar conversions, checked against
Python's datetime and ERFA's calendar."""
import ctypes
import datetime as dt
import math

import erfa
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from nativelib import buf, last_error, text
import native_api as native

DS50_JD = 2433281.5
DAY = 86400.0
EPOCH = dt.datetime(1949, 12, 31)  # ds50 0.0
FORMS = ("UTCToDTG20", "UTCToDTG19", "UTCToDTG17", "UTCToDTG15")


@pytest.fixture(scope="module")
def hv(horvik, hestal):
    return native.exports


def ds50(t: dt.datetime) -> float:
    """ds50 of a datetime through ERFA's calendar."""
    j1, j2 = erfa.cal2jd(t.year, t.month, t.day)
    secs = t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6
    return (j1 - DS50_JD) + j2 + secs / DAY


def write(hv, form, t):
    b = buf("x" * 512)  # the whole buffer is rewritten
    getattr(hv, form)(t, b)
    raw = bytes(b)
    tx = text(b)
    assert raw[len(tx):] == b"\0" * (513 - len(tx))
    return tx


def expected(form, t: dt.datetime):
    """The date-time group of a datetime already rounded to the form's unit."""
    doy = t.timetuple().tm_yday
    ms = t.microsecond // 1000
    if form == "UTCToDTG20":
        return f"{t.year:04d}/{doy:03d} {t.hour:02d}{t.minute:02d} {t.second:02d}.{ms:03d}"
    if form == "UTCToDTG19":
        return f"{t.year:04d}{t.strftime('%b')}{t.day:02d}{t.hour:02d}{t.minute:02d}{t.second:02d}.{ms:03d}"
    if form == "UTCToDTG15":
        return f"{t.year % 100:02d}{doy:03d}{t.hour:02d}{t.minute:02d}{t.second:02d}.{ms:03d}"
    frac = (t - dt.datetime(t.year, t.month, t.day)) / dt.timedelta(days=1)
    return f"{t.year:04d}/{doy:03d}.{round(frac * 1e8):08d}"


BOUNDARIES = [
    dt.datetime(2023, 12, 31, 23, 59, 59, 999000),
    dt.datetime(2024, 1, 1),
    dt.datetime(2024, 2, 28, 23, 59, 59, 500000),
    dt.datetime(2024, 2, 29, 12, 0, 0),
    dt.datetime(2024, 3, 1, 0, 0, 0, 1000),
    dt.datetime(2024, 12, 31, 23, 59, 59, 999000),
    dt.datetime(2025, 1, 1, 0, 0, 0, 1000),
    dt.datetime(2000, 2, 29, 6, 30, 15, 250000),
    dt.datetime(1999, 12, 31, 23, 59, 59, 999000),
    dt.datetime(1957, 1, 1),
    dt.datetime(1972, 6, 30, 23, 59, 59),
    dt.datetime(2056, 12, 31, 23, 59, 59, 999000),
    dt.datetime(2024, 1, 5, 12, 34, 56, 789000),
]
OLD_OR_FAR = [
    dt.datetime(1900, 2, 28, 23, 59, 59, 999000),
    dt.datetime(1900, 3, 1),
    dt.datetime(1949, 12, 31, 0, 0, 0, 1000),
    dt.datetime(1600, 2, 29, 12),
    dt.datetime(2100, 3, 1),
    dt.datetime(9999, 12, 31, 23, 59, 59),
]


class TestWriteAndRead:
    def test_the_four_forms(self, hv):
        t = ds50(dt.datetime(2024, 1, 5, 12, 34, 56, 789000))
        assert write(hv, "UTCToDTG20", t) == "2024/005 1234 56.789"
        assert write(hv, "UTCToDTG19", t) == "2024Jan05123456.789"
        assert write(hv, "UTCToDTG17", t) == "2024/005.52426839"
        assert write(hv, "UTCToDTG15", t) == "24005123456.789"

    @pytest.mark.parametrize("form", FORMS)
    @pytest.mark.parametrize("when", BOUNDARIES + OLD_OR_FAR, ids=str)
    def test_round_trip(self, hv, form, when):
        if form == "UTCToDTG15" and not 1957 <= when.year <= 2056:
            pytest.skip("outside the years of the short form")
        if form == "UTCToDTG17":
            frac = (when - dt.datetime(when.year, when.month, when.day)) / dt.timedelta(days=1)
            when = dt.datetime(when.year, when.month, when.day) + dt.timedelta(days=round(frac * 1e8) / 1e8)
        t = ds50(when)
        g = write(hv, form, t)
        assert g == expected(form, when)
        assert len(g) == int(form[-2:])
        back = hv.DTGToUTC(buf(g))
        tol = 0.5e-8 if form == "UTCToDTG17" else 0.5e-3 / DAY
        assert abs(back - t) <= tol + 1e-11
        assert hv.dtgtods50(g.encode()) == back
        assert write(hv, form, back) == g

    @pytest.mark.parametrize("form,carry", [
        ("UTCToDTG20", "2025/001 0000 00.000"),
        ("UTCToDTG19", "2025Jan01000000.000"),
        ("UTCToDTG15", "25001000000.000"),
        ("UTCToDTG17", "2025/001.00000000"),
    ])
    def test_rounding_carries_into_the_next_year(self, hv, form, carry):
        t = ds50(dt.datetime(2024, 12, 31, 23, 59, 59, 999800))
        assert write(hv, form, t) == carry

    @pytest.mark.parametrize("form,t,why", [
        ("UTCToDTG15", ds50(dt.datetime(1956, 12, 31, 12)), "1956"),
        ("UTCToDTG15", ds50(dt.datetime(2057, 1, 1)), "2057"),
        ("UTCToDTG20", -800000.0, "outside"),
        ("UTCToDTG19", 3.0e6, "outside"),
        ("UTCToDTG17", math.nan, "Invalid time"),
        ("UTCToDTG20", math.inf, "Invalid time"),
    ])
    def test_times_a_form_cannot_hold(self, hv, form, t, why):
        assert write(hv, form, t) == ""
        assert last_error().startswith(form + ": ") and why in last_error()

    @pytest.mark.parametrize("text_in,when", [
        ("2024-01-05T12:34:56.789", dt.datetime(2024, 1, 5, 12, 34, 56, 789000)),
        ("2024-01-05 12:34:56", dt.datetime(2024, 1, 5, 12, 34, 56)),
        ("2024-02-29T23:59:59.999Z", dt.datetime(2024, 2, 29, 23, 59, 59, 999000)),
        ("1969-07-20T20:17", dt.datetime(1969, 7, 20, 20, 17)),
        ("2000-01-01", dt.datetime(2000, 1, 1)),
        ("  2024/005 1234 56.789  ", dt.datetime(2024, 1, 5, 12, 34, 56, 789000)),
        ("2024/005 1234 56", dt.datetime(2024, 1, 5, 12, 34, 56)),
        ("2024/005 1234", dt.datetime(2024, 1, 5, 12, 34)),
        ("2024/366", dt.datetime(2024, 12, 31)),
        ("1960/001 0000 00.000", dt.datetime(1960, 1, 1)),
        ("2024/005.5", dt.datetime(2024, 1, 5, 12)),
        ("2024JAN05123456.789", dt.datetime(2024, 1, 5, 12, 34, 56, 789000)),
        ("2024feb29000000", dt.datetime(2024, 2, 29)),
        ("57001000000.000", dt.datetime(1957, 1, 1)),
        ("56366235959.999", dt.datetime(2056, 12, 31, 23, 59, 59, 999000)),
        ("00060120000", dt.datetime(2000, 2, 29, 12)),
    ])
    def test_reading(self, hv, text_in, when):
        assert hv.DTGToUTC(buf(text_in)) == pytest.approx(ds50(when), abs=1e-10)

    def test_1950_january_1_and_the_jpl_window(self, hv):
        assert hv.DTGToUTC(buf("1950/001 0000 00.000")) == 1.0
        assert hv.YrDaysToUTC(1960, 1.0) == hv.DTGToUTC(buf("1960-01-01"))


UNREADABLE = [
    "", "    ", "junk", "2024", "20240105", "2024/000 0000 00.000", "2024/367 0000 00.000",
    "2023/366 0000 00.000", "2024/005 2400 00.000", "2024/005 1260 00.000", "2024/005 1234 60.000",
    "2024/005 1234 5x.789", "2024/005.5.5", "2024/005.", "2024/05 1234 56.789", "2024/005  1234 56.789",
    "2024Foo05123456.789", "2024Feb30123456.789", "2023Feb29000000.000", "2024Jan05123456.7x9",
    "2024Jan0512345", "24000123456.789", "23366000000.000", "24005123456.78x", "24005126056.789",
    "2024-02-30", "2024-13-01", "2024-00-10", "2024-01-05T24:00:00", "2024-01-05T12:60:00",
    "2024-01-05T12:00:60", "2024-01-05T12", "2024-01-05T12:34:56.789 extra", "2024-01-05X12:34:56",
    "+2024/005 1234 56.789", "-024/005 1234 56.789", "2024/005 1234 56.789\x01", "\xff\xfe\xfd\xfc\xfb\xfa\xf9",
    "2024/005 1234 -6.789", "2024/005 1234 56.7e3", "2024/005 1234 inf", "2024/005 1234 nan",
    "9" * 400, "2024-01-05T12:34:5", "2024Jan05123456.", "24005123456.",
]


class TestUnreadable:
    @pytest.mark.parametrize("bad", UNREADABLE, ids=lambda s: repr(s[:24]))
    @pytest.mark.parametrize("fn", ["DTGToUTC", "dtgtods50"])
    def test_zero_and_a_message_naming_the_text(self, hv, fn, bad):
        hv.tracelogerror(b"", 0)
        raw = bad.encode("latin-1")
        assert getattr(hv, fn)(buf(bad) if fn == "DTGToUTC" else raw) == 0.0
        msg = last_error()
        assert msg.startswith(fn + ": ")
        shown = "".join("?" if ord(c) < 32 else c for c in bad.strip(" "))[:40]
        assert shown in msg

    def test_full_buffer_without_a_zero(self, hv):
        raw = (ctypes.c_char * 513)(*([b"7"] * 513))
        assert hv.DTGToUTC(raw) == 0.0
        assert hv.dtgtods50(ctypes.cast(raw, ctypes.c_char_p)) == 0.0
        assert hv.dtgtods50(None) == 0.0

    @settings(max_examples=400, deadline=None)
    @given(st.binary(max_size=600))
    def test_no_text_crashes(self, hv, data):
        b = (ctypes.c_char * 601)()
        ctypes.memmove(b, data, len(data))
        v = hv.DTGToUTC(b)
        assert v == 0.0 or math.isfinite(v)
        assert hv.dtgtods50(b) == v or data.find(b"\0") > 512 or len(data) > 512

    @settings(max_examples=300, deadline=None)
    @given(st.text(alphabet="0123456789/ .:-TZJanFebMar", max_size=30))
    def test_no_near_miss_crashes(self, hv, s):
        v = hv.DTGToUTC(buf(s))
        assert v == 0.0 or math.isfinite(v)


# ---------------------------------------------------------------- calendar

class TestCalendar:
    @pytest.mark.parametrize("year,leap", [(1600, 1), (1700, 0), (1900, 0), (1957, 0), (2000, 1),
                                           (2023, 0), (2024, 1), (2100, 0), (2400, 1), (-4, 1)])
    def test_isleapyr(self, hv, year, leap):
        assert hv.isleapyr(year) == leap

    @pytest.mark.parametrize("year", [1900, 1949, 1950, 1960, 1999, 2000, 2024, 2056, 2101])
    @pytest.mark.parametrize("day", [1.0, 1.5, 59.25, 60.75, 365.999])
    def test_year_and_day_against_erfa(self, hv, year, day):
        j1, j2 = erfa.cal2jd(year, 1, 1)
        want = (j1 - DS50_JD) + j2 + day - 1.0
        assert hv.YrDaysToUTC(year, day) == pytest.approx(want, abs=1e-9)
        assert hv.yrdays2ds50(year, day) == hv.YrDaysToUTC(year, day)
        y, d = ctypes.c_int(), ctypes.c_double()
        hv.UTCToYrDays(want, ctypes.byref(y), ctypes.byref(d))
        if day < 365.0 or hv.isleapyr(year):
            assert (y.value, d.value) == (year, pytest.approx(day, abs=1e-9))
        d2, y2 = ctypes.c_double(), ctypes.c_int()
        hv.fyklok(want, ctypes.byref(d2), ctypes.byref(y2))  # day first, then year
        assert (d2.value, y2.value) == (d.value, y.value)

    def test_day_one_is_january_first(self, hv):
        assert hv.yrdays2ds50(1950, 1.0) == 1.0
        y, d = ctypes.c_int(), ctypes.c_double()
        hv.UTCToYrDays(1.0, ctypes.byref(y), ctypes.byref(d))
        assert (y.value, d.value) == (1950, 1.0)
        hv.UTCToYrDays(0.0, ctypes.byref(y), ctypes.byref(d))
        assert (y.value, d.value) == (1949, 365.0)
        hv.UTCToYrDays(hv.yrdays2ds50(2024, 367.0), ctypes.byref(y), ctypes.byref(d))
        assert (y.value, d.value) == (2025, 1.0)

    @settings(max_examples=500, deadline=None)
    @given(st.floats(min_value=-200000.0, max_value=200000.0))
    def test_components_against_erfa(self, hv, t):
        out = [ctypes.c_int() for _ in range(5)] + [ctypes.c_double()]
        hv.UTCToTimeComps2(t, *[ctypes.byref(o) for o in out])
        y, mo, d, h, mi, s = [o.value for o in out]
        ey, em, ed, ef = erfa.jd2cal(DS50_JD, t)
        assert (y, mo, d) == (ey, em, ed) or (h, mi, s) == (0, 0, 0.0) or ef > 1 - 1e-10
        assert 0 <= h <= 23 and 0 <= mi <= 59 and 0.0 <= s < 60.0
        back = hv.TimeComps2ToUTC(y, mo, d, h, mi, s)
        assert back == pytest.approx(t, abs=1e-9)
        assert hv.tcomps2utc(y, mo, d, h, mi, s) == back

    @pytest.mark.parametrize("comps", [(2024, 2, 29, 23, 59, 59.5), (1949, 12, 31, 0, 0, 0.0),
                                       (1900, 3, 1, 12, 0, 0.0), (2056, 12, 31, 23, 59, 59.999)])
    def test_components_to_ds50(self, hv, comps):
        y, mo, d, h, mi, s = comps
        j1, j2 = erfa.cal2jd(y, mo, d)
        want = (j1 - DS50_JD) + j2 + (h * 3600 + mi * 60 + s) / DAY
        assert hv.TimeComps2ToUTC(*comps) == pytest.approx(want, abs=1e-10)

    @pytest.mark.parametrize("year", [1950, 2000, 2023, 2024])
    def test_zero_components_give_the_start_of_the_year(self, hv, year):
        assert hv.tcomps2utc(year, 0, 0, 0, 0, 0.0) == hv.yrdays2ds50(year, 1.0)
        assert hv.TimeComps2ToUTC(year, 0, 0, 0, 0, 0.0) == hv.yrdays2ds50(year, 1.0)

    @pytest.mark.parametrize("comps,why", [
        ((2024, 13, 1, 0, 0, 0.0), "month"), ((2024, -1, 1, 0, 0, 0.0), "month"),
        ((2023, 2, 29, 0, 0, 0.0), "day"), ((2024, 4, 31, 0, 0, 0.0), "day"),
        ((2024, 1, 1, 24, 0, 0.0), "hour"), ((2024, 1, 1, 0, 60, 0.0), "minute"),
        ((2024, 1, 1, 0, 0, 60.0), "seconds"), ((2024, 1, 1, 0, 0, -0.5), "seconds"),
        ((2024, 1, 1, 0, 0, math.nan), "seconds"),
    ])
    def test_invalid_components(self, hv, comps, why):
        for fn in ("TimeComps2ToUTC", "tcomps2utc"):
            assert getattr(hv, fn)(*comps) == 0.0
            assert last_error().startswith(fn + ": ") and why in last_error()

    @pytest.mark.parametrize("t", [math.nan, math.inf, 1e300])
    def test_invalid_times_give_zero_outputs(self, hv, t):
        out = [ctypes.c_int(7) for _ in range(5)] + [ctypes.c_double(7.0)]
        hv.UTCToTimeComps2(t, *[ctypes.byref(o) for o in out])
        assert [o.value for o in out] == [0, 0, 0, 0, 0, 0.0]
        y, d = ctypes.c_int(7), ctypes.c_double(7.0)
        hv.UTCToYrDays(t, ctypes.byref(y), ctypes.byref(d))
        assert (y.value, d.value) == (0, 0.0)
        assert last_error().startswith("UTCToYrDays: ")

    @pytest.mark.parametrize("base", [-18000.0, 0.0, 27032.0, 40000.0])
    @pytest.mark.parametrize("ms,want", [(0.0, 0.0), (0.4, 0.0), (0.6, 1.0), (1234.5001, 1235.0),
                                         (86399999.6, 86400000.0)])
    def test_whole_milliseconds(self, hv, base, ms, want):
        got = hv.towholemilisecdays(base + ms / 86400000.0)
        # to the resolution of a ds50 double (below 1e-3 ms up to year 2050)
        assert (got - base) * 86400000.0 == pytest.approx(want, abs=1e-3)
        assert hv.towholemilisecdays(got) == got
