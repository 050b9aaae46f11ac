"""libtessaly, the element-set store: two-line parsing and writing against
python-sgp4 and its verification set, Alpha-5 numbers, SGP4-XP fields, the
comma-separated line, malformed input, key modes and address-key blocks."""
import ctypes
import math
import pathlib
import re
import threading

import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import sgp4
from sgp4 import alpha5
from sgp4.api import Satrec
from sgp4.earth_gravity import wgs72
from sgp4.io import twoline2rv
from sgp4.io import compute_checksum

from nativelib import buf, darr, declare, iarr, last_error, last_info, text
import native_api as native

VER_FILE = pathlib.Path(sgp4.__file__).parent / "SGP4-VER.TLE"
XPDOTP = 1440.0 / (2.0 * math.pi)
DEG = math.pi / 180.0
DS50_JD = 2433281.5

c_char_p = ctypes.c_char_p
c_int = ctypes.c_int
c_i64 = ctypes.c_int64
c_dbl_p = ctypes.POINTER(ctypes.c_double)


class Tlerecord(ctypes.Structure):
    _fields_ = [
        ("satnum", ctypes.c_int32), ("secclass", ctypes.c_char), ("satname", ctypes.c_char * 8),
        ("epochyr", ctypes.c_int32), ("epochdays", ctypes.c_double), ("ndot", ctypes.c_double),
        ("ndotdot", ctypes.c_double), ("agomgp", ctypes.c_double), ("bstar", ctypes.c_double),
        ("ephtype", ctypes.c_int32), ("incli", ctypes.c_double), ("node", ctypes.c_double),
        ("eccen", ctypes.c_double), ("omega", ctypes.c_double), ("mnanom", ctypes.c_double),
        ("mnmotn", ctypes.c_double), ("revnum", ctypes.c_int32), ("bterm", ctypes.c_double),
        ("elsetnum", ctypes.c_int32),
    ]


DmaElsetObject = native.DmaElsetObject


REC_P = ctypes.POINTER(Tlerecord)


class Api:
    """The store's exports with their signatures."""

    def __init__(self):
        t = native.tessaly
        h = native.hestal
        self.h = h
        self.LoadFile = native.tessaly.TleLoadFile
        self.AddLines = native.tessaly.TleAddSatFrLines
        self.AddArray = native.tessaly.TleAddSatFrArray
        self.Remove = native.tessaly.TleRemoveSat
        self.RemoveAll = native.tessaly.TleRemoveAllSats
        self.Count = native.tessaly.TleGetCount
        self.Loaded = native.tessaly.TleGetLoaded
        self.DataToArray = native.tessaly.TleDataToArray
        self.GetLines = native.tessaly.TleGetLines
        self.LinesToArray = native.tessaly.TleLinesToArray
        self.ArrayToLines = native.tessaly.TleGPArrayToLines
        self.CheckSums = native.tessaly.GetCheckSums
        self.LoadRefusal = native.tessaly.TleGetLoadRefusal
        # By-reference procedures (C++ linkage; references pass as pointers).
        self.findrec = declare(t, "_ZN7tessaly10tlefindrecERKlRNS_9TlerecordE", None,
                               ctypes.POINTER(c_i64), REC_P)
        self.tle2csv = declare(t, "_ZN7tessaly7Tle2CsvERKNS_9TlerecordERA513_c", None, REC_P, c_char_p)
        self.tle2lines = declare(t, "_ZN7tessaly9Tle2LinesERKNS_9TlerecordERA513_cS4_", None,
                                 REC_P, c_char_p, c_char_p)
        self.csv2tle = declare(t, "_ZN7tessaly11csvline2tleEPKcRNS_9TlerecordE", c_int, c_char_p, REC_P)
        self.array2tle = declare(t, "_ZN7tessaly9array2tleERNS_9TlerecordERA64_KdPKc", None,
                                 REC_P, c_dbl_p, c_char_p)
        self.readcards = declare(t, "_ZN7tessaly18readtlesfrfileunitERKi", c_int, ctypes.POINTER(c_int))
        self.SetAllKeyMode = native.hestal.SetAllKeyMode
        self.SetDupKeyMode = native.hestal.SetDupKeyMode
        self.keytocptr = native.hestal.keytocptr
        self.satkeytoaddr = native.hestal.satkeytoaddr
        self.dmaunregister = native.hestal.dmaunregister
        self.fileopen = native.hestal.fileopen
        self.fileclose = native.hestal.fileclose

    # -- conveniences --
    def lines_to_array(self, l1, l2):
        xa, xs = darr(64), buf()
        st = self.LinesToArray(buf(l1), buf(l2), xa, xs)
        return st, list(xa), text(xs)

    def array_to_lines(self, xa, xs=""):
        a, b = buf(), buf()
        st = self.ArrayToLines(darr(xa), buf(xs), a, b)
        return st, text(a), text(b)

    def keys(self, order):
        n = self.Count()
        k = iarr(n, c_i64)
        self.Loaded(order, k)
        return list(k)

    def data(self, key):
        xa, xs = darr(64), buf()
        st = self.DataToArray(key, xa, xs)
        return st, list(xa), text(xs)

    def lines(self, key):
        a, b = buf(), buf()
        st = self.GetLines(key, a, b)
        return st, text(a), text(b)


@pytest.fixture(scope="module")
def api():
    return Api()


@pytest.fixture(autouse=True)
def clean_store(api):
    """An empty store in address-key mode (as after the module's start-up);
    the key modes found are restored afterwards."""
    h = api.h
    saved = [getattr(native.hestal, name)() for name in ("GetAllKeyMode", "GetElsetKeyMode", "GetDupKeyMode")]
    api.SetAllKeyMode(1)
    api.SetDupKeyMode(0)
    api.RemoveAll()
    yield
    api.RemoveAll()
    api.SetAllKeyMode(saved[0])
    native.hestal.SetElsetKeyMode(saved[1])
    api.SetDupKeyMode(saved[2])


def find_rec(api, key):
    rec = Tlerecord()
    api.findrec(ctypes.byref(c_i64(key)), ctypes.byref(rec))
    return rec


def ver_sets():
    """(line 1, line 2) of every element set of the verification file."""
    lines = VER_FILE.read_text().splitlines()
    out = []
    for i, line in enumerate(lines):
        if line.startswith("1 "):
            out.append((line, lines[i + 1]))
    return out


VER_SETS = ver_sets()
# Lines of the verification file that are not in the form the store writes:
# a blank ephemeris type, and exponent "-0" where "+0" is written.
NON_CANONICAL_LINE1 = {"11801": "blank ephemeris type", "25954": "zero B* written 00000-0",
                       "29141": "B* exponent -0"}

ISS1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"
ISS2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"


def with_field(line, first, last, value):
    """line with columns first..last (1-based) replaced by value."""
    assert len(value) == last - first + 1
    return line[: first - 1] + value + line[last:]


# ---- the verification set against python-sgp4 --------------------------------


def test_verification_file_loads_whole(api):
    n = api.LoadFile(buf(str(VER_FILE)))
    distinct = {(l1[2:7], l1[18:32]) for l1, _ in VER_SETS}
    assert n == len(distinct) == api.Count()
    # the one repeated set (20413) is reported, not refused
    assert len(VER_SETS) - len(distinct) == 1
    assert "duplicate" in last_info()
    # in file order, each stored array equals the parse of its lines
    firsts = {}
    for l1, l2 in VER_SETS:
        firsts.setdefault((l1[2:7], l1[18:32]), (l1, l2))
    keys = api.keys(2)
    assert len(keys) == len(firsts)
    for key, (l1, l2) in zip(keys, firsts.values()):
        st, xa, xs = api.data(key)
        assert st == 0
        assert (xa, xs) == tuple(api.lines_to_array(l1, l2)[1:])
        assert xa[0] == Satrec.twoline2rv(l1, l2).satnum


@pytest.mark.parametrize("l1,l2", VER_SETS, ids=[s[0][2:7] for s in VER_SETS])
def test_fields_equal_python_sgp4(api, l1, l2):
    st, xa, xs = api.lines_to_array(l1, l2)
    assert st == 0, last_error()
    sat = Satrec.twoline2rv(l1, l2)
    assert xa[0] == sat.satnum
    epoch = (sat.jdsatepoch - DS50_JD) + sat.jdsatepochF
    assert xa[1] == pytest.approx(epoch, abs=1e-9)
    assert xa[2] == pytest.approx(sat.ndot * XPDOTP * 1440.0, rel=1e-13, abs=1e-22)
    assert xa[3] == pytest.approx(sat.nddot * XPDOTP * 1440.0 * 1440.0, rel=1e-13, abs=1e-22)
    assert xa[4] == pytest.approx(sat.bstar, rel=1e-14, abs=1e-22)
    assert xa[5] == sat.ephtype
    assert xa[20] * DEG == pytest.approx(sat.inclo, rel=1e-15, abs=1e-18)
    assert xa[21] * DEG == pytest.approx(sat.nodeo, rel=1e-15)
    assert xa[22] == sat.ecco
    assert xa[23] * DEG == pytest.approx(sat.argpo, rel=1e-15)
    assert xa[24] * DEG == pytest.approx(sat.mo, rel=1e-15)
    assert xa[25] / XPDOTP == pytest.approx(sat.no_kozai, rel=1e-15)
    assert xa[26] == sat.revnum
    assert xa[30] == sat.elnum
    assert xs[0] == sat.classification
    assert len(xs) == 9 and xs[1:].rstrip() == sat.intldesg
    assert all(v == 0.0 for i, v in enumerate(xa) if i not in (0, 1, 2, 3, 4, 5, 20, 21, 22, 23, 24, 25, 26, 30))


@pytest.mark.parametrize("l1,l2", VER_SETS, ids=[s[0][2:7] for s in VER_SETS])
def test_lines_array_lines_round_trip(api, l1, l2):
    st, xa, xs = api.lines_to_array(l1, l2)
    assert st == 0
    st, o1, o2 = api.array_to_lines(xa, xs)
    assert st == 0, last_error()
    assert len(o1) == len(o2) == 68
    assert o2 == l2[:68]
    if l1[2:7] in NON_CANONICAL_LINE1:
        assert o1 != l1[:68]
        # written in canonical form, same values
        assert api.lines_to_array(o1, o2)[1] == xa
    else:
        assert o1 == l1[:68]


def test_check_sums_match_python_sgp4(api):
    s1, s2, err = c_int(0), c_int(0), c_int(0)
    for l1, l2 in VER_SETS + [(ISS1, ISS2)]:
        api.CheckSums(buf(l1), buf(l2), ctypes.byref(s1), ctypes.byref(s2), ctypes.byref(err))
        assert err.value == 0
        assert s1.value % 10 == compute_checksum(l1)
        assert s2.value % 10 == compute_checksum(l2[:69])
    api.CheckSums(buf(ISS1), buf(ISS2), ctypes.byref(s1), ctypes.byref(s2), ctypes.byref(err))
    assert (s1.value % 10, s2.value % 10) == (7, 7)
    # columns 1-68 only: the check digit itself and what follows do not count
    api.CheckSums(buf(ISS1[:68] + "9999"), buf(ISS2), ctypes.byref(s1), ctypes.byref(s2), ctypes.byref(err))
    assert s1.value % 10 == 7
    api.CheckSums(buf(""), buf(ISS2), ctypes.byref(s1), ctypes.byref(s2), ctypes.byref(err))
    assert err.value != 0 and "GetCheckSums" in last_error()


def test_stored_lines_carry_check_digits(api):
    key = api.AddLines(buf(ISS1), buf(ISS2))
    assert key > 0
    st, l1, l2 = api.lines(key)
    assert st == 0 and (l1, l2) == (ISS1, ISS2)


def test_wrong_check_digit_does_not_refuse(api):
    bad = ISS1[:68] + "0"
    assert api.AddLines(buf(bad), buf(ISS2)) > 0


# ---- epoch, Alpha-5, SGP4-XP ---------------------------------------------------------


@pytest.mark.parametrize("yy,year", [("57", 1957), ("99", 1999), ("00", 2000), ("56", 2056)])
def test_two_digit_years(api, yy, year):
    import datetime

    l1 = with_field(ISS1, 19, 32, yy + "001.50000000")
    st, xa, _ = api.lines_to_array(l1, ISS2)
    assert st == 0
    ds50 = (datetime.date(year, 1, 1) - datetime.date(1949, 12, 31)).days + 0.5
    assert xa[1] == ds50
    st, o1, _ = api.array_to_lines(xa)
    assert o1[18:32] == yy + "001.50000000"


def test_epoch_to_ds50(api):
    l1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753"
    l2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"
    assert api.lines_to_array(l1, l2)[1][1] == pytest.approx(18441.78495062, abs=1e-11)


def test_epoch_rounding_carries_into_next_year(api):
    xa = api.lines_to_array(ISS1, ISS2)[1]
    # 2008 is a leap year: day 366.999999999 rounds to 2009 day 1.00000000
    xa[1] = (api.lines_to_array(with_field(ISS1, 19, 32, "09001.00000000"), ISS2)[1][1]) - 1e-9
    st, o1, _ = api.array_to_lines(xa)
    assert st == 0 and o1[18:32] == "09001.00000000"


def ds50_of(year, month, day):
    """ds50 of 0 h of a calendar date (days since 1950 January 0.0)."""
    import datetime
    return float((datetime.date(year, month, day) - datetime.date(1949, 12, 31)).days)


def test_epoch_in_the_last_half_unit_of_2056_is_written_as_its_last_instant(api):
    # 2056-12-31 23:59:59.9999994 once rounded into 2057, which the two-digit
    # year cannot carry: the set was stored and its lines could not be written.
    xa = api.lines_to_array(ISS1, ISS2)[1]
    for epoch in (math.nextafter(ds50_of(2057, 1, 1), 0.0), ds50_of(2057, 1, 1) - 0.4e-8):
        xa[1] = epoch
        key = api.AddArray(darr(xa), buf("U"))
        assert key > 0, last_error()
        st, l1, l2 = api.lines(key)
        assert st == 0, last_error()
        assert l1[18:32] == "56366.99999999"
        st, back, _ = api.lines_to_array(l1, l2)
        assert st == 0 and 0.0 < epoch - back[1] <= 1e-8 and api.data(key)[1][1] == epoch
        assert api.array_to_lines(xa)[1] == l1[:68]
        assert api.Remove(key) == 0


@pytest.mark.parametrize("epoch", [ds50_of(2057, 1, 1), ds50_of(1957, 1, 1) - 1e-7, ds50_of(2100, 6, 1)])
def test_epoch_outside_the_two_digit_years_is_stored_but_not_written(api, epoch):
    xa = api.lines_to_array(ISS1, ISS2)[1]
    xa[1] = epoch
    key = api.AddArray(darr(xa), buf("U"))
    assert key > 0 and api.data(key)[1][1] == epoch
    assert api.lines(key) == (2, "", "")
    assert "line 1, epoch does not fit its columns" in last_error()


ALPHA5 = [(100000, "A0000"), (179999, "H9999"), (180000, "J0000"), (229999, "N9999"), (230000, "P0000"),
          (339999, "Z9999"), (99999, "99999"), (0, "00000")]


@pytest.mark.parametrize("number,field", ALPHA5)
def test_alpha5_round_trip(api, number, field):
    assert alpha5.to_alpha5(number) == field  # independent truth
    l1 = with_field(ISS1, 3, 7, field)
    l2 = with_field(ISS2, 3, 7, field)
    st, xa, xs = api.lines_to_array(l1, l2)
    assert st == 0 and xa[0] == number
    st, o1, o2 = api.array_to_lines(xa, xs)
    assert st == 0 and o1[2:7] == field and o2[2:7] == field


@pytest.mark.parametrize("number", [340000, -1])
def test_satellite_number_beyond_alpha5_is_refused_on_output(api, number):
    xa = api.lines_to_array(ISS1, ISS2)[1]
    xa[0] = number
    st, o1, o2 = api.array_to_lines(xa)
    if number < 0:
        assert st == 2
    else:
        assert st == 2 and (o1, o2) == ("", "")
        assert "satellite number" in last_error()


XP1 = "1 90001U 22001A   22050.50000000  .00001234  12345-3  54321-2 4  9990"
XP2 = "2 90001  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563530"


@pytest.mark.parametrize("etype", ["4", "6"])
def test_xp_fields(api, etype):
    l1 = with_field(XP1, 63, 63, etype)
    st, xa, xs = api.lines_to_array(l1, XP2)
    assert st == 0
    assert xa[5] == int(etype)
    assert xa[2] == 1.234e-5
    assert xa[38] == 0.12345e-3  # radiation pressure in the second-derivative field
    assert xa[32] == 0.54321e-2  # ballistic coefficient in the B* field
    assert xa[3] == 0.0 and xa[4] == 0.0
    st, o1, o2 = api.array_to_lines(xa, xs)
    assert st == 0 and o1 == l1[:68] and o2 == XP2[:68]


def test_type0_ignores_xp_slots_on_output(api):
    st, xa, xs = api.lines_to_array(ISS1, ISS2)
    xa[32], xa[38] = 0.5, 0.25
    st, o1, _ = api.array_to_lines(xa, xs)
    assert st == 0 and o1 == ISS1[:68]


@pytest.mark.parametrize("value,field", [
    (0.0, " 00000-0"), (1.2345e-4, " 12345-3"), (-1.1606e-5, "-11606-4"), (0.5, " 50000+0"),
    (0.999996, " 10000+1"), (1.5e-12, " 00150-9"), (1e-20, " 00000-0"),
])
def test_second_derivative_field_form(api, value, field):
    xa = api.lines_to_array(ISS1, ISS2)[1]
    xa[3] = value
    st, o1, _ = api.array_to_lines(xa)
    assert st == 0 and o1[44:52] == field


def test_negative_values_rounding_to_zero(api):
    st, xa, xs = api.lines_to_array(ISS1, ISS2)
    xa[20], xa[2], xa[4] = -1e-7, -1e-12, -1e-30
    st, o1, o2 = api.array_to_lines(xa, xs)
    assert st == 0
    assert o2[8:16] == "  0.0000" and o1[33:43] == " .00000000" and o1[53:61] == " 00000+0"


def test_values_that_do_not_fit_are_refused(api):
    xa = api.lines_to_array(ISS1, ISS2)[1]
    for slot, value, name in [(3, 2e9, "second derivative"), (2, 1.5, "first derivative"),
                              (22, 1.0, "eccentricity"), (25, 123.0, "mean motion"), (20, float("nan"), "xa_tle[20]")]:
        bad = list(xa)
        bad[slot] = value
        st, o1, o2 = api.array_to_lines(bad)
        assert st == 2 and (o1, o2) == ("", ""), name
        assert name in last_error()


def iss_with_field(line, first, last, value):
    """The ISS set with columns first..last of line 1 or 2 replaced by value."""
    lines = [ISS1, ISS2]
    lines[line - 1] = with_field(lines[line - 1], first, last, value)
    return lines


# A field is read only when the writer gives back the value read: in its columns, with the
# decimals it writes. Each refused case once read and then failed or was rounded on the way out.
@pytest.mark.parametrize("line,first,last,value,message", [
    (1, 34, 43, " 1.2345678", "first derivative of mean motion (columns 34-43) \" 1.2345678\" is not below 1"),
    (1, 34, 43, ".000021825", "has more decimals than the 8 it is written with"),
    (1, 21, 32, "1.5178252812", "epoch (columns 19-32) \"081.5178252812\" has more decimals than the 8"),
    (2, 53, 63, "123.4567890", "mean motion (columns 53-63) \"123.4567890\" does not fit its columns when written"),
    (2, 53, 63, "1.234567891", "mean motion (columns 53-63) \"1.234567891\" has more decimals than the 8"),
    (2, 44, 51, ".2500288", "mean anomaly (columns 44-51) \".2500288\" has more decimals than the 4"),
    (2, 9, 16, "99999999", "inclination (columns 9-16) \"99999999\" does not fit its columns"),
    (2, 18, 25, "-123.456", "right ascension of the node (columns 18-25) \"-123.456\" does not fit its columns"),
])
def test_fields_the_writer_cannot_give_back_are_refused(api, line, first, last, value, message):
    lines = iss_with_field(line, first, last, value)
    st, _, _ = api.lines_to_array(*lines)
    assert st == 2 and message in last_error(), last_error()
    assert api.AddLines(buf(lines[0]), buf(lines[1])) == 0 and message in last_error()


@pytest.mark.parametrize("line,first,last,value,written", [
    (2, 9, 16, "51.64160", " 51.6416"),       # a trailing zero past the written decimals
    (2, 44, 51, "     .25", "  0.2500"),
    (1, 34, 43, "  -.000021", "-.00002100"),
    (1, 34, 43, "-0.0000218", "-.00002180"),
    (2, 53, 63, "15.7212539 ", "15.72125390"),
    (1, 19, 32, "08264.5178250 ", "08264.51782500"),
    (2, 9, 16, "+51.6416", " 51.6416"),       # a sign or leading zeros the writer leaves out
    (2, 9, 16, "0051.641", " 51.6410"),
    (2, 18, 25, " -0.0000", "  0.0000"),      # a negative zero
    (1, 34, 43, "-.00000000", " .00000000"),
])
def test_fields_in_other_forms_are_written_back_in_full(api, line, first, last, value, written):
    lines = iss_with_field(line, first, last, value)
    st, xa, xs = api.lines_to_array(*lines)
    assert st == 0, last_error()
    key = api.AddLines(buf(lines[0]), buf(lines[1]))
    st2, o1, o2 = api.lines(key)
    assert st2 == 0, last_error()
    assert (o1, o2)[line - 1][first - 1:last] == written
    assert api.lines_to_array(o1, o2)[1] == xa


# ---- malformed lines ---------------------------------------------------------------------

MALFORMED = [
    ("wrong line number", ISS2, ISS2, "line 1 does not begin with \"1\""),
    ("lines swapped", ISS2, ISS1, "line 1 does not begin"),
    ("line 2 number", ISS1, "3" + ISS2[1:], "line 2 does not begin with \"2\""),
    ("too short", ISS1[:60], ISS2, "line 1 is too short"),
    ("line 2 too short", ISS1, ISS2[:67], "line 2 is too short"),
    ("blank line", ISS1, "", "line 2 is blank"),
    ("satellite numbers differ", ISS1, with_field(ISS2, 3, 7, "25545"), "satellite numbers of line 1"),
    ("letter in inclination", ISS1, with_field(ISS2, 9, 16, " 51.64x6"), "line 2, inclination (columns 9-16)"),
    ("non-breaking space", ISS1, with_field(ISS2, 53, 63, "15.7212539\xa0"), "line 2, mean motion (columns 53-63)"),
    ("utf-8 non-breaking space", ISS1, ISS2[:43] + "\xc2\xa0" + ISS2[45:], "line 2, mean anomaly (columns 44-51)"),
    ("eccentricity with a point", ISS1, with_field(ISS2, 27, 33, ".000670"), "line 2, eccentricity (columns 27-33) \".000670\" is not digits"),
    ("eccentricity signed", ISS1, with_field(ISS2, 27, 33, "-000670"), "eccentricity"),
    ("bad exponent", with_field(ISS1, 54, 61, "-11606*4"), ISS2, "line 1, B* (columns 54-61)"),
    ("letter in mantissa", with_field(ISS1, 45, 52, " 1x345-3"), ISS2, "line 1, second derivative of mean motion"),
    ("bad first derivative", with_field(ISS1, 34, 43, "-.0000218e"), ISS2, "line 1, first derivative of mean motion"),
    ("inf", with_field(ISS1, 34, 43, "       inf"), ISS2, "first derivative"),
    ("bad year", with_field(ISS1, 19, 20, "0x"), ISS2, "line 1, epoch (columns 19-32)"),
    ("negative day", with_field(ISS1, 21, 32, "-64.51782528"), ISS2, "line 1, epoch"),
    ("bad ephemeris type", with_field(ISS1, 63, 63, "x"), ISS2, "line 1, ephemeris type (column 63)"),
    ("bad satellite number", with_field(ISS1, 3, 7, "2554x"), with_field(ISS2, 3, 7, "2554x"), "satellite number"),
    ("alpha-5 letter I", with_field(ISS1, 3, 7, "I0000"), with_field(ISS2, 3, 7, "I0000"), "satellite number"),
    ("blank satellite number", with_field(ISS1, 3, 7, "     "), with_field(ISS2, 3, 7, "     "), "is blank"),
    ("bad revolution number", ISS1, with_field(ISS2, 64, 68, "5635x"), "line 2, revolution number (columns 64-68)"),
    ("control byte in designator", with_field(ISS1, 10, 17, "98067\x01  "), ISS2, "international designator"),
]


@pytest.mark.parametrize("l1,l2,message", [m[1:] for m in MALFORMED], ids=[m[0] for m in MALFORMED])
def test_malformed_lines_are_refused(api, l1, l2, message):
    st, xa, _ = api.lines_to_array(l1, l2)
    assert st == 2
    assert xa == [0.0] * 64
    err = last_error()
    assert err.startswith("TleLinesToArray: ")
    assert message in err
    assert api.AddLines(buf(l1), buf(l2)) == 0
    assert last_error().startswith("TleAddSatFrLines: ") and message in last_error()
    assert api.Count() == 0


# Two published sets whose 8-digit eccentricity pushes every later field of
# line 2 one column right: each field still reads as a number (mean anomaly
# 202.459, mean motion 12.876901, revolution number 68032).
SHIFTED = ("1 33105U 08032A   25218.87417422 -.00000066  00000+0 -14023-4 0  9995",
           "2 33105  66.0411 351.7893 00081016 267.5090 202.4596 12.87690106803237")
GAPS = [(1, c) for c in (2, 9, 18, 33, 44, 53, 62, 64)] + [(2, c) for c in (2, 8, 17, 26, 34, 43, 52)]


def test_a_set_whose_fields_have_shifted_is_refused(api):
    st, xa, _ = api.lines_to_array(*SHIFTED)
    assert st == 2 and xa == [0.0] * 64
    assert last_error() == ('TleLinesToArray: line 2, column 34 is "6" where a blank separates two fields: '
                            "the fields are out of their columns.")
    with pytest.raises(ValueError):  # python-sgp4's checking reader refuses it too
        twoline2rv(*SHIFTED, wgs72)


@pytest.mark.parametrize("line,column", GAPS, ids=[f"line{l}-col{c}" for l, c in GAPS])
def test_a_character_between_the_fields_is_refused(api, line, column):
    lines = [ISS1, ISS2]
    lines[line - 1] = with_field(lines[line - 1], column, column, "7")
    assert api.lines_to_array(*lines)[0] == 2
    assert f"line {line}, column {column} is \"7\" where a blank separates two fields" in last_error()
    assert api.AddLines(buf(lines[0]), buf(lines[1])) == 0 and api.Count() == 0
    if (line, column) != (1, 18):  # python-sgp4 does not look at this one
        with pytest.raises(ValueError):
            twoline2rv(*lines, wgs72)


@pytest.mark.parametrize("l1,l2", [
    (ISS1 + "\r\n", ISS2 + "\r\n"),           # line ends kept by the caller
    (ISS1[:68], ISS2[:68]),                   # no check digits
    (with_field(ISS1, 63, 63, " "), ISS2),    # blank ephemeris type reads 0
    (with_field(ISS1, 10, 17, "        "), ISS2),  # blank designator
    (with_field(ISS1, 45, 52, "        "), ISS2),  # blank field reads 0
    (with_field(ISS1, 45, 52, " 00000+0"), ISS2),
])
def test_tolerated_forms(api, l1, l2):
    st, xa, xs = api.lines_to_array(l1, l2)
    assert st == 0, last_error()
    assert xa[0] == 25544 and xa[5] == 0 and xa[3] == 0.0


def test_blank_designator_keeps_nine_characters(api):
    st, xa, xs = api.lines_to_array(with_field(ISS1, 10, 17, " " * 8), ISS2)
    assert xs == "U" + " " * 8


# ---- comma-separated line -------------------------------------------------------------------


def to_csv(api, rec):
    out = buf()
    api.tle2csv(ctypes.byref(rec), out)
    return text(out)


def from_csv(api, line):
    rec = Tlerecord()
    st = api.csv2tle(buf(line), ctypes.byref(rec))
    return st, rec


def rec_tuple(rec):
    """Every field; reals by their bits (float.hex tells -0.0 from 0.0)."""
    out = []
    for name, _ in rec._fields_:
        v = getattr(rec, name)
        out.append(bytes(v) if isinstance(v, ctypes.Array) else v.hex() if isinstance(v, float) else v)
    return tuple(out)


@pytest.mark.parametrize("l1,l2", VER_SETS[:8], ids=[s[0][2:7] for s in VER_SETS[:8]])
def test_csv_round_trip_of_stored_sets(api, l1, l2):
    key = api.AddLines(buf(l1), buf(l2))
    rec = find_rec(api, key)
    line = to_csv(api, rec)
    assert line.count(",") == 18 and line.strip() == line.rstrip()
    st, back = from_csv(api, line)
    assert st == 0
    assert rec_tuple(back) == rec_tuple(rec)
    assert to_csv(api, back) == line


finite = st.floats(allow_nan=False, allow_infinity=False)


EXTREMES = [0.0, -0.0, 5e-324, -2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 1 / 3]


@pytest.mark.parametrize("value", EXTREMES)
def test_csv_keeps_extreme_values(api, value):
    rec = Tlerecord(satnum=5, secclass=b"U", satname=b"        ", epochyr=2000, epochdays=1.5, ndot=value,
                    bstar=value, eccen=value, bterm=value, agomgp=value)
    st, back = from_csv(api, to_csv(api, rec))
    assert st == 0, last_error()
    assert rec_tuple(back) == rec_tuple(rec)


@settings(max_examples=300, deadline=None)
@given(vals=st.lists(finite, min_size=12, max_size=12),
       ints=st.lists(st.integers(-2**31, 2**31 - 1), min_size=4, max_size=4),
       satnum=st.integers(0, 2**31 - 1), etype=st.sampled_from([0, 2, 3, 4, 6]),
       year=st.integers(-25000, 29000), day=st.floats(0.0, 367.0, exclude_max=True))
def test_csv_keeps_every_bit(api, vals, ints, satnum, etype, year, day):
    rec = Tlerecord(satnum=satnum, secclass=b"S", satname=b"12345ABC", epochyr=year, epochdays=day,
                    ndot=vals[1], ndotdot=vals[2], agomgp=vals[3], bstar=vals[4], ephtype=etype, incli=vals[5],
                    node=vals[6], eccen=vals[7], omega=vals[8], mnanom=vals[9], mnmotn=vals[10], revnum=ints[1],
                    bterm=vals[11], elsetnum=ints[2])
    line = to_csv(api, rec)
    st, back = from_csv(api, line)
    assert st == 0, last_error()
    assert rec_tuple(back) == rec_tuple(rec)


CSV_ISS = "25544,U,98067A,{year},{day},0,0,0,-1.1606e-05,0,51.6416,247.4627,0.0006703,130.536,325.0288,15.72125391,56353,0,292"


@pytest.mark.parametrize("year,day,message", [
    ("2008", "1e11", "field 5 (epoch day)"),
    ("2008", "2e11", "field 5 (epoch day)"),
    ("2008", "-5e15", "field 5 (epoch day)"),
    ("2008", "367", "field 5 (epoch day)"),
    ("2008", "-2.2250738585072014e-308", "field 5 (epoch day)"),
    ("29400", "1", "field 4 (epoch year)"),
    ("-25500", "1", "field 4 (epoch year)"),
    ("2147483647", "1", "field 4 (epoch year)"),
])
def test_csv_epoch_the_store_cannot_hold_is_refused(api, year, day, message):
    st, _ = from_csv(api, CSV_ISS.format(year=year, day=day))
    assert st == 2 and last_error().startswith("csvline2tle: ") and message in last_error()


@pytest.mark.parametrize("year,day", [("2008", "0"), ("2008", "366.99999999"), ("29000", "1"), ("-25000", "1")])
def test_csv_epochs_at_the_edges_are_kept(api, year, day):
    st, rec = from_csv(api, CSV_ISS.format(year=year, day=day))
    assert st == 0, last_error()
    assert (rec.epochyr, rec.epochdays) == (int(year), float(day))


@pytest.mark.parametrize("line,message", [
    ("25544,U,98067A,2008", "19 fields"),
    ("25544,U,98067A,2008,264.5,x,0,0,0,0,51.6,247.4,0.0006,130.5,325.0,15.7,56353,0,292", "field 6"),
    ("25544,U,98067A,2008,264.5,0,0,0,0,0,51.6,247.4,nan,130.5,325.0,15.7,56353,0,292", "field 13 (eccentricity)"),
    ("25544,U,TOOLONGNAME,2008,264.5,0,0,0,0,0,51.6,247.4,0.1,130.5,325.0,15.7,56353,0,292", "designator"),
    ("25544,U,98067A,2008,264.5,0,0,0,0,0.5,51.6,247.4,0.1,130.5,325.0,15.7,56353,0,292", "ephemeris type"),
])
def test_malformed_csv_is_refused(api, line, message):
    st, _ = from_csv(api, line)
    assert st == 2
    assert last_error().startswith("csvline2tle: ") and message in last_error()


def test_tle2lines_blank_on_failure(api):
    rec = Tlerecord(satnum=400000, secclass=b"U", satname=b" " * 8, epochyr=2020, epochdays=1.0)
    a, b = buf(), buf()
    api.tle2lines(ctypes.byref(rec), a, b)
    assert text(a) == " " * 512 and text(b) == " " * 512
    rec.satnum = 5
    api.tle2lines(ctypes.byref(rec), a, b)
    assert text(a).startswith("1 00005U") and len(text(a).rstrip()) == 69
    # a zero-padded designator reads as blanks
    rec = Tlerecord(satnum=5, secclass=b"U", satname=b"58002B", epochyr=2000, epochdays=179.78495062)
    api.tle2lines(ctypes.byref(rec), a, b)
    assert text(a)[:32] == "1 00005U 58002B   00179.78495062"
    assert to_csv(api, rec).startswith("5,U,58002B,2000,")


# ---- the store --------------------------------------------------------------------------------


def test_unknown_key_is_marked(api):
    assert find_rec(api, 12345).satnum == -123
    assert api.data(12345)[0] == 2 and "12345" in last_error()
    assert api.lines(12345)[0] == 2
    assert api.Remove(12345) == 2


def test_array_store_round_trip(api):
    st, xa, xs = api.lines_to_array(ISS1, ISS2)
    key = api.AddArray(darr(xa), buf(xs))
    assert key > 0
    st, xa2, xs2 = api.data(key)
    assert st == 0 and xa2 == xa and xs2 == xs
    assert api.lines(key)[1:] == (ISS1, ISS2)


@pytest.mark.parametrize("slot,value,message", [
    (1, float("inf"), "xa_tle[1]"), (0, -5.0, "satellite number"), (22, float("nan"), "xa_tle[22]"),
    # values no line can carry: stored, the set could not be written back
    (22, 1.0, "line 2, eccentricity does not fit its columns (1.0000000)"),
    (20, 1e6, "line 2, inclination does not fit its columns (1000000.0000)"),
    (21, 1e6, "line 2, right ascension of the node does not fit its columns"),
    (25, 100.0, "line 2, mean motion does not fit its columns (100.00000000)"),
    (2, 1e6, "line 1, first derivative of mean motion does not fit its columns"),
    (4, 1e30, "line 1, B* does not fit its columns"), (3, -2e9, "line 1, second derivative"),
    (30, 1e6, "line 1, element set number does not fit its columns (1000000)"),
    (0, 340000.0, "line 1, satellite number does not fit its columns (340000)"),
    (26, -1.0, "line 2, revolution number is negative"), (5, 10.0, "line 1, ephemeris type"),
])
def test_bad_arrays_are_refused(api, slot, value, message):
    xa = api.lines_to_array(ISS1, ISS2)[1]
    xa[slot] = value
    assert api.AddArray(darr(xa), buf("U")) == 0
    assert last_error().startswith("TleAddSatFrArray: ") and message in last_error()
    assert api.Count() == 0


def test_arrays_at_the_edges_of_the_columns_are_stored_and_written(api):
    # In range, with more digits than the columns hold: stored as given,
    # rounded on writing; the epoch is not bound to the two-digit year here.
    xa = api.lines_to_array(ISS1, ISS2)[1]
    edges = {0: 339999.0, 22: 0.99999994, 25: 99.999999994, 20: -99.99994, 30: 9999.0, 2: -0.999999994,
             4: 9.99994e8, 26: 2147483647.0}
    for slot, value in edges.items():
        xa[slot] = value
    key = api.AddArray(darr(xa), buf("U"))
    assert key > 0, last_error()
    assert api.data(key)[1] == xa
    st, l1, l2 = api.lines(key)
    assert st == 0, last_error()
    assert (l1[2:7], l2[26:33], l2[52:63], l2[8:16], l1[64:68], l1[33:43], l1[53:61]) == (
        "Z9999", "9999999", "99.99999999", "-99.9999", "9999", "-.99999999", " 99999+9")


ZERO_SLOTS = [2, 3, 4, 20, 21, 22, 23, 24, 26, 30, 32, 38]


@pytest.mark.parametrize("etype,slot", [(t, k) for t in (0.0, 2.0, 4.0) for k in ZERO_SLOTS] + [(0.0, 5)])
def test_negative_zero_is_zero_in_every_field(api, etype, slot):
    # numpy gives -0.0: an eccentricity of -0.0 was refused ("does not fit its
    # columns (-0.0000000)"). Every field writes -0.0 as it writes 0.0.
    xa = api.lines_to_array(ISS1, ISS2)[1]
    xa[5] = etype
    for k in ZERO_SLOTS:
        xa[k] = 0.0
    plus = api.array_to_lines(xa)
    assert plus[0] == 0, last_error()
    xa[slot] = -0.0
    assert api.array_to_lines(xa) == plus
    key = api.AddArray(darr(xa), buf("U"))
    assert key > 0, last_error()
    assert api.lines(key)[1][:68] == plus[1] and api.lines(key)[2][:68] == plus[2]


@pytest.mark.parametrize("xs,message", [("U98067\xe9  ", "xs_tle character 6"), ("\x01", "xs_tle character 0")])
def test_a_text_part_the_lines_cannot_carry_is_refused(api, xs, message):
    # The lines writer refuses it as the store does, instead of writing blanks.
    xa = api.lines_to_array(ISS1, ISS2)[1]
    assert api.AddArray(darr(xa), buf(xs)) == 0 and message in last_error()
    assert api.array_to_lines(xa, xs) == (2, "", "")
    assert last_error() == f"TleGPArrayToLines: {message} is not printable ASCII."


@pytest.mark.parametrize("mode", [0, 1])
def test_keys_by_mode_and_orders(api, mode):
    api.SetAllKeyMode(mode)
    added = []
    for sat in (30000, 10000, 20000):
        l1 = with_field(ISS1, 3, 7, f"{sat:05d}")
        l2 = with_field(ISS2, 3, 7, f"{sat:05d}")
        added.append(api.AddLines(buf(l1), buf(l2)))
    assert all(k > 0 for k in added) and len(set(added)) == 3
    if mode == 0:
        assert added == sorted(added)  # plain counted integers
    assert api.keys(2) == added
    assert api.keys(0) == sorted(added)
    assert api.keys(1) == sorted(added, reverse=True)
    assert sorted(api.keys(9)) == sorted(added)
    api.Remove(added[1])
    assert api.keys(2) == [added[0], added[2]]
    k = iarr(2, c_i64)
    assert api.Loaded(5, k) == 2
    assert list(k) == [0, 0] and "TleGetLoaded: Invalid order 5" in last_error()
    assert api.Loaded(2, k) == 0 and list(k) == api.keys(2)


@pytest.mark.parametrize("mode", [0, 1])
def test_loaded_keys_fit_the_count_this_thread_read(api, mode):
    """The count a thread read is the size of its key array: sets another
    thread adds meanwhile are not written past it, sets it removes leave
    zeros; once the thread changes the store itself, the count at the call
    holds again."""
    api.SetAllKeyMode(mode)
    sets = [(with_field(ISS1, 3, 7, f"{n:05d}"), with_field(ISS2, 3, 7, f"{n:05d}")) for n in (101, 102, 103)]
    first = api.AddLines(buf(sets[0][0]), buf(sets[0][1]))
    assert api.Count() == 1

    def elsewhere(action):
        t = threading.Thread(target=action)
        t.start()
        t.join()

    added = []
    elsewhere(lambda: added.append(api.AddLines(buf(sets[1][0]), buf(sets[1][1]))))
    k = iarr(3, c_i64)
    for i in range(3):
        k[i] = -7
    api.Loaded(2, k)
    assert list(k) == [first, -7, -7]  # one key: the count read
    assert api.Count() == 2
    elsewhere(lambda: api.Remove(added[0]))
    api.Loaded(2, k)
    assert list(k) == [first, 0, -7]  # two entries, the second no longer stored
    api.AddLines(buf(sets[2][0]), buf(sets[2][1]))  # this thread's own change
    api.Loaded(2, k)
    assert k[0] == first and k[1] > 0 and k[2] == -7


@pytest.mark.parametrize("mode", [0, 1])
def test_duplicates(api, mode):
    api.SetAllKeyMode(mode)
    first = api.AddLines(buf(ISS1), buf(ISS2))
    assert api.AddLines(buf(ISS1), buf(ISS2)) == 0
    assert "Duplicate" in last_error() and str(first) in last_error()
    api.SetDupKeyMode(1)
    assert api.AddLines(buf(ISS1), buf(ISS2)) == first
    xa, xs = api.lines_to_array(ISS1, ISS2)[1:]
    assert api.AddArray(darr(xa), buf(xs)) == first  # same set through the array
    other = with_field(ISS1, 63, 63, "2")
    assert api.AddLines(buf(other), buf(ISS2)) not in (0, first)  # another type is another set
    assert api.Count() == 2


def test_address_key_block(api):
    key = api.AddLines(buf(ISS1), buf(ISS2))
    block = api.keytocptr(key).contents
    assert block.self == key == api.satkeytoaddr(key)
    assert block.kind == 1 and block.storeslot and not block.satslot
    # the store's slot points at its record
    rec = ctypes.cast(block.storeslot, REC_P).contents
    assert rec.satnum == 25544
    assert api.Remove(key) == 0
    assert api.satkeytoaddr(key) == 0  # freed and unregistered
    assert api.keytocptr(key).contents.self == 0


def test_store_removal_leaves_block_to_the_propagator(api):
    libc = ctypes.CDLL(None)
    libc.free.argtypes = [ctypes.c_void_p]
    keys = [api.AddLines(buf(ISS1), buf(ISS2)),
            api.AddLines(buf(with_field(ISS1, 63, 63, "2")), buf(ISS2))]
    sentinel = ctypes.c_int(7)
    for k in keys:
        api.keytocptr(k).contents.satslot = ctypes.addressof(sentinel)
    assert api.Remove(keys[0]) == 0
    api.RemoveAll()
    for k in keys:
        block = api.keytocptr(k).contents
        assert api.satkeytoaddr(k) == k and block.self == k  # alive for the propagator
        assert not block.storeslot
        assert find_rec(api, k).satnum == -123
        # the propagator's removal: empty its slot, then free the block
        block.satslot = None
        api.dmaunregister(ctypes.cast(k, ctypes.POINTER(DmaElsetObject)))
        libc.free(ctypes.c_void_p(k))
        assert api.satkeytoaddr(k) == 0


def test_records_looked_up_from_threads(api):
    keys = []
    for sat in range(1, 201):
        l1 = with_field(ISS1, 3, 7, f"{sat:05d}")
        l2 = with_field(ISS2, 3, 7, f"{sat:05d}")
        keys.append(api.AddLines(buf(l1), buf(l2)))
    errors = []

    def reader():
        for _ in range(20):
            for k, sat in zip(keys, range(1, 201)):
                r = find_rec(api, k)
                if r.satnum not in (sat, -123):
                    errors.append((k, r.satnum))

    def writer():
        for i in range(300):
            l1 = with_field(ISS1, 3, 7, f"{1000 + i:05d}")
            l2 = with_field(ISS2, 3, 7, f"{1000 + i:05d}")
            k = api.AddLines(buf(l1), buf(l2))
            api.Remove(k)

    threads = [threading.Thread(target=reader) for _ in range(4)] + [threading.Thread(target=writer)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert api.Count() == 200


# ---- files and input cards ---------------------------------------------------------------------

SET_B = (with_field(ISS1, 3, 7, "25545"), with_field(ISS2, 3, 7, "25545"))


def test_load_three_line_crlf_file(api, tmp_path):
    f = tmp_path / "sats.tle"
    f.write_bytes(("ISS (ZARYA)\r\n" + ISS1 + "\r\n" + ISS2 + "\r\n\r\n" + "\r\n".join(SET_B)).encode())
    assert api.LoadFile(buf(str(f))) == 2
    assert [api.lines(k)[1][:68] for k in api.keys(2)] == [ISS1[:68], SET_B[0][:68]]


@pytest.mark.parametrize("end", ["\r", "\n\r", "\r\r\n"], ids=["CR", "LF-CR", "CR-CR-LF"])
def test_load_file_with_cr_line_ends(api, tmp_path, end):
    # Files written with CR line ends (and mixed ones) read as lines.
    f = tmp_path / "cr.tle"
    f.write_bytes(end.join(["ISS (ZARYA)", ISS1, ISS2, "", *SET_B, ""]).encode())
    assert api.LoadFile(buf(str(f))) == 2, last_error()
    assert [api.lines(k)[1][:68] for k in api.keys(2)] == [ISS1[:68], SET_B[0][:68]]


def test_lines_are_counted_once_across_crlf_at_a_block_end(api, tmp_path):
    # The file is read 65536 bytes at a time: a CR LF split between two reads
    # is one line end (the message names the lines of the bad set).
    head = "#" * (65535 - len(ISS1 + "\r\n" + ISS2 + "\r\n")) + "\r\n"
    bad = with_field(SET_B[1], 27, 33, "12x4567")
    f = tmp_path / "crlf.tle"
    f.write_bytes((ISS1 + "\r\n" + ISS2 + "\r\n" + head + SET_B[0] + "\r\n" + bad + "\r\n").encode())
    assert f.read_bytes()[65535:65537] == b"\r\n"
    assert api.LoadFile(buf(str(f))) < 0
    assert '"' + str(f) + '" lines 4 and 5: line 2, eccentricity' in last_error()


@pytest.mark.parametrize("name", ["2 MASS", "1 HAUSER", "2", "1 ", "1 " + "X" * 60, "2 25544 (a name)"])
def test_name_lines_that_begin_as_set_lines_do(api, tmp_path, name):
    # A line of a set has the whole shape of one (its number, a blank and 68
    # columns): a shorter line is a name, whatever it begins with.
    f = tmp_path / "named.tle"
    f.write_text("\n".join([name, ISS1, ISS2, name, *SET_B, name]) + "\n")
    assert api.LoadFile(buf(str(f))) == 2, last_error()


@pytest.mark.parametrize("content,message", [
    (ISS1[:60] + "\n" + ISS2 + "\n", "lines 1 and 2: line 1 is too short (60 characters"),
    ("name\n" + ISS1 + "\n" + ISS2[:60] + "\n", "lines 2 and 3: line 2 is too short (60 characters"),
    (ISS1 + "\n2 MASS\n" + ISS2 + "\n", "lines 1 and 2: line 2 is too short"),
    ("1 HAUSER\n" + ISS2 + "\n", "lines 1 and 2: line 1 is too short"),
])
def test_short_set_lines_next_to_their_partner_are_refused(api, tmp_path, content, message):
    f = tmp_path / "short.tle"
    f.write_text(content)
    assert api.LoadFile(buf(str(f))) < 0
    assert message in last_error() and api.Count() == 0


@pytest.mark.parametrize("content,message", [
    # Cut short with nothing to pair it with, a set line once read as a name
    # and the file loaded the sets around it without a word.
    (ISS1 + "\n" + ISS2 + "\n" + ISS1[:64] + "\n",
     "line 3: line 1 of an element set is too short (64 characters, at least 68 needed) and is not followed by "
     "its line 2."),
    (ISS1 + "\n" + ISS2 + "\n" + ISS2[:60] + "\n",
     "line 3: line 2 of an element set is too short (60 characters, at least 68 needed) and has no line 1 before "
     "it."),
    (ISS1[:32] + "\n" + "\n".join(SET_B) + "\n",
     "line 1: line 1 of an element set is too short (32 characters, at least 68 needed) and is not followed by "
     "its line 2."),
    ("name\n" + ISS2[:16] + "\n" + "\n".join(SET_B) + "\n",
     "line 2: line 2 of an element set is too short (16 characters, at least 68 needed) and has no line 1 before "
     "it."),
    (ISS1 + "\n" + ISS2 + "\n" + with_field(ISS1, 8, 8, " ")[:50] + "\r\n",
     "line 3: line 1 of an element set is too short (50 characters"),
])
def test_a_cut_set_line_is_refused_naming_its_line(api, tmp_path, content, message):
    f = tmp_path / "cut.tle"
    f.write_text(content)
    assert api.LoadFile(buf(str(f))) < 0
    assert last_error() == f'TleLoadFile: "{f}" ' + message if message.endswith(".") else message in last_error()
    assert api.Count() == 0


@pytest.mark.parametrize("name", ["1 25544U 98067A   08", "1 25544U 98067A   xx264.51782528 a name",
                                  "2 25544  51.64X6 a name", "1 A 98067A   08264.51782528 bis",
                                  "2 25544 ", "1 HAUSER 98067A   08264.51782528"])
def test_names_that_begin_with_some_set_fields_stay_names(api, tmp_path, name):
    f = tmp_path / "named.tle"
    f.write_text("\n".join([ISS1, ISS2, name, *SET_B, name]) + "\n")
    assert api.LoadFile(buf(str(f))) == 2, last_error()


def bad_set(k, what):
    """A set of satellite 30000 + k whose field `what` does not read, and its reason."""
    l1, l2 = (with_field(line, 3, 7, f"{30000 + k:05d}") for line in (ISS1, ISS2))
    if what == "eccentricity":
        return [l1, with_field(l2, 27, 33, "12x4567")], 'line 2, eccentricity (columns 27-33) "12x4567" is not digits'
    return [with_field(l1, 19, 32, "08400.00000000"), l2], \
        'line 1, epoch (columns 19-32) "08400.00000000" has a day of year beyond 366'


def refusal_parts(api):
    """The whole refusal of the last load, piece by piece, and its length."""
    length = api.LoadRefusal(0, None)
    pieces = []
    for part in range(length // 512 + 2):
        out = buf()
        assert api.LoadRefusal(part, out) == length
        pieces.append(text(out))
    assert pieces[-1] == "" and all(len(p) == 512 for p in pieces[:-2])
    return "".join(pieces), length


def test_every_bad_set_of_a_file_is_named(api, tmp_path):
    # A file with several unreadable sets once named the first only: mended,
    # it was refused for the next.
    (a, why_a), (b, why_b) = bad_set(1, "eccentricity"), bad_set(2, "epoch")
    f = tmp_path / "bad.tle"
    f.write_text("\n".join([ISS1, ISS2, "name", *a, *SET_B, *b, ISS2[:60], ISS1]) + "\n")
    assert api.LoadFile(buf(str(f))) < 0
    expected = (f'TleLoadFile: "{f}" 4 bad element sets: lines 4 and 5: {why_a}; lines 8 and 9: {why_b}; '
                "line 10: line 2 of an element set is too short (60 characters, at least 68 needed) and has no line 1 "
                "before it; line 11: line 1 of an element set is not followed by its line 2.")
    assert len(expected) <= 512 and last_error() == expected
    assert refusal_parts(api) == (expected, len(expected))
    assert api.Count() == 0
    # a load that stores its sets leaves no refusal behind
    f.write_text(ISS1 + "\n" + ISS2 + "\n")
    assert api.LoadFile(buf(str(f))) == 1 and api.LoadRefusal(0, None) == 0


def fourteen_bad_sets():
    """Lines of fourteen bad sets among good ones, and the reason for each."""
    lines, reasons = [], []
    for k in range(14):
        pair, why = bad_set(k, "eccentricity" if k % 3 else "epoch")
        lines += [*pair, with_field(ISS1, 3, 7, f"{40000 + k:05d}"), with_field(ISS2, 3, 7, f"{40000 + k:05d}")]
        reasons.append(f"lines {4 * k + 1} and {4 * k + 2}: {why}")
    return lines, reasons


def test_the_first_ten_bad_sets_are_named_beyond_the_last_error_text(api, tmp_path):
    # Fourteen bad sets, among good ones, in a file of a long name: the
    # refusal names the first ten (well beyond 512 characters); the last-error
    # text holds as many whole reasons as fit.
    f = tmp_path / ("f" * 120 + ".tle")
    lines, reasons = fourteen_bad_sets()
    f.write_text("\n".join(lines) + "\n")
    assert api.LoadFile(buf(str(f))) < 0
    head = f'TleLoadFile: "{f}" 14 bad element sets, the first 10: '
    whole, length = refusal_parts(api)
    assert whole == head + "; ".join(reasons[:10]) + "." and length == len(whole.encode()) > 1024
    err = last_error()
    assert len(err) <= 512 and err.startswith(head + reasons[0] + "; ") and err.endswith("; ...")
    assert err[len(head):-len("; ...")] in "; ".join(reasons)
    assert api.Count() == 0


def test_the_card_reader_hands_its_whole_refusal_through(api, tmp_path):
    # Sgp4LoadFileAll's set reader refuses a file as TleLoadFile does: as many whole reasons as
    # fit in the last-error text, the first ten through TleGetLoadRefusal.
    f = tmp_path / "cards.inp"
    lines, reasons = fourteen_bad_sets()
    f.write_text("\n".join(lines) + "\n")
    assert native.pelorin.Sgp4LoadFileAll(buf(str(f))) == 2
    whole, length = refusal_parts(api)
    head = re.match(r"readtlesfrfileunit: unit \d+ 14 bad element sets, the first 10: ", whole)
    assert head, whole
    assert whole == head.group(0) + "; ".join(reasons[:10]) + "." and length == len(whole.encode()) > 512
    err = last_error()
    assert len(err) <= 512 and err.startswith(head.group(0) + reasons[0] + "; ") and err.endswith("; ...")
    assert err[len(head.group(0)):-len("; ...")] in "; ".join(reasons)
    assert api.Count() == 0


# Loads after a refused one, each failing before it reads any set or storing its sets: none
# leaves the earlier refusal for TleGetLoadRefusal (once a Sgp4LoadFileAll whose key card or
# time-constants card was bad did).
LOADS_AFTER_A_REFUSAL = [
    ("cards-bad-key-mode", "Sgp4LoadFileAll", b"DUPKEY_MODE = MAYBE\n", 2),
    ("cards-NUL", "Sgp4LoadFileAll", b"* cards\0\n", 2),
    ("cards-bad-time-constants", "Sgp4LoadFileAll", b"TCON_BEGIN\nnot a row\nTCON_END\n", 2),
    ("cards-missing-file", "Sgp4LoadFileAll", None, "nonzero"),
    ("cards-good", "Sgp4LoadFileAll", (ISS1 + "\n" + ISS2 + "\n").encode(), 0),
    ("file-missing", "TleLoadFile", None, -1),
    ("file-NUL", "TleLoadFile", b"name\0\n", -1),
    ("file-good", "TleLoadFile", (ISS1 + "\n" + ISS2 + "\n").encode(), 1),
]


@pytest.mark.parametrize("name,loader,content,status", LOADS_AFTER_A_REFUSAL, ids=[c[0] for c in LOADS_AFTER_A_REFUSAL])
def test_every_load_clears_the_refusal_before_it(api, tmp_path, name, loader, content, status):
    bad = tmp_path / "bad.tle"
    bad.write_text("\n".join(bad_set(1, "epoch")[0]) + "\n")
    assert api.LoadFile(buf(str(bad))) < 0 and api.LoadRefusal(0, None) > 0
    f = tmp_path / "next.inp"
    if content is not None:
        f.write_bytes(content)
    load = native.pelorin.Sgp4LoadFileAll if loader == "Sgp4LoadFileAll" else api.LoadFile
    got = load(buf(str(f)))
    assert got != 0 if status == "nonzero" else got == status, last_error()
    assert api.LoadRefusal(0, None) == 0
    out = buf("stale")
    assert api.LoadRefusal(0, out) == 0 and text(out) == ""


def test_a_refusal_belongs_to_the_thread_that_loaded(api, tmp_path):
    f = tmp_path / "bad.tle"
    f.write_text("\n".join(bad_set(1, "epoch")[0] + bad_set(2, "epoch")[0]) + "\n")
    assert api.LoadFile(buf(str(f))) < 0 and api.LoadRefusal(0, None) > 0
    seen = []
    worker = threading.Thread(target=lambda: seen.append(api.LoadRefusal(0, None)))
    worker.start()
    worker.join()
    assert seen == [0] and api.LoadRefusal(0, None) > 0


def test_load_file_with_byte_order_mark(api, tmp_path):
    f = tmp_path / "bom.tle"
    f.write_bytes(b"\xef\xbb\xbf" + (ISS1 + "\n" + ISS2 + "\n").encode())
    assert api.LoadFile(buf(str(f))) == 1


@pytest.mark.parametrize("content,message", [
    (ISS1 + "\n" + SET_B[0] + "\n", "line 1: line 1 of an element set is not followed by its line 2"),
    ("name\n" + ISS2 + "\n", "line 2: line 2 of an element set without its line 1"),
    (ISS1 + "\n" + ISS2 + "\nname\n" + SET_B[0] + "\n" + with_field(SET_B[1], 27, 33, "12x4567") + "\n",
     "lines 4 and 5: line 2, eccentricity"),
])
def test_bad_file_is_refused_whole(api, tmp_path, content, message):
    f = tmp_path / "bad.tle"
    f.write_text(content)
    assert api.LoadFile(buf(str(f))) < 0
    assert last_error().startswith("TleLoadFile: ") and message in last_error()
    assert api.Count() == 0


def test_file_without_sets(api, tmp_path):
    f = tmp_path / "empty.tle"
    f.write_text("# nothing here\n\n")
    assert api.LoadFile(buf(str(f))) == 0
    assert "no element sets found" in last_info()


def test_missing_file(api, tmp_path):
    assert api.LoadFile(buf(str(tmp_path / "none.tle"))) < 0
    assert "none.tle" in last_error()


def test_input_card_file(api, tmp_path):
    rec = find_rec(api, api.AddLines(buf(*SET_B[:1]), buf(SET_B[1])))
    csv = to_csv(api, rec).strip()
    api.RemoveAll()
    f = tmp_path / "cards.inp"
    f.write_text("JPL_FILE = somewhere.405\n" + ISS1 + "\n" + ISS2 + "\n" + "# a comment, with commas\n" + csv + "\n")
    unit = 57
    assert api.fileopen(unit, str(f).encode(), 1, 1) == 0
    try:
        assert api.readcards(ctypes.byref(c_int(unit))) == 0, last_error()
        assert api.Count() == 2
        assert api.readcards(ctypes.byref(c_int(unit))) == 0  # rewinds; same sets again are not stored twice
        assert api.Count() == 2
    finally:
        api.fileclose(unit)
    assert [api.lines(k)[1][:68] for k in api.keys(2)] == [ISS1[:68], SET_B[0][:68]]


def test_input_card_file_with_bad_set(api, tmp_path):
    f = tmp_path / "cards.inp"
    f.write_text("X = 1\n" + ISS1 + "\n" + with_field(ISS2, 9, 16, "  5x.000") + "\n")
    unit = 58
    assert api.fileopen(unit, str(f).encode(), 1, 1) == 0
    try:
        assert api.readcards(ctypes.byref(c_int(unit))) == 2
    finally:
        api.fileclose(unit)
    assert last_error().startswith("readtlesfrfileunit: ") and "inclination" in last_error()
    assert api.Count() == 0


def test_input_card_unit_not_open(api):
    assert api.readcards(ctypes.byref(c_int(59))) == 2
    assert "Unit 59 is not open" in last_error()


@pytest.fixture
def propagator():
    try:
        init = native.pelorin.Sgp4InitSat
        remove = native.pelorin.Sgp4RemoveSat
    except (OSError, AttributeError) as exc:
        pytest.skip(f"libpelorin is not built yet ({exc})")
    return init, remove


@pytest.mark.parametrize("store_first", [True, False], ids=["store-first", "propagator-first"])
def test_block_life_across_store_and_propagator(api, propagator, store_first):
    init, remove_sat = propagator
    key = api.AddLines(buf(ISS1), buf(ISS2))
    status = init(key)
    if status != 0 and "not available" in last_error():
        pytest.skip(f"libpelorin is a placeholder ({last_error()})")
    assert status == 0, last_error()
    assert api.keytocptr(key).contents.satslot
    if store_first:
        assert api.Remove(key) == 0
        assert api.satkeytoaddr(key) == key  # the satellite still holds the block
        assert find_rec(api, key).satnum == -123
        assert remove_sat(key) == 0, last_error()
    else:
        assert remove_sat(key) == 0, last_error()
        assert api.satkeytoaddr(key) == key  # the store still holds the block
        assert not api.keytocptr(key).contents.satslot
        assert find_rec(api, key).satnum == 25544
        assert api.Remove(key) == 0
    assert api.satkeytoaddr(key) == 0


def test_null_outputs_do_not_crash(api):
    assert api.LinesToArray(buf(ISS1), buf(ISS2), None, None) == 0
    assert api.ArrayToLines(None, buf("U"), buf(), buf()) == 2 and "no element-set array" in last_error()
    xa, xs = api.lines_to_array(ISS1, ISS2)[1:]
    assert api.ArrayToLines(darr(xa), buf(xs), None, None) == 0
    key = api.AddLines(buf(ISS1), buf(ISS2))
    assert api.DataToArray(key, None, None) == 2
    assert api.GetLines(key, None, None) == 0
    assert api.Loaded(0, None) == 2
    assert "no key array" in last_error()
    api.CheckSums(buf(ISS1), buf(ISS2), None, None, None)


@settings(max_examples=400, deadline=None)
@given(edits=st.lists(st.tuples(st.integers(0, 1), st.integers(0, 70),
                                st.sampled_from(list(" 0123456789.+-eEAIZx\xa0\x00\t,"))), min_size=1, max_size=4))
@example(edits=[(1, 43, '.'), (1, 46, '0')])  # mean anomaly ".2500288" once came back as 0.2500
def test_mutated_lines_parse_or_refuse(api, edits):
    lines = [list(ISS1), list(ISS2)]
    for which, pos, ch in edits:
        line = lines[which]
        if pos < len(line):
            line[pos] = ch
    l1, l2 = ("".join(x) for x in lines)
    st_, xa, xs = api.lines_to_array(l1, l2)
    if st_ != 0:
        assert st_ == 2 and last_error().startswith("TleLinesToArray: ")
        return
    # what was accepted writes out and reads back the same
    st2, o1, o2 = api.array_to_lines(xa, xs)
    assert st2 == 0, last_error()
    st3, xa3, xs3 = api.lines_to_array(o1, o2)
    assert st3 == 0 and xs3 == xs
    assert xa3 == xa
