"""TLEInterface and ParsedTLE: loading, reading back and removing element
sets, lines <-> arrays, check sums, the blank-exponent repair, and the
ParsedTLE record whose optional terms follow its ephemeris type."""
import ctypes
import datetime
import math
import pathlib

import pytest
import sgp4

import _wendrel
from nativelib import buf, text
import native_api as native

T = _wendrel.TLEInterface()
S = _wendrel.SGP4Interface()

L1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753"
L2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"

TERMS = ["mean_motion_1st_derivative", "mean_motion_2nd_derivative", "b_star",
         "ballistic_coefficient", "srp_coefficient"]
# The terms each ephemeris type carries (independent of the module): what
# line 1 of that type holds, so what the store keeps of it. Every type has
# the first derivative; 4 and 6 (SGP4-XP, SP) have the SGP4-XP coefficients
# where the others have the second derivative and B*.
SGP_TERMS = {"mean_motion_1st_derivative", "mean_motion_2nd_derivative", "b_star"}
XP_TERMS = {"mean_motion_1st_derivative", "ballistic_coefficient", "srp_coefficient"}
ADMITS = {t: XP_TERMS if t in (4, 6) else SGP_TERMS for t in range(10)}
# The types a record may be given: those the store names.
ASSIGNABLE = [0, 2, 3, 4, 6]


def checksum(line):
    """The TLE check digit of columns 1-68: digits count their value, '-' one."""
    return sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10


def verification_set():
    """(line 1, line 2) of every element set of the published SGP4 verification set."""
    lines = (pathlib.Path(sgp4.__file__).parent / "SGP4-VER.TLE").read_text().splitlines()
    return [(a, b[:69]) for a, b in zip(lines, lines[1:]) if a.startswith("1 ")]


VERIFICATION = verification_set()


@pytest.fixture
def empty_store():
    """An empty element-set store (and propagator), left empty afterwards."""
    S.clear()
    T.clear()
    yield T
    S.clear()
    T.clear()


def with_type(line_1, ephemeris_type):
    return line_1[:62] + str(ephemeris_type) + line_1[63:]


# ---- ParsedTLE --------------------------------------------------------------

def test_parsed_tle_defaults():
    p = _wendrel.ParsedTLE()
    assert p.classification == "U" and p.designator is None
    for name in TERMS:
        assert getattr(p, name) is None
    for name in ["epoch", "inclination", "raan", "eccentricity", "argument_of_perigee",
                 "mean_anomaly", "mean_motion"]:
        assert getattr(p, name) == 0.0 and type(getattr(p, name)) is float
    for name in ["norad_id", "ephemeris_type", "element_set_number", "revolution_number"]:
        assert getattr(p, name) == 0 and type(getattr(p, name)) is int


PROPERTIES = ["epoch", "norad_id", "inclination", "raan", "eccentricity", "argument_of_perigee",
              "mean_anomaly", "mean_motion", "ephemeris_type", "element_set_number",
              "revolution_number", "designator", "classification"] + TERMS


def test_properties_in_declaration_order():
    names = [n for n, v in vars(_wendrel.ParsedTLE).items()
             if type(v).__name__ == "getset_descriptor" and n in PROPERTIES]
    assert names == PROPERTIES


@pytest.mark.parametrize("name", PROPERTIES)
def test_deleting_a_property_is_refused(name):
    p = _wendrel.ParsedTLE()
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(p, name)


@pytest.mark.parametrize("name,value,error", [
    ("norad_id", 1.0, TypeError), ("norad_id", 2**31, OverflowError),
    ("ephemeris_type", 2.0, TypeError), ("epoch", "1", TypeError),
    ("classification", None, TypeError), ("designator", 5, TypeError),
    ("b_star", "x", TypeError)])
def test_setters_convert_before_they_write(name, value, error):
    p = _wendrel.ParsedTLE()
    p.ephemeris_type = 2
    before = getattr(p, name)
    with pytest.raises(error) as caught:
        setattr(p, name, value)
    if error is TypeError:
        assert str(caught.value).startswith(f"argument '{name}': ")
    assert getattr(p, name) == before


@pytest.mark.parametrize("ephemeris_type", ASSIGNABLE)
@pytest.mark.parametrize("term", TERMS)
def test_assigning_an_optional_term_follows_the_type(ephemeris_type, term):
    p = _wendrel.ParsedTLE()
    p.ephemeris_type = ephemeris_type
    if term in ADMITS[ephemeris_type]:
        setattr(p, term, 1.5e-4)
        assert getattr(p, term) == 1.5e-4
        setattr(p, term, None)
        assert getattr(p, term) == 0.0
        setattr(p, term, 7)
        assert getattr(p, term) == 7.0
        return
    # A number for a term the type does not carry is refused (the lines
    # would not hold it); None is what the term already is.
    for value in (1.5e-4, 7, 0.0):
        with pytest.raises(RuntimeError) as caught:
            setattr(p, term, value)
        assert str(caught.value) == f"An element set of ephemeris type {ephemeris_type} carries no {term}"
        assert getattr(p, term) is None
    setattr(p, term, None)
    assert getattr(p, term) is None


def test_assigning_a_term_on_the_default_record_makes_it_present():
    # The default record has type 0 with every term absent.
    p = _wendrel.ParsedTLE()
    p.b_star = 1.0e-4
    assert p.b_star == 1.0e-4 and p.mean_motion_2nd_derivative is None
    with pytest.raises(RuntimeError, match="^An element set of ephemeris type 0 carries no srp_coefficient$"):
        p.srp_coefficient = 0.5
    assert p.srp_coefficient is None


def record_of_type(ephemeris_type):
    """A record of the type with a distinct value in every term it carries."""
    p = _wendrel.ParsedTLE()
    p.ephemeris_type = ephemeris_type
    for i, term in enumerate(TERMS):
        if term in ADMITS[ephemeris_type]:
            setattr(p, term, (i + 1) * 1.0e-5)
    return p


@pytest.mark.parametrize("start", [None] + ASSIGNABLE)
@pytest.mark.parametrize("new_type", ASSIGNABLE)
def test_switching_the_ephemeris_type(start, new_type):
    p = _wendrel.ParsedTLE() if start is None else record_of_type(start)
    before = {term: getattr(p, term) for term in TERMS}
    p.ephemeris_type = new_type
    assert p.ephemeris_type == new_type
    for term in TERMS:
        if term not in ADMITS[new_type]:
            expected = None
        elif before[term] is not None:
            expected = before[term]
        else:
            expected = 0.0
        assert getattr(p, term) == expected, term


def test_switching_sgp4_to_xp_and_back():
    p = _wendrel.ParsedTLE()
    p.ephemeris_type = 2
    p.b_star = 1.0e-4
    p.mean_motion_1st_derivative = 3.0e-6
    p.ephemeris_type = 4
    assert (p.b_star, p.mean_motion_2nd_derivative) == (None, None)
    assert p.mean_motion_1st_derivative == 3.0e-6
    assert (p.ballistic_coefficient, p.srp_coefficient) == (0.0, 0.0)
    p.ephemeris_type = 2
    assert (p.ballistic_coefficient, p.srp_coefficient) == (None, None)
    assert (p.mean_motion_2nd_derivative, p.b_star) == (0.0, 0.0)


@pytest.mark.parametrize("bad", [1, 5, 7, 9, 10, -1, 2**31 - 1])
def test_an_unknown_ephemeris_type_is_refused_and_changes_nothing(bad):
    p = record_of_type(4)
    before = {term: getattr(p, term) for term in TERMS}
    with pytest.raises(RuntimeError, match="^Invalid ephemeris type$"):
        p.ephemeris_type = bad
    assert p.ephemeris_type == 4
    assert {term: getattr(p, term) for term in TERMS} == before


def test_records_are_detached_values(empty_store):
    key = T.load_lines(L1, L2)
    p = T.parse_lines(L1, L2)
    q = T.parse_lines(L1, L2)
    p.norad_id = 77
    T.clear()
    assert q.norad_id == 5 and p.norad_id == 77
    p.get_lines(remove_nulls=True)
    assert T.get_count() == 0 and key > 0


# ---- parse_lines ------------------------------------------------------------

def test_parse_lines_reads_every_field():
    p = T.parse_lines(L1, L2)
    xa, xs = T.lines_to_arrays(L1, L2)
    assert p.norad_id == 5 and p.epoch == xa[1]
    assert (p.inclination, p.raan, p.eccentricity, p.argument_of_perigee, p.mean_anomaly,
            p.mean_motion) == tuple(xa[20:26])
    assert (p.revolution_number, p.element_set_number) == (41366, 475)
    assert (p.classification, p.designator) == ("U", "58002B")
    assert p.mean_motion_1st_derivative == 2.3e-7 and p.b_star == 2.8098e-5
    assert p.mean_motion_2nd_derivative == 0.0


@pytest.mark.parametrize("ephemeris_type,present", [
    (0, {"mean_motion_1st_derivative", "mean_motion_2nd_derivative", "b_star"}),
    (2, {"mean_motion_1st_derivative", "mean_motion_2nd_derivative", "b_star"}),
    (4, {"mean_motion_1st_derivative", "ballistic_coefficient", "srp_coefficient"}),
    (3, {"mean_motion_1st_derivative", "mean_motion_2nd_derivative", "b_star"}),
    (6, {"mean_motion_1st_derivative", "ballistic_coefficient", "srp_coefficient"}),
    (1, {"mean_motion_1st_derivative", "mean_motion_2nd_derivative", "b_star"})])
def test_parse_lines_terms_follow_the_type_of_the_lines(ephemeris_type, present):
    line_1 = with_type(L1, ephemeris_type)
    p = T.parse_lines(line_1, L2)
    xa, _ = T.lines_to_arrays(line_1, L2)
    slots = {"mean_motion_1st_derivative": 2, "mean_motion_2nd_derivative": 3, "b_star": 4,
             "ballistic_coefficient": 32, "srp_coefficient": 38}
    assert p.ephemeris_type == ephemeris_type
    for term in TERMS:
        assert getattr(p, term) == (xa[slots[term]] if term in present else None), term


def test_parse_lines_without_designator_and_with_other_classification():
    line_1 = L1[:7] + "S" + L1[8:9] + " " * 8 + L1[17:]
    p = T.parse_lines(line_1, L2)
    assert (p.classification, p.designator) == ("S", None)


def test_parse_lines_of_bad_lines_raises_the_store_message():
    with pytest.raises(RuntimeError, match="^TleLinesToArray"):
        T.parse_lines("garbage", L2)


@pytest.mark.parametrize("line_1,line_2", VERIFICATION[:12], ids=lambda v: v[2:7])
def test_parse_and_get_lines_round_trip(line_1, line_2):
    p = T.parse_lines(line_1, line_2)
    q = T.parse_lines(*p.get_lines())
    assert [getattr(q, n) for n in PROPERTIES] == [getattr(p, n) for n in PROPERTIES]
    got_1, got_2 = p.get_lines(remove_nulls=True)
    assert got_1[68] == str(checksum(got_1)) and got_2[68] == str(checksum(got_2))
    assert T.parse_lines(got_1, got_2).designator == (p.designator or "UNKNOWN")


# Line 1 with every optional field non-zero: columns 34-43 the first
# derivative, 45-52 the second derivative (SGP4-XP: the radiation-pressure
# coefficient), 54-61 B* (SGP4-XP: the ballistic coefficient).
FULL_L1 = "1 00005U 58002B   00179.78495062 -.00012345  12345-5 -28098-4 0  475"
# The values of those fields, read by hand.
FULL_FIELDS = (-1.2345e-4, 1.2345e-6, -2.8098e-5)


@pytest.mark.parametrize("ephemeris_type", range(10))
def test_every_type_the_store_reads_comes_back_whole(ephemeris_type):
    line_1 = with_type(FULL_L1, ephemeris_type)
    p = T.parse_lines(line_1, L2)
    assert p.ephemeris_type == ephemeris_type
    first, second, third = FULL_FIELDS
    if ephemeris_type in (4, 6):
        expected = {"mean_motion_1st_derivative": first, "srp_coefficient": second,
                    "ballistic_coefficient": third}
    else:
        expected = {"mean_motion_1st_derivative": first, "mean_motion_2nd_derivative": second,
                    "b_star": third}
    assert {t: getattr(p, t) for t in TERMS} == {
        t: pytest.approx(expected[t], rel=1e-12) if t in expected else None for t in TERMS}
    # Written back, the lines are those read and the store reads the same set.
    assert p.get_lines() == (line_1, L2[:68])
    assert T.lines_to_arrays(*p.get_lines()) == T.lines_to_arrays(line_1, L2)


@pytest.mark.parametrize("ephemeris_type", ASSIGNABLE)
def test_a_record_given_a_type_writes_the_terms_of_that_type(ephemeris_type):
    p = T.parse_lines(L1, L2)
    p.ephemeris_type = ephemeris_type
    values = {"mean_motion_1st_derivative": -1.2345e-4, "mean_motion_2nd_derivative": 1.2345e-6,
              "b_star": -2.8098e-5, "srp_coefficient": 1.2345e-6, "ballistic_coefficient": -2.8098e-5}
    for term in ADMITS[ephemeris_type]:
        setattr(p, term, values[term])
    assert p.get_lines() == (with_type(FULL_L1, ephemeris_type), L2[:68])


ISS_1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  292"
ISS_2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"


@pytest.mark.parametrize("ephemeris_type", [0, 2, 3])
def test_a_set_written_back_propagates_as_the_set_read(empty_store, ephemeris_type):
    # SGP (type 3) runs on both derivatives of mean motion: a record that
    # dropped them would drift by about a kilometre a day.
    line_1 = with_type(ISS_1, ephemeris_type)
    read = T.load_lines(line_1, ISS_2)
    record = T.parse_lines(line_1, ISS_2)
    record.norad_id = 25545  # stored beside the set read, not as its duplicate
    written = T.load_arrays(*T.lines_to_arrays(*record.get_lines()))
    assert read > 0 and written > 0
    S.load(read)
    S.load(written)
    epoch = T.get_arrays(read)[0][1]
    for days in (1.0, 10.0):
        assert S.get_position_velocity(written, epoch + days) == S.get_position_velocity(read, epoch + days)


# ---- ParsedTLE.get_lines --------------------------------------------------------

def test_get_lines_with_remove_nulls():
    p = T.parse_lines(L1, L2)
    p.designator = None
    plain_1, plain_2 = p.get_lines()
    line_1, line_2 = p.get_lines(remove_nulls=True)
    assert line_1[9:17] == "UNKNOWN "
    assert plain_1[9:17] == " " * 8
    assert line_1[50] in "+-" and line_1[59] in "+-"
    assert len(line_1) == len(line_2) == 69
    assert line_1[68] == str(checksum(line_1)) and line_2[68] == str(checksum(line_2))
    assert (len(plain_1), len(plain_2)) == (68, 68)
    assert line_2[:68] == plain_2


def test_get_lines_keeps_a_designator_and_default_is_without_digits():
    p = T.parse_lines(L1, L2)
    assert p.get_lines() == p.get_lines(False) == (L1[:68], L2[:68])
    assert p.get_lines(remove_nulls=True) == (L1, L2)


@pytest.mark.parametrize("changes,message", [
    # the default record's epoch 0.0 lies before 1957
    (None, "TleGPArrayToLines: line 1, epoch does not fit its columns (year 1949, day 365.00000000)."),
    ({"norad_id": -5}, "TleGPArrayToLines: xa_tle[0], the satellite number -5.0, is out of range."),
    ({"epoch": math.nan}, "TleGPArrayToLines: xa_tle[1] is not a finite number."),
    ({"eccentricity": 1.5},
     "TleGPArrayToLines: line 2, eccentricity does not fit its columns (1.5000000)."),
])
def test_get_lines_of_a_record_the_store_cannot_write(changes, message):
    # The store writes no lines: unchecked they come back blank; with the
    # check sums the store's own message is the error (not that the lines
    # it left blank have no sums).
    p = _wendrel.ParsedTLE() if changes is None else T.parse_lines(L1, L2)
    for name, value in (changes or {}).items():
        setattr(p, name, value)
    assert p.get_lines() == ("", "")
    with pytest.raises(RuntimeError) as caught:
        p.get_lines(remove_nulls=True)
    assert str(caught.value) == message


@pytest.mark.parametrize("ephemeris_type,ndot", [(4, 2.3e-7), (6, 2.3e-7)])
def test_get_lines_of_an_xp_record_writes_its_terms(ephemeris_type, ndot):
    p = T.parse_lines(L1, L2)
    p.ephemeris_type = ephemeris_type
    p.ballistic_coefficient = 0.0125
    p.srp_coefficient = 0.02
    xa, _ = T.lines_to_arrays(*p.get_lines(remove_nulls=True))
    assert xa[5] == ephemeris_type and xa[2] == pytest.approx(ndot, abs=1e-12)
    assert xa[32] == pytest.approx(0.0125) and xa[38] == pytest.approx(0.02)
    assert xa[3] == 0 and xa[4] == 0


@pytest.mark.parametrize("classification,designator,column_8,columns_10_17", [
    ("", "58002B", " ", "58002B  "),      # blank classification, the designator kept
    ("", None, " ", " " * 8),
    ("SX", "58002B", "S", "58002B  "),    # several characters: the first one
    ("SXYZ", None, "S", " " * 8),         # ... and the others never reach the designator
    ("U", "58002B   ", "U", "58002B  "),  # blanks after the designator are its columns'
    ("U", "1998-067", "U", "1998-067"),
])
def test_get_lines_writes_the_text_the_record_reports(classification, designator, column_8, columns_10_17):
    p = T.parse_lines(L1, L2)
    p.classification, p.designator = classification, designator
    line_1, line_2 = p.get_lines()
    assert (line_1[7], line_1[9:17]) == (column_8, columns_10_17)
    assert line_1[:7] + line_1[17:] == L1[:7] + L1[17:68] and line_2 == L2[:68]
    assert T.parse_lines(line_1, line_2).designator == (columns_10_17.strip() or None)


@pytest.mark.parametrize("classification,designator,message", [
    ("\0", "58002B", 'Classification "\\x00" is not a printable ASCII character'),
    ("\0U", None, 'Classification "\\x00" is not a printable ASCII character'),
    ("\u00e9", "58002B", 'Classification "\u00e9" is not a printable ASCII character'),
    ("U", "58002\u00e9", 'Designator "58002\u00e9" does not fit columns 10-17 of line 1'),
    ("U", "1998-067A", 'Designator "1998-067A" does not fit columns 10-17 of line 1'),
    ("U", "58002\tB", 'Designator "58002\\x09B" does not fit columns 10-17 of line 1'),
    ("U", "A" * 511, "Designator \"" + "A" * 511 + "\" does not fit"),
])
def test_get_lines_refuses_a_text_the_line_cannot_carry(classification, designator, message):
    # Written as blanks or cut, the lines would read back another record.
    p = T.parse_lines(L1, L2)
    p.classification, p.designator = classification, designator
    for remove_nulls in (False, True):
        with pytest.raises(RuntimeError) as caught:
            p.get_lines(remove_nulls)
        assert str(caught.value).startswith(message)
    assert (p.classification, p.designator) == (classification, designator)


@pytest.mark.parametrize("field,length,fails", [
    ("designator", 512, True), ("designator", 600, True),
    ("classification", 512, False), ("classification", 513, True)])
def test_get_lines_refuses_texts_beyond_the_buffer(field, length, fails):
    p = T.parse_lines(L1, L2)
    setattr(p, field, "A" * length)
    before = getattr(p, field)
    if fails:
        with pytest.raises(RuntimeError, match="^Value exceeds buffer length$"):
            p.get_lines()
    else:
        p.get_lines()
    assert getattr(p, field) == before


def test_get_lines_remove_nulls_accepts_keyword_and_refuses_text():
    p = T.parse_lines(L1, L2)
    assert p.get_lines(remove_nulls=1) == p.get_lines(True)
    with pytest.raises(TypeError):
        p.get_lines("yes")
    with pytest.raises(TypeError):
        p.get_lines(True, False)


# ---- the exponent signs and check sums -------------------------------------

def test_fix_blank_exponent_sign():
    line = L1[:50] + " " + L1[51:59] + " " + L1[60:]
    fixed = T.fix_blank_exponent_sign(line)
    assert fixed == L1[:50] + "+" + L1[51:59] + "+" + L1[60:]
    assert T.fix_blank_exponent_sign(L1) == L1


@pytest.mark.parametrize("length,expected_changes", [(50, []), (51, [50]), (55, [50]),
                                                     (59, [50]), (60, [50, 59]), (70, [50, 59])])
def test_fix_blank_exponent_sign_on_short_lines(length, expected_changes):
    line = " " * length
    fixed = T.fix_blank_exponent_sign(line)
    assert len(fixed) == length
    assert [i for i, c in enumerate(fixed) if c == "+"] == expected_changes


def test_fix_blank_exponent_sign_counts_bytes_and_does_not_trim():
    line = "é" * 25 + " " * 9  # 50 bytes of two-byte characters, then blanks
    assert T.fix_blank_exponent_sign(line) == "é" * 25 + "+" + " " * 8
    assert T.fix_blank_exponent_sign("é" * 30) == "é" * 30


@pytest.mark.parametrize("line_1,line_2", VERIFICATION, ids=lambda v: v[2:7])
def test_check_sums_against_an_independent_digit(line_1, line_2):
    s1, s2 = T.get_check_sums(line_1, line_2)
    assert (s1 % 10, s2 % 10) == (checksum(line_1), checksum(line_2))
    assert T.add_check_sums(line_1[:68], line_2[:68]) == (
        line_1[:68] + str(checksum(line_1)), line_2[:68] + str(checksum(line_2)))


def test_check_sums_of_short_lines():
    assert T.get_check_sums("99500", "1-") == (23, 2)
    assert T.add_check_sums("99500", "9999-") == ("995003", "9999-7")
    # The digit goes at the end of the line as passed.
    assert T.add_check_sums("1 ", "2 ") == ("1 1", "2 2")


@pytest.mark.parametrize("line_1,line_2", [("", L2), (L1, "   ")])
def test_check_sums_of_a_blank_line_raise_the_store_message(line_1, line_2):
    for method in (T.get_check_sums, T.add_check_sums):
        with pytest.raises(RuntimeError, match="^GetCheckSums: line [12] is blank"):
            method(line_1, line_2)


def test_check_sums_equal_the_native_call():
    tessaly = native.tessaly
    fn = native.tessaly.GetCheckSums
    s1, s2, err = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    long_1 = L1 + "7" * 600  # cut at 512 bytes on the way in
    fn(buf(long_1[:512]), buf(L2), s1, s2, err)
    assert T.get_check_sums(long_1, L2) == (s1.value, s2.value)
    assert T.add_check_sums(long_1, L2)[0] == long_1 + str(s1.value % 10)


# ---- lines <-> arrays ----------------------------------------------------------

def test_lines_to_arrays_and_back():
    xa, xs = T.lines_to_arrays(L1, L2)
    assert type(xa) is list and len(xa) == 64 and all(type(x) is float for x in xa)
    assert xs == "U58002B  "  # not trimmed
    assert T.arrays_to_lines(xa, xs) == (L1[:68], L2[:68])
    assert T.arrays_to_lines(tuple(xa), xs) == (L1[:68], L2[:68])


def test_arrays_to_lines_equals_the_native_lines_trimmed():
    tessaly = native.tessaly
    fn = native.tessaly.TleGPArrayToLines
    xa, xs = T.lines_to_arrays(L1, L2)
    for text_part in [xs, "", "C" + "X" * 600]:
        a, b = buf(), buf()
        fn((ctypes.c_double * 64)(*xa), buf(text_part[:512]), a, b)
        assert T.arrays_to_lines(xa, text_part) == (text(a).strip(), text(b).strip())


def test_lines_to_arrays_raises_the_store_message():
    with pytest.raises(RuntimeError, match="^TleLinesToArray"):
        T.lines_to_arrays(L1, "2 x")


@pytest.mark.parametrize("value,error,message", [
    ([0.0] * 63, ValueError, r"^expected a sequence of length 64 \(got 63\)$"),
    ([0.0] * 65, ValueError, r"^expected a sequence of length 64 \(got 65\)$"),
    (5.0, TypeError, "^argument 'xa_tle': "),
    ({i: 0.0 for i in range(64)}, TypeError, "^argument 'xa_tle': "),
    ([0.0] * 63 + ["x"], TypeError, "^argument 'xa_tle': ")])
def test_array_arguments_are_checked_before_the_call(empty_store, value, error, message):
    for method in (T.arrays_to_lines, T.load_arrays):
        with pytest.raises(error, match=message):
            method(value, "U")
    assert T.get_count() == 0


# ---- the store -----------------------------------------------------------------

def test_load_read_back_and_remove(empty_store):
    key = T.load_lines(L1, L2)
    assert key > 0 and T.get_count() == 1 and T.get_keys(2) == [key]
    assert T.get_lines(key) == (L1, L2)
    xa, xs = T.get_arrays(key)
    assert (xa, xs) == T.lines_to_arrays(L1, L2)
    T.remove(key)
    assert T.get_count() == 0 and T.get_keys(0) == []
    T.remove(key)  # never fails


def test_load_arrays_gives_a_key_and_refuses_the_store_failure(empty_store):
    xa, xs = T.lines_to_arrays(L1, L2)
    key = T.load_arrays(xa, xs)
    assert key > 0 and T.get_lines(key) == (L1, L2)
    with pytest.raises(RuntimeError, match="^TleAddSatFrArray: Duplicate element set"):
        T.load_arrays(xa, xs)
    bad = list(xa)
    bad[1] = float("nan")
    with pytest.raises(RuntimeError, match=r"^TleAddSatFrArray: xa_tle\[1\]"):
        T.load_arrays(bad, xs)


@pytest.mark.parametrize("slot,value,field", [
    (22, 1.0, "line 2, eccentricity"), (22, 0.99999996, "line 2, eccentricity"),
    (20, 1e6, "line 2, inclination"), (21, 1e6, "line 2, right ascension of the node"),
    (25, 100.0, "line 2, mean motion"), (2, 1e6, "line 1, first derivative of mean motion"),
    (4, 1e30, "line 1, B*"), (30, 1e6, "line 1, element set number"),
    (0, 340000.0, "line 1, satellite number"), (5, 12.0, "line 1, ephemeris type"),
])
def test_load_arrays_refuses_values_no_line_can_carry(empty_store, slot, value, field):
    # Stored, such a set could not be written back (get_lines would fail).
    xa, xs = T.lines_to_arrays(L1, L2)
    xa[slot] = value
    with pytest.raises(RuntimeError) as caught:
        T.load_arrays(xa, xs)
    assert str(caught.value).startswith(f"TleAddSatFrArray: {field} does not fit its column")
    assert T.get_count() == 0


@pytest.mark.parametrize("epoch,year", [(0.0, 1949), (-1000.0, 1947), (39447.5, 2057)])
def test_load_arrays_stores_an_epoch_no_line_can_carry(empty_store, epoch, year):
    # Two-digit years reach 1957-2056 only; the store keeps other epochs
    # (its arrays carry them) and refuses to write their lines.
    xa, xs = T.lines_to_arrays(L1, L2)
    xa[1] = epoch
    key = T.load_arrays(xa, xs)
    assert T.get_arrays(key)[0][1] == epoch
    with pytest.raises(RuntimeError, match=f": line 1, epoch does not fit its columns \\(year {year},"):
        T.get_lines(key)
    assert "1957-2056 is stored" in T.load_arrays.__doc__


def test_load_arrays_keeps_values_in_range_and_rounds_them_on_writing(empty_store):
    # Arrays from fits carry more digits than the columns: stored as given.
    xa, xs = T.lines_to_arrays(L1, L2)
    xa[0], xa[22], xa[25], xa[20], xa[4] = 339999.0, 0.18596671234, 99.999999994, 34.268249, 2.80981234e-5
    key = T.load_arrays(xa, xs)
    assert T.get_arrays(key)[0] == xa
    line_1, line_2 = T.get_lines(key)
    assert (line_1[2:7], line_2[26:33], line_2[52:63], line_2[8:16], line_1[53:61]) == (
        "Z9999", "1859667", "99.99999999", " 34.2682", " 28098-4")


def test_load_lines_is_unchecked(empty_store):
    # The store's failure value comes back as the key, without an error.
    assert T.load_lines("garbage", L2) <= 0
    assert T.load_lines(L1, L2) > 0
    assert T.load_lines(L1, L2) == 0  # a duplicate


def test_two_facades_share_the_store(empty_store):
    other = _wendrel.TLEInterface()
    key = T.load_lines(L1, L2)
    assert other.get_keys(2) == [key] and other.get_count() == 1
    other.clear()
    assert T.get_count() == 0


def test_keys_in_each_order(empty_store, tmp_path):
    path = tmp_path / "set.tle"
    path.write_text("\n".join(f"{a}\n{b}" for a, b in VERIFICATION[:6]) + "\n")
    assert T.load_file(str(path)) >= 0
    read = T.get_keys(2)
    assert len(read) == 6 and T.get_count() == 6
    assert T.get_keys(0) == sorted(read) and T.get_keys(1) == sorted(read, reverse=True)
    assert sorted(T.get_keys(9)) == sorted(read)
    assert [T.get_lines(k)[0][2:7] for k in read] == [a[2:7] for a, _ in VERIFICATION[:6]]


def test_get_keys_of_an_empty_store(empty_store):
    assert T.get_keys(2) == [] and T.get_count() == 0
    with pytest.raises(OverflowError):
        T.get_keys(2**31)


def test_load_file_of_a_missing_file_raises_the_store_message(empty_store, tmp_path):
    path = tmp_path / "missing.tle"
    with pytest.raises(RuntimeError, match="^TleLoadFile: ") as caught:
        T.load_file(str(path))
    assert str(path) in str(caught.value)


def test_a_negative_zero_from_numpy_is_zero(empty_store):
    # An eccentricity rounded by numpy to -0.0 was refused: "line 2,
    # eccentricity does not fit its columns (-0.0000000)".
    import numpy as np
    xa, xs = T.lines_to_arrays(L1, L2)
    zero = float(np.round(-1e-9, 7))
    assert zero == 0.0 and math.copysign(1.0, zero) == -1.0
    record = T.parse_lines(L1, L2)
    record.eccentricity, record.raan, record.b_star = zero, zero, zero
    line_1, line_2 = record.get_lines()
    assert line_2[26:33] == "0000000" and line_2[17:25] == "  0.0000" and line_1[53:61] == " 00000+0"
    xa[22] = xa[21] = xa[4] = zero
    key = T.load_arrays(xa, xs)
    assert [line[:68] for line in T.get_lines(key)] == [line_1, line_2]


def test_an_epoch_in_the_last_instant_of_2056_writes_its_lines(empty_store):
    # Stored, 2056-12-31 23:59:59.9999994 once failed get_lines: "line 1,
    # epoch does not fit its columns" (rounded into 2057).
    xa, xs = T.lines_to_arrays(L1, L2)
    end_of_2056 = float((datetime.date(2057, 1, 1) - datetime.date(1949, 12, 31)).days)
    xa[1] = math.nextafter(end_of_2056, 0.0)
    key = T.load_arrays(xa, xs)
    assert T.get_lines(key)[0][18:32] == "56366.99999999"
    record = T.parse_lines(L1, L2)
    record.epoch = xa[1]
    assert record.get_lines()[0][18:32] == "56366.99999999"
    # a 2057 epoch is stored, and its lines cannot be written
    xa[1] = end_of_2056
    key = T.load_arrays(xa, xs)
    with pytest.raises(RuntimeError, match="line 1, epoch does not fit its columns"):
        T.get_lines(key)


def test_load_file_refuses_a_set_line_cut_short(empty_store, tmp_path):
    # One good set, then a line cut short: the file once loaded 1 set
    # without a word, the cut line taken for a name.
    path = tmp_path / "cut.tle"
    for cut, message in ((L1[:64], "line 3: line 1 of an element set is too short (64 characters"),
                         (L2[:60], "line 3: line 2 of an element set is too short (60 characters")):
        path.write_text(f"{L1}\n{L2}\n{cut}\n")
        with pytest.raises(RuntimeError, match="^TleLoadFile: ") as caught:
            T.load_file(str(path))
        assert message in str(caught.value) and T.get_count() == 0
    path.write_text(f"2 MASS\n{L1}\n{L2}\n1 HAUSER\n")
    assert T.load_file(str(path)) == 1


def test_load_file_names_the_first_ten_bad_sets(empty_store, tmp_path):
    # Beyond the 512 characters of the last error text: the store's whole
    # refusal, as TleGetLoadRefusal gives it.
    path = tmp_path / "bad.tle"
    sets = [(L1[:2] + f"{20000 + k:05d}" + L1[7:], L2[:2] + f"{20000 + k:05d}" + L2[7:26] + "18x9667" + L2[33:])
            for k in range(12)]
    path.write_text("".join(f"{a}\n{b}\n" for a, b in sets))
    with pytest.raises(RuntimeError) as caught:
        T.load_file(str(path))
    message = str(caught.value)
    assert message.startswith(f'TleLoadFile: "{path}" 12 bad element sets, the first 10: lines 1 and 2: ')
    assert [f"lines {2 * k + 1} and {2 * k + 2}: line 2, eccentricity" in message for k in range(12)] == \
        [True] * 10 + [False] * 2
    assert len(message) > 512 and message.endswith('"18x9667" is not digits.')
    part = ctypes.create_string_buffer(513)
    assert native.tessaly.TleGetLoadRefusal(0, part) == len(message) and message.startswith(part.value.decode())
    assert len(_wendrel.MainInterface().last_error_message) <= 512


@pytest.mark.parametrize("method", ["get_lines", "get_arrays"])
def test_reading_an_unknown_key_raises_the_store_message(empty_store, method):
    with pytest.raises(RuntimeError, match=f"^Tle"):
        getattr(T, method)(12345)
    with pytest.raises(OverflowError):
        getattr(T, method)(2**63)


def test_signatures_and_constants():
    import inspect
    assert str(inspect.signature(_wendrel.TLEInterface)) == "()"
    assert str(inspect.signature(_wendrel.ParsedTLE)) == "()"
    assert str(inspect.signature(T.arrays_to_lines)) == "(xa_tle, xs_tle)"
    assert str(inspect.signature(_wendrel.ParsedTLE().get_lines)) == "(remove_nulls=False)"
    assert [(n, getattr(_wendrel.TLEInterface, n)) for n in
            ["TLETYPE_SGP", "TLETYPE_SGP4", "TLETYPE_XP", "TLETYPE_SP"]] == [
        ("TLETYPE_SGP", 0), ("TLETYPE_SGP4", 2), ("TLETYPE_XP", 4), ("TLETYPE_SP", 6)]
    assert "9.6" in T.info
