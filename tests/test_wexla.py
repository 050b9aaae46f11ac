"""libwexla, the observation store: B3 cards read and written column by
column, the store's keys and files, and its refusals."""
import ctypes
import math
import pathlib
import threading
import warnings

import erfa
import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

from nativelib import buf, darr, declare, last_error, last_info, load, text
from store_helpers import check_forced_count, loaded_keys

DATA = pathlib.Path(__file__).resolve().parent / "data"
D = ctypes.c_double
I = ctypes.c_int
PD = ctypes.POINTER(ctypes.c_double)
PI = ctypes.POINTER(ctypes.c_int)
DS50_JD = 2433281.5  # Julian date of 1950 January 0.0


@pytest.fixture(scope="module")
def wexla():
    lib = load("wexla")
    declare(lib, "ObsGetInfo", None, ctypes.c_char_p)
    declare(lib, "ObsLoadFile", I, ctypes.c_char_p)
    declare(lib, "ObsB3Parse", I, ctypes.c_char_p, ctypes.c_char_p, PI, PI, PD, PD, PD, PD, PD, PD, PD, PD,
            ctypes.c_char_p, PI, PI, PI, PI, PD)
    declare(lib, "ObsGetAllFields", I, ctypes.c_int64, ctypes.c_char_p, PI, PI, PD, PD, PD, PD, PD, PD, PD, PD,
            ctypes.c_char_p, PI, PI, PI, PI, PD, PD, PD)
    declare(lib, "ObsFieldsToB3Card", I, ctypes.c_char, I, I, D, D, D, D, D, D, D, D, ctypes.c_char, I, I, I, I,
            PD, ctypes.c_char_p)
    declare(lib, "ObsTypeCToI", I, ctypes.c_char)
    declare(lib, "ObsTypeIToC", ctypes.c_char, I)
    declare(lib, "ObsGetCount", I)
    declare(lib, "ObsGetLoaded", I, I, ctypes.POINTER(ctypes.c_int64))
    declare(lib, "ObsRemove", I, ctypes.c_int64)
    declare(lib, "ObsRemoveAll", I)
    declare(lib, "WexlaTestHookForceCount", None, I, I)
    return lib


@pytest.fixture
def store(wexla):
    wexla.ObsRemoveAll()
    yield wexla
    wexla.WexlaTestHookForceCount(0, 0)
    wexla.ObsRemoveAll()


# ---- helpers ---------------------------------------------------------------

FIELDS = ("cls", "sat", "sen", "time", "a1", "a2", "rng", "rr", "elr", "azr", "racc", "type", "trk", "ast",
          "site", "spadoc", "pos")


def card_of(**cols):
    """An 80-column card from {first column: text} pieces, e.g. c1="U"."""
    line = [" "] * 80
    for key, piece in cols.items():
        col = int(key[1:])
        for i, ch in enumerate(piece):
            line[col - 1 + i] = ch
    return "".join(line)


def header(typ, sat="25544", sen="211", time="25123123456789", cls="U", trk="3", ast="4", **more):
    return card_of(c1=cls, c2=sat, c7=sen, c10=time, c75=str(typ), c76=trk, c77=ast, **more)


def parse(lib, card):
    cls, typ = buf(), buf()
    ints = [I() for _ in range(6)]
    dbl = [D() for _ in range(8)]
    pos = darr(3)
    raw = card.encode("latin-1") if isinstance(card, str) else card
    b = ctypes.create_string_buffer(513)
    ctypes.memmove(b, raw, min(len(raw), 512))
    st = lib.ObsB3Parse(b, cls, ctypes.byref(ints[0]), ctypes.byref(ints[1]), *[ctypes.byref(d) for d in dbl], typ,
                        *[ctypes.byref(i) for i in ints[2:]], pos)
    vals = dict(cls=text(cls), sat=ints[0].value, sen=ints[1].value, time=dbl[0].value, a1=dbl[1].value,
                a2=dbl[2].value, rng=dbl[3].value, rr=dbl[4].value, elr=dbl[5].value, azr=dbl[6].value,
                racc=dbl[7].value, type=text(typ), trk=ints[2].value, ast=ints[3].value, site=ints[4].value,
                spadoc=ints[5].value, pos=list(pos))
    return st, vals


def get_all(lib, key):
    cls, typ = buf(), buf()
    ints = [I() for _ in range(6)]
    dbl = [D() for _ in range(8)]
    pos, vel, extra = darr(3), darr(3, fill=7.0), darr(128, fill=7.0)
    st = lib.ObsGetAllFields(key, cls, ctypes.byref(ints[0]), ctypes.byref(ints[1]), *[ctypes.byref(d) for d in dbl],
                             typ, *[ctypes.byref(i) for i in ints[2:]], pos, vel, extra)
    vals = dict(cls=text(cls), sat=ints[0].value, sen=ints[1].value, time=dbl[0].value, a1=dbl[1].value,
                a2=dbl[2].value, rng=dbl[3].value, rr=dbl[4].value, elr=dbl[5].value, azr=dbl[6].value,
                racc=dbl[7].value, type=text(typ), trk=ints[2].value, ast=ints[3].value, site=ints[4].value,
                spadoc=ints[5].value, pos=list(pos))
    return st, vals, list(vel), list(extra)


def to_card(lib, v):
    out = buf()
    st = lib.ObsFieldsToB3Card(v["cls"].encode(), v["sat"], v["sen"], v["time"], v["a1"], v["a2"], v["rng"], v["rr"],
                               v["elr"], v["azr"], v["racc"], v["type"].encode(), v["trk"], v["ast"], v["site"],
                               v["spadoc"], darr(v["pos"]), out)
    return st, text(out)


def keys(lib, order):
    return loaded_keys(lib.ObsGetCount, lib.ObsGetLoaded, order)


def ds50(year, month, day, h=0, m=0, s=0.0):
    with warnings.catch_warnings():  # years past 2050 are "dubious" to ERFA's leap-second table
        warnings.simplefilter("ignore")
        d1, d2 = erfa.dtf2d("UTC", year, month, day, h, m, s)
    return (d1 - DS50_JD) + d2


def fields(**over):
    v = dict(cls="U", sat=25544, sen=211, time=27517.5, a1=0.0, a2=0.0, rng=0.0, rr=0.0, elr=0.0, azr=0.0, racc=0.0,
             type="2", trk=3, ast=4, site=0, spadoc=0, pos=[0.0, 0.0, 0.0])
    v.update(over)
    return v


def write_file(tmp_path, name, lines, newline="\n", prefix=b""):
    p = tmp_path / name
    p.write_bytes(prefix + newline.join(lines).encode("latin-1") + newline.encode())
    return p


# ---- information text and type characters -----------------------------------

def test_info_text(wexla):
    b = buf()
    wexla.ObsGetInfo(b)
    assert "9.6" in text(b) and "Wexla" in text(b)


@pytest.mark.parametrize("n", range(10))
def test_type_characters_are_the_digits(wexla, n):
    assert wexla.ObsTypeIToC(n) == str(n).encode()
    assert wexla.ObsTypeCToI(str(n).encode()) == n


@pytest.mark.parametrize("c", [b"X", b" ", b"\0", b"a", b"/", b":"])
def test_unknown_type_character_is_minus_one_without_message(wexla, c):
    before = last_error()
    assert wexla.ObsTypeCToI(c) == -1
    assert last_error() == before  # callers test characters with it: no message


@pytest.mark.parametrize("n", [-1, 10, 2**31 - 1])
def test_unknown_type_number_gives_blank(wexla, n):
    assert wexla.ObsTypeIToC(n) == b" "


# ---- reading cards -----------------------------------------------------------

# (card, expected fields the type fills); the header is always
# U 25544 211 2025 day 123 12:34:56.789, track 3, status 4.
T0 = 27517 + (12 * 3600 + 34 * 60 + 56.789) / 86400

READ_CASES = [
    ("type0", header(0, c46="-012345"), dict(rr=-1.2345)),
    ("type1", header(1, c24="451234", c31="1234567"), dict(a1=45.1234, a2=123.4567)),
    ("type2-exp", header(2, c24="051234", c31="3599999", c38="1234567", c45="1"),
     dict(a1=5.1234, a2=359.9999, rng=123456.7)),
    ("type3", header(3, c24="-12345", c31="0000001", c38="0012345", c45="0", c46="+065432"),
     dict(a1=-12.345, a2=0.0001, rng=123.45, rr=6.5432)),
    ("type4", header(4, c24="894321", c31="2700000", c38="0200000", c45="0", c46="-000001", c53="+010000", c60="-123456",
                     c67="+000501"),
     dict(a1=89.4321, a2=270.0, rng=2000.0, rr=-0.0001, elr=1.0, azr=-12.3456, racc=0.0501)),
    ("type5", header(5, c24="+45123", c31="1230305", c74="2"),
     dict(a1=45.123, a2=(12 + 30 / 60 + 30.5 / 3600) * 15, rr=2.0)),
    ("type5-range", header(5, c24="-05000", c31="0000000", c38="3578600", c45="1", c74="3"),
     dict(a1=-5.0, a2=0.0, rng=357860.0, rr=3.0)),
    ("type6", header(6, c38="9999999", c45="9"), dict(rng=99999.99e9)),
    ("type7", header(7, c24="451234", c31="1234567", c38="1234567"), dict()),
    ("type8", header(8, c24="101000", c31="0450000", c38="0100000", c45="0", c47="+01234567", c56="-00000001",
                     c65="+99999999"),
     dict(a1=10.1, a2=45.0, rng=1000.0, pos=[1234.567, -0.001, 99999.999])),
    ("type9", header(9, c24=" 00001", c31="2359599", c47="-42164000", c56="+00000000", c65="+00001000", c74="1"),
     dict(a1=0.001, a2=(23 + 59 / 60 + 59.9 / 3600) * 15, rr=1.0, pos=[-42164.0, 0.0, 1.0])),
]


@pytest.mark.parametrize("card,expect", [c[1:] for c in READ_CASES], ids=[c[0] for c in READ_CASES])
def test_card_fields_by_type(wexla, card, expect):
    st, v = parse(wexla, card)
    assert st == 0, last_error()
    assert v["cls"] == "U" and v["sat"] == 25544 and v["sen"] == 211
    assert v["type"] == card[74] and (v["trk"], v["ast"], v["site"], v["spadoc"]) == (3, 4, 0, 0)
    assert v["time"] == pytest.approx(T0, abs=1e-9)
    want = dict(a1=0.0, a2=0.0, rng=0.0, rr=0.0, elr=0.0, azr=0.0, racc=0.0, pos=[0.0, 0.0, 0.0])
    want.update(expect)
    for k, w in want.items():
        assert v[k] == pytest.approx(w, rel=1e-15, abs=1e-12), k


@pytest.mark.parametrize("yy,ddd,hms,date", [
    ("57", "001", "000000000", (1957, 1, 1, 0, 0, 0.0)),
    ("99", "365", "235959999", (1999, 12, 31, 23, 59, 59.999)),
    ("00", "060", "120000000", (2000, 2, 29, 12, 0, 0.0)),
    ("24", "366", "060708090", (2024, 12, 31, 6, 7, 8.09)),
    ("56", "365", "000000001", (2056, 12, 30, 0, 0, 0.001)),
])
def test_observation_time_against_erfa(wexla, yy, ddd, hms, date):
    st, v = parse(wexla, header(1, time=yy + ddd + hms, c24="100000", c31="1000000"))
    assert st == 0, last_error()
    assert v["time"] == pytest.approx(ds50(*date), abs=1e-9)  # well below a millisecond


@pytest.mark.parametrize("sat,num", [("00005", 5), ("  123", 123), ("99999", 99999), ("A0000", 100000),
                                     ("H9999", 179999), ("J0000", 180000), ("P1234", 231234), ("Z9999", 339999)])
def test_satellite_numbers_and_alpha5(wexla, sat, num):
    st, v = parse(wexla, header(6, sat=sat, c38="0100000"))
    assert st == 0, last_error()
    assert v["sat"] == num
    st, c = to_card(wexla, dict(v, sat=num))
    assert st == 0 and c[1:6] == sat.replace(" ", "0")


def test_line_end_and_short_card_accepted(wexla):
    c = header(1, c24="451234", c31="1234567").rstrip()
    assert len(c) == 77
    for variant in (c, c + "\r\n", c + "\n", c[:75], c + "   "):
        st, v = parse(wexla, variant)
        assert st == 0, (variant, last_error())
        assert v["a1"] == 45.1234
    st, v = parse(wexla, c[:75])
    assert (v["trk"], v["ast"]) == (0, 0)  # blank track position and status read 0


# ---- refusals -----------------------------------------------------------------

GOOD2 = header(2, c24="451234", c31="1234567", c38="1234567", c45="0")


def with_cols(card, col, piece):
    return card[:col - 1] + piece + card[col - 1 + len(piece):]


BAD_CASES = [
    ("short", header(5, c24="+10000", c31="1000000", c74="1")[:74], "74 columns"),
    ("long", GOOD2 + "X", "81 columns"),
    ("latin1", with_cols(GOOD2, 40, "\xe9"), "column 40 holds the byte 0xE9"),
    ("nbsp", with_cols(GOOD2, 2, "\xa0"), "column 2 holds the byte 0xA0"),
    ("tab", with_cols(GOOD2, 30, "\t"), "column 30 holds the byte 0x09"),
    ("type-letter", with_cols(GOOD2, 75, "X"), "observation type (column 75)"),
    ("type-blank", with_cols(GOOD2, 75, " "), "observation type (column 75)"),
    ("sat-letters", with_cols(GOOD2, 2, "2554A"), "satellite number (columns 2-6)"),
    ("sat-alpha-I", with_cols(GOOD2, 2, "I1234"), "satellite number (columns 2-6)"),
    ("sat-blank", with_cols(GOOD2, 2, "     "), "satellite number (columns 2-6) is blank"),
    ("sen-inner-blank", with_cols(GOOD2, 7, "2 1"), "sensor number (columns 7-9)"),
    ("day-0", with_cols(GOOD2, 12, "000"), "day of year (columns 12-14)"),
    ("day-366", with_cols(GOOD2, 10, "25366"), "day of year (columns 12-14)"),
    ("hour-24", with_cols(GOOD2, 15, "24"), "hour (columns 15-16)"),
    ("minute-60", with_cols(GOOD2, 17, "60"), "minute (columns 17-18)"),
    ("seconds-60", with_cols(GOOD2, 19, "60000"), "seconds (columns 19-23)"),
    ("seconds-sign", with_cols(GOOD2, 19, "-1000"), "seconds (columns 19-23)"),
    ("elevation-91", with_cols(GOOD2, 24, "910000"), "elevation (columns 24-29) is outside"),
    ("elevation-blank", with_cols(GOOD2, 24, "      "), "elevation (columns 24-29) is blank"),
    ("elevation-sign-only", with_cols(GOOD2, 24, "-     "), "elevation (columns 24-29)"),
    ("elevation-letter", with_cols(GOOD2, 24, "4512O4"), "elevation (columns 24-29) is not a number"),
    ("azimuth-360", with_cols(GOOD2, 31, "3600000"), "azimuth (columns 31-37)"),
    ("azimuth-dot", with_cols(GOOD2, 31, "123.456"), "azimuth (columns 31-37) is not a number"),
    ("range-blank", with_cols(GOOD2, 38, "       "), "range (columns 38-44) is blank"),
    ("range-exponent", with_cols(GOOD2, 45, "x"), "range exponent (column 45)"),
    ("rr-sign", header(0, c46="*012345"), "range rate (columns 46-52) does not begin with a sign"),
    ("rr-blank", header(3, c24="451234", c31="1234567", c38="1234567"), "range rate (columns 46-52) is blank"),
    ("rates-blank", header(4, c24="451234", c31="1234567", c38="1234567", c46="+000001", c53="+000001",
                           c67="+000001"), "azimuth rate (columns 60-66) is blank"),
    ("ra-hours", header(5, c24="+10000", c31="2400000"), "right ascension (columns 31-37)"),
    ("ra-blank", header(5, c24="+10000"), "right ascension (columns 31-37) is blank"),
    ("equinox-4", header(5, c24="+10000", c31="1000000", c74="4"), "equinox indicator (column 74)"),
    ("position-blank", header(8, c24="100000", c31="1000000", c47="+00000001", c65="+00000001"),
     "sensor position y (columns 56-64) is blank"),
    ("track-letter", with_cols(GOOD2, 76, "a"), "track position (column 76)"),
    ("status-letter", with_cols(GOOD2, 77, "-"), "association status (column 77)"),
]


@pytest.mark.parametrize("card,needle", [c[1:] for c in BAD_CASES], ids=[c[0] for c in BAD_CASES])
def test_bad_cards_are_refused_naming_the_field(wexla, card, needle):
    st, v = parse(wexla, card)
    assert st == 2
    msg = last_error()
    assert msg.startswith("ObsB3Parse: ") and needle in msg, msg


# ---- writing cards ---------------------------------------------------------------

@pytest.mark.parametrize("name,card", [(c[0], c[1]) for c in READ_CASES], ids=[c[0] for c in READ_CASES])
def test_card_read_and_written_again_is_unchanged(wexla, name, card):
    st, v = parse(wexla, card)
    assert st == 0
    st, back = to_card(wexla, v)
    assert st == 0, last_error()
    expect = card
    if name == "type7":  # a type carries only its own fields
        expect = header(7)
    if name == "type9":
        expect = with_cols(card, 24, "+00001")  # the signed form is written for declinations
    assert back == expect


DIGITS = "0123456789"


def digits(n):
    return st.text(DIGITS, min_size=n, max_size=n)


def signed(n):
    return st.builds(lambda s, d: s + d, st.sampled_from("+- "), digits(n))


@st.composite
def b3_cards(draw):
    """Cards of every type with random digits in the columns of its fields (some refused:
    an elevation beyond 90, a day not in the year, ...)."""
    typ = draw(st.sampled_from(DIGITS))
    angle1 = draw(st.one_of(digits(6), signed(5)))
    pieces = dict(c24=angle1, c31=draw(digits(7)), c38=draw(digits(7)), c45=draw(digits(1)),
                  c74=draw(st.sampled_from("0123 ")))
    if typ in "89":
        pieces.update(c47=draw(signed(8)), c56=draw(signed(8)), c65=draw(signed(8)))
    else:
        pieces.update(c46=draw(signed(6)), c53=draw(signed(6)), c60=draw(signed(6)), c67=draw(signed(6)))
    time = draw(digits(2)) + "%03d" % draw(st.integers(1, 366)) + draw(digits(4)) + draw(digits(5))
    return header(typ, time=time, **pieces)


# A card written from the fields read off a card reads back the same values: once the unsigned
# declination DDdddd (four decimals) came back in the three-decimal signed form.
@settings(max_examples=500, deadline=None)
@given(card=b3_cards())
@example(card=header(5, c24="451234", c31="1230305", c74="2"))
@example(card=header(9, c24="000001", c31="0000000", c47="+00000000", c56="+00000000", c65="+00000000"))
def test_fields_read_off_a_card_are_written_back_the_same(wexla, card):
    st_, v = parse(wexla, card)
    if st_ != 0:
        return
    st2, back = to_card(wexla, v)
    assert st2 == 0, last_error()
    st3, again = parse(wexla, back)
    assert st3 == 0, last_error()
    assert again == v


# Fields each type carries, and the resolution of each field on the card.
CARRIED = {"0": "rr", "1": "a1 a2", "2": "a1 a2 rng", "3": "a1 a2 rng rr", "4": "a1 a2 rng rr elr azr racc",
           "5": "a1 a2 rng rr", "6": "rng", "8": "a1 a2 rng pos", "9": "a1 a2 rng rr pos"}
RESOLUTION = dict(a1=0.5e-3, a2=0.5e-4, rng=0.5e-2, rr=0.5e-4, elr=0.5e-4, azr=0.5e-4, racc=0.5e-4, pos=0.5e-3)


@pytest.mark.parametrize("typ,over", [
    ("0", dict(rr=-7.65432)),
    ("1", dict(a1=0.0, a2=359.99994)),
    ("2", dict(a1=-0.5, a2=12.3, rng=0.0)),
    ("3", dict(a1=90.0, a2=1.0, rng=99999.994, rr=99.9999)),
    ("4", dict(a1=30.0, a2=200.0, rng=400.0, rr=1.0, elr=-0.5, azr=2.25, racc=-0.0123)),
    ("5", dict(a1=-90.0, a2=359.99, rr=0.0)),
    ("6", dict(rng=1.5e13)),
    ("8", dict(a1=1.0, a2=2.0, pos=[6378.137, -6378.137, 0.0005])),
    ("9", dict(a1=12.0, a2=180.0, rng=42164.0, rr=2.0, pos=[-1.0, 2.0, -3.0])),
])
def test_fields_written_and_read_back(wexla, typ, over):
    v = fields(type=typ, time=ds50(2008, 9, 20, 12, 25, 40.104), **dict(dict(elr=0.25, azr=0.5, racc=0.75), **over))
    st, c = to_card(wexla, v)
    assert st == 0, last_error()
    assert len(c) == 80 and c[74] == typ
    st, r = parse(wexla, c)
    assert st == 0, last_error()
    assert r["time"] == pytest.approx(v["time"], abs=0.5e-3 / 86400)
    res = dict(RESOLUTION)
    if typ in "59":
        res["a2"] = 0.05 * 15 / 3600  # a tenth of a second of time
        res["rr"] = 0.0  # the equinox indicator
    if typ == "6":
        res["rng"] = 1.5e13 * 1e-7
    for k in RESOLUTION:
        want = v[k] if k in CARRIED[typ].split() else ([0.0] * 3 if k == "pos" else 0.0)
        assert r[k] == pytest.approx(want, abs=res[k] * 1.0001), k


@pytest.mark.parametrize("typ,a2", [("1", 359.99996), ("5", 359.99999)])
def test_angle_rounding_to_a_full_turn_is_written_as_zero(wexla, typ, a2):
    st, c = to_card(wexla, fields(type=typ, a1=1.0, a2=a2))
    assert st == 0, last_error()
    assert c[30:37] == "0000000"


def test_time_rounding_carries_into_the_next_year(wexla):
    v = fields(type="6", rng=100.0, time=ds50(2001, 1, 1) - 0.0004 / 86400)
    st, c = to_card(wexla, v)
    assert st == 0 and c[9:23] == "01001000000000"


BAD_FIELDS = [
    ("nan-elevation", dict(type="1", a1=math.nan, a2=1.0), "elevation (columns 24-29)"),
    ("elevation-91", dict(type="1", a1=91.0, a2=1.0), "elevation (columns 24-29)"),
    ("azimuth-negative", dict(type="1", a1=1.0, a2=-1.0), "azimuth (columns 31-37)"),
    ("ra-360", dict(type="5", a1=1.0, a2=360.0), "right ascension (columns 31-37)"),
    ("range-negative", dict(type="6", rng=-1.0), "range (columns 38-44)"),
    ("range-huge", dict(type="6", rng=1e15), "range (columns 38-44) is too large"),
    ("range-inf", dict(type="2", a1=1.0, a2=1.0, rng=math.inf), "range (columns 38-44)"),
    ("rr-huge", dict(type="0", rr=100.0), "range rate (columns 46-52) is too large"),
    ("racc-nan", dict(type="4", a1=1.0, a2=1.0, rng=1.0, rr=1.0, racc=math.nan), "range acceleration"),
    ("position-huge", dict(type="8", a1=1.0, a2=1.0, pos=[1e5, 0.0, 0.0]), "sensor position x (columns 47-55)"),
    ("equinox-fraction", dict(type="9", a1=1.0, a2=1.0, rr=1.5, pos=[1.0, 1.0, 1.0]), "equinox indicator"),
    ("equinox-year", dict(type="5", a1=1.0, a2=1.0, rr=2000.0), "equinox indicator"),
    ("sat-340000", dict(type="7", sat=340000), "satellite number (columns 2-6)"),
    ("sat-negative", dict(type="7", sat=-1), "satellite number (columns 2-6)"),
    ("sensor-1000", dict(type="7", sen=1000), "sensor number (columns 7-9)"),
    ("time-1956", dict(type="7", time=ds50(1956, 12, 31, 23)), "observation time (columns 10-23)"),
    ("time-2057", dict(type="7", time=ds50(2057, 1, 1)), "observation time (columns 10-23)"),
    ("time-nan", dict(type="7", time=math.nan), "observation time (columns 10-23)"),
    ("track-10", dict(type="7", trk=10), "track position (column 76)"),
    ("status-negative", dict(type="7", ast=-1), "association status (column 77)"),
    ("type-X", dict(type="X"), "observation type (column 75)"),
    ("class-nonascii", dict(type="7", cls="\xe9"), "classification (column 1)"),
]


@pytest.mark.parametrize("over,needle", [c[1:] for c in BAD_FIELDS], ids=[c[0] for c in BAD_FIELDS])
def test_fields_that_do_not_fit_are_refused(wexla, over, needle):
    v = fields(**over)
    out = buf("stale")
    st = wexla.ObsFieldsToB3Card(v["cls"].encode("latin-1"), v["sat"], v["sen"], v["time"], v["a1"], v["a2"],
                                 v["rng"], v["rr"], v["elr"], v["azr"], v["racc"], v["type"].encode(), v["trk"],
                                 v["ast"], v["site"], v["spadoc"], darr(v["pos"]), out)
    assert st == 2
    assert text(out) == ""  # no card, not a half-written one
    msg = last_error()
    assert msg.startswith("ObsFieldsToB3Card: ") and needle in msg, msg


def test_values_the_type_does_not_carry_are_not_written(wexla):
    v = fields(type="1", a1=10.0, a2=20.0, rng=-5.0, rr=math.nan, racc=1e300, pos=[1e9, 0, 0], site=5, spadoc=7)
    st, c = to_card(wexla, v)
    assert st == 0, last_error()
    assert c[37:73].strip() == ""


# ---- the store ----------------------------------------------------------------------

SAMPLE = DATA / "obs_b3_sample.txt"


def test_load_file_and_read_by_key(store, tmp_path):
    assert store.ObsLoadFile(buf(str(SAMPLE))) == 0, last_error()
    cards = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    assert store.ObsGetCount() == len(cards)
    st, ks = keys(store, 2)
    assert st == 0 and len(ks) == len(cards)
    for k, c in zip(ks, cards):
        st, v, vel, extra = get_all(store, k)
        assert st == 0
        assert vel == [0.0] * 3 and extra == [0.0] * 128
        st2, p = parse(store, c)
        assert st2 == 0 and v == p


def test_key_orders(store):
    assert store.ObsLoadFile(buf(str(SAMPLE))) == 0
    read = keys(store, 2)[1]
    assert keys(store, 0)[1] == sorted(read)
    assert keys(store, 1)[1] == sorted(read, reverse=True)
    assert sorted(keys(store, 9)[1]) == sorted(read)
    assert len(set(read)) == len(read) and min(read) >= 1


def test_unknown_order_writes_nothing(store):
    assert store.ObsLoadFile(buf(str(SAMPLE))) == 0
    n = store.ObsGetCount()
    arr = (ctypes.c_int64 * n)(*([-5] * n))
    assert store.ObsGetLoaded(3, arr) == 2
    assert "ObsGetLoaded: unknown order 3" in last_error()
    assert list(arr) == [-5] * n


def test_empty_store_accepts_null_key_array(store):
    assert store.ObsGetCount() == 0
    assert store.ObsGetLoaded(9, None) == 0


def test_duplicates_are_not_stored_again(store, tmp_path):
    cards = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    p = write_file(tmp_path, "dup.txt", cards[:3] + [cards[0] + "   "], newline="\r\n", prefix=b"\xef\xbb\xbf")
    assert store.ObsLoadFile(buf(str(p))) == 0, last_error()
    assert store.ObsGetCount() == 3
    assert "1 duplicate observation(s) not stored again" in last_info()
    assert store.ObsLoadFile(buf(str(SAMPLE))) == 0
    assert store.ObsGetCount() == len(cards)


def test_bad_file_stores_nothing(store, tmp_path):
    cards = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    p = write_file(tmp_path, "bad.txt", cards[:2] + ["", cards[4][:60]])
    assert store.ObsLoadFile(buf(str(p))) == 2
    msg = last_error()
    assert msg.startswith("ObsLoadFile: ") and "line 4" in msg and "60 columns" in msg, msg
    assert store.ObsGetCount() == 0


@pytest.mark.parametrize("name", ["missing.txt", ""])
def test_missing_file_is_refused(store, tmp_path, name):
    path = str(tmp_path / name) if name else "   "
    assert store.ObsLoadFile(buf(path)) == 2
    msg = last_error()
    assert msg.startswith("ObsLoadFile: ")
    assert (path in msg) if name else ("no file name" in msg)


def test_directory_is_refused(store, tmp_path):
    assert store.ObsLoadFile(buf(str(tmp_path))) == 2
    assert "not a regular file" in last_error()


def test_remove_and_unknown_keys(store):
    assert store.ObsLoadFile(buf(str(SAMPLE))) == 0
    ks = keys(store, 0)[1]
    assert store.ObsRemove(ks[0]) == 0
    assert store.ObsRemove(ks[0]) == 2
    assert last_error() == "ObsRemove: obsKey %19d is not stored." % ks[0]
    st, *_ = get_all(store, ks[0])
    assert st == 2 and last_error().startswith("ObsGetAllFields: obsKey")
    assert keys(store, 0)[1] == ks[1:]
    # a removed card can be loaded again
    assert store.ObsLoadFile(buf(str(SAMPLE))) == 0
    assert store.ObsGetCount() == len(ks)
    assert store.ObsRemoveAll() == 0 and store.ObsGetCount() == 0


@pytest.mark.parametrize("forced", [-3, 0, 2, 7])
def test_forced_count_writes_exactly_count_keys(store, forced):
    assert store.ObsLoadFile(buf(str(SAMPLE))) == 0
    real = keys(store, 0)[1]
    check_forced_count(store.ObsGetCount, store.ObsGetLoaded, store.WexlaTestHookForceCount, real, forced)


def test_concurrent_loads_and_reads(store, tmp_path):
    cards = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    files = []
    for t in range(4):  # each thread its own satellites, so no card is shared
        lines = [c[:1] + "%05d" % (10000 * (t + 1) + i) + c[6:] for i, c in enumerate(cards)]
        files.append(write_file(tmp_path, f"t{t}.txt", lines))
    errors = []

    def work(p):
        try:
            for _ in range(20):
                assert store.ObsLoadFile(buf(str(p))) == 0
                assert store.ObsGetCount() >= len(cards)
                for c in cards:
                    assert parse(store, c)[0] == 0
                for k in range(1, 6):
                    get_all(store, k)
        except Exception as e:  # noqa: BLE001
            errors.append(e)

    # ObsGetLoaded takes no capacity: it is not called while others add
    threads = [threading.Thread(target=work, args=(p,)) for p in files]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not errors
    assert store.ObsGetCount() == 4 * len(cards)


def test_overlong_line_refuses_the_file(store, tmp_path):
    cards = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    p = write_file(tmp_path, "long.txt", cards[:1] + ["U" * 5000])
    assert store.ObsLoadFile(buf(str(p))) == 2
    assert "line 2" in last_error() and "longer than 4096" in last_error()
    assert store.ObsGetCount() == 0
