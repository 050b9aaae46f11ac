"""ObsInterface and ParsedB3: B3 cards and stored observations into records,
the fields each observation type carries and requires, the card written
back, the sensor position of a stored observation, and the store's keys."""
import ctypes
import inspect
import pathlib

import pytest

import _wendrel
from nativelib import buf, darr, last_error, text
import native_api as native

DATA = pathlib.Path(__file__).resolve().parent / "data"
SAMPLE = DATA / "obs_b3_sample.txt"  # one card of each type 0-9 (two of type 5), sensor 211
CARDS = SAMPLE.read_text().splitlines()
I64 = ctypes.c_int64
D, I = ctypes.c_double, ctypes.c_int

O = _wendrel.ObsInterface()
SEN = _wendrel.SensorInterface()

PROPERTIES = [
    "classification", "norad_id", "sensor_number", "epoch", "elevation", "declination",
    "azimuth", "right_ascension", "range", "range_rate", "year_of_equinox", "elevation_rate",
    "azimuth_rate", "range_acceleration", "observation_type", "track_position",
    "association_status", "site_tag", "spadoc_tag", "position"]
MEASUREMENTS = ["elevation", "declination", "azimuth", "right_ascension", "range", "range_rate",
                "year_of_equinox", "elevation_rate", "azimuth_rate", "range_acceleration",
                "position"]

# The measurements each type carries when read.
CARRIED = {
    0: {"range_rate"},
    1: {"elevation", "azimuth"},
    2: {"elevation", "azimuth", "range"},
    3: {"elevation", "azimuth", "range", "range_rate"},
    4: {"elevation", "azimuth", "range", "range_rate", "elevation_rate", "azimuth_rate",
        "range_acceleration"},
    5: {"declination", "right_ascension", "range", "year_of_equinox"},
    6: {"range"},
    7: set(),
    8: {"elevation", "azimuth", "range", "position"},
    9: {"declination", "right_ascension", "range", "year_of_equinox", "position"},
}

# The measurements each type requires for a card, in the order they are checked.
REQUIRED = {
    0: ["range_rate"],
    1: ["elevation", "azimuth"],
    2: ["elevation", "azimuth", "range"],
    3: ["elevation", "azimuth", "range", "range_rate"],
    4: ["elevation", "azimuth", "range", "range_rate", "elevation_rate", "azimuth_rate",
        "range_acceleration"],
    5: ["declination", "right_ascension", "year_of_equinox"],
    6: ["range"],
    8: ["elevation", "azimuth", "position"],
    9: ["declination", "right_ascension", "position", "year_of_equinox"],
}
REQUIRED_TEXT = {
    "range_rate": "Range rate is required for ", "elevation": "Elevation is required for ",
    "azimuth": "Azimuth is required for ", "range": "Range is required for ",
    "elevation_rate": "Elevation rate is required for ",
    "azimuth_rate": "Azimuth rate is required for ",
    "range_acceleration": "Range acceleration is required for ",
    "declination": "Declination is required for ",
    "right_ascension": "Right ascension is required for ",
    "year_of_equinox": "Year of equinox is required for ",
    "position": "Sensor location position is required for ",
}

# Values every card column can hold.
VALUES = {
    "elevation": 45.1234, "declination": -12.345, "azimuth": 123.4567,
    "right_ascension": 187.5, "range": 1234.56, "range_rate": -1.2345, "year_of_equinox": 2,
    "elevation_rate": 0.1234, "azimuth_rate": -0.4321, "range_acceleration": 0.0012,
    "position": [1234.567, -2345.678, 3456.789],
}
EPOCH = 27517.524268391204  # 2025 day 123 12:34:56.789 UTC


@pytest.fixture(scope="module")
def wexla():
    return native.wexla


@pytest.fixture(scope="module")
def dunmar():
    return native.dunmar


@pytest.fixture(scope="module")
def corvane_geo(corvane):
    return corvane


def native_fields(lib, key):
    """ObsGetAllFields of a key: the card's fields as the store gives them."""
    cls, typ = buf(), buf()
    ints = [I() for _ in range(6)]
    dbl = [D() for _ in range(8)]
    pos, vel, extra = darr(3), darr(3), darr(128)
    st = lib.ObsGetAllFields(key, cls, *[ctypes.byref(i) for i in ints[:2]],
                             *[ctypes.byref(d) for d in dbl], typ,
                             *[ctypes.byref(i) for i in ints[2:]], pos, vel, extra)
    return st, cls, ints, dbl, typ, pos


@pytest.fixture
def obs_store(wexla, tmp_path):
    """An empty observation store; the cards it held come back afterwards."""
    n = wexla.ObsGetCount()
    keys = (I64 * max(n, 0))()
    wexla.ObsGetLoaded(2, keys)
    saved = []
    for key in keys:
        st, cls, ints, dbl, typ, pos = native_fields(wexla, key)
        card = buf()
        if st == 0 and wexla.ObsFieldsToB3Card(
                bytes(cls)[:1] or b"U", ints[0], ints[1], *[d.value for d in dbl],
                bytes(typ)[:1], *[i.value for i in ints[2:]], pos, card) == 0:
            saved.append(text(card))
    wexla.ObsRemoveAll()
    yield wexla
    wexla.WexlaTestHookForceCount(0, 0)
    wexla.ObsRemoveAll()
    if saved:
        keep = tmp_path / "saved_b3.txt"
        keep.write_text("\n".join(saved) + "\n")
        wexla.ObsLoadFile(str(keep).encode())


@pytest.fixture
def sensor_store(dunmar):
    """An empty sensor store; its sensors come back afterwards (as arrays)."""
    n = dunmar.SensorGetCount()
    keys = (I64 * max(n, 0))()
    dunmar.SensorGetLoaded(2, keys)
    saved = []
    for key in keys:
        xa, xs = darr(128), buf()
        if dunmar.SensorDataToArray(key, xa, xs) == 0:
            saved.append((list(xa), bytes(xs)))
    dunmar.SensorRemoveAll()
    yield dunmar
    dunmar.SensorRemoveAll()
    for xa, xs in saved:
        dunmar.DunmarTestHookAddSensor(darr(xa), xs)


def complete(observation_type, **changes):
    """A record of the type with every measurement present and writable."""
    p = _wendrel.ParsedB3()
    p.norad_id, p.sensor_number, p.epoch = 25544, 211, EPOCH
    p.observation_type = observation_type
    for name, value in {**VALUES, **changes}.items():
        setattr(p, name, value)
    return p


def fields(p):
    return {name: getattr(p, name) for name in PROPERTIES}


def measurements_present(p):
    return {name for name in MEASUREMENTS if getattr(p, name) is not None}


def card_column(card, column):
    return card[column - 1]


# ---- classes ---------------------------------------------------------------------------

class TestClasses:
    @pytest.mark.parametrize("name,signature", [
        ("parse_line", "(line)"), ("parse_key", "(obs_key)"), ("parse_all", "()"),
        ("load_file", "(file_path)"), ("clear", "()"), ("remove", "(obs_key)"),
        ("get_count", "()"), ("get_keys", "(order)")])
    def test_method_signatures(self, name, signature):
        assert str(inspect.signature(getattr(O, name))) == signature

    def test_record_signature_and_info(self):
        assert str(inspect.signature(_wendrel.ParsedB3().get_line)) == "()"
        assert "9.6" in O.info and O.info == _wendrel.ObsInterface().info

    def test_defaults(self):
        p = _wendrel.ParsedB3()
        assert fields(p) == {
            "classification": "U", "norad_id": 99999, "sensor_number": 999, "epoch": 0.0,
            "elevation": None, "declination": 0.0, "azimuth": None, "right_ascension": 0.0,
            "range": None, "range_rate": None, "year_of_equinox": 0, "elevation_rate": None,
            "azimuth_rate": None, "range_acceleration": None, "observation_type": 9,
            "track_position": 3, "association_status": 4, "site_tag": 0, "spadoc_tag": 0,
            "position": None}
        assert type(p.epoch) is float and type(p.declination) is float
        assert type(p.year_of_equinox) is int

    def test_properties_in_declaration_order(self):
        names = [n for n, v in vars(_wendrel.ParsedB3).items()
                 if type(v).__name__ == "getset_descriptor" and not n.startswith("__")]
        assert names == PROPERTIES

    @pytest.mark.parametrize("name", PROPERTIES)
    def test_deleting_a_property_is_refused(self, name):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(_wendrel.ParsedB3(), name)

    @pytest.mark.parametrize("name,value,read_back", [
        ("classification", "S", "S"), ("norad_id", True, 1), ("epoch", 3, 3.0),
        ("elevation", 7, 7.0), ("declination", None, None), ("year_of_equinox", None, None),
        ("year_of_equinox", 3, 3), ("position", (1, 2, 3), [1.0, 2.0, 3.0]),
        ("position", None, None), ("observation_type", -1, -1)])
    def test_assignment(self, name, value, read_back):
        p = _wendrel.ParsedB3()
        setattr(p, name, value)
        got = getattr(p, name)
        assert got == read_back and type(got) is type(read_back)

    @pytest.mark.parametrize("name,value,error,message", [
        ("norad_id", 1.0, TypeError, "argument 'norad_id': "),
        ("norad_id", 2**31, OverflowError, None),
        ("year_of_equinox", 2.5, TypeError, "argument 'year_of_equinox': "),
        ("classification", None, TypeError, "argument 'classification': "),
        ("classification", b"U", TypeError, "argument 'classification': "),
        ("elevation", "1", TypeError, "argument 'elevation': "),
        ("epoch", None, TypeError, "argument 'epoch': "),
        ("position", [1.0, 2.0], ValueError, "expected a sequence of length 3 (got 2)"),
        ("position", 5.0, TypeError, "argument 'position': "),
        ("position", [1.0, "y", 3.0], TypeError, "argument 'position': ")])
    def test_refused_assignment_leaves_the_field(self, name, value, error, message):
        p = complete(9)
        before = getattr(p, name)
        with pytest.raises(error) as caught:
            setattr(p, name, value)
        if message:
            assert str(caught.value).startswith(message)
        assert getattr(p, name) == before


# ---- the card of a record --------------------------------------------------------------------

class TestGetLine:
    def test_default_record_needs_a_position(self):
        with pytest.raises(RuntimeError, match="^Sensor location position is required for 9$"):
            _wendrel.ParsedB3().get_line()

    @pytest.mark.parametrize("observation_type,index", [
        (t, i) for t, names in REQUIRED.items() for i in range(len(names))])
    def test_first_absent_required_field_is_named(self, observation_type, index):
        names = REQUIRED[observation_type]
        want = REQUIRED_TEXT[names[index]] + str(observation_type)
        only = complete(observation_type, **{names[index]: None})
        with pytest.raises(RuntimeError) as caught:
            only.get_line()
        assert str(caught.value) == want
        rest = complete(observation_type, **{name: None for name in names[index:]})
        with pytest.raises(RuntimeError) as caught:
            rest.get_line()
        assert str(caught.value) == want

    @pytest.mark.parametrize("observation_type", [7, -1, 10, -2147483648, 2147483647])
    def test_unsupported_types(self, observation_type):
        with pytest.raises(RuntimeError) as caught:
            complete(observation_type).get_line()
        assert str(caught.value) == f"Unsupported observation type: {observation_type}"

    @pytest.mark.parametrize("observation_type", sorted(REQUIRED))
    def test_card_round_trip(self, observation_type):
        p = complete(observation_type)
        p.track_position, p.association_status = 5, 1
        card = p.get_line()
        assert card == card.strip() and card_column(card, 75) == str(observation_type)
        back = O.parse_line(card)
        assert measurements_present(back) == CARRIED[observation_type]
        for name in CARRIED[observation_type]:
            assert getattr(back, name) == pytest.approx(VALUES[name], abs=1e-9)
        assert (back.norad_id, back.sensor_number, back.track_position,
                back.association_status) == (25544, 211, 5, 1)
        assert back.epoch == pytest.approx(EPOCH, abs=1e-8)

    @pytest.mark.parametrize("line", [c for c in CARDS if c[74] != "7"])
    def test_sample_cards_come_back_column_for_column(self, line):
        want = line.rstrip()
        if want[74] in "59" and want[23] == " ":  # declinations are written signed
            want = want[:23] + "+" + want[24:]
        assert O.parse_line(line).get_line() == want

    @pytest.mark.parametrize("observation_type,year", [(5, 3), (9, 1)])
    def test_year_of_equinox_goes_into_the_range_rate_slot(self, observation_type, year):
        p = complete(observation_type, year_of_equinox=year, range_rate=5.0)
        card = p.get_line()
        assert card_column(card, 74) == str(year)
        back = O.parse_line(card)
        assert back.year_of_equinox == year and back.range_rate is None

    def test_unused_values_do_not_change_the_card(self):
        plain = complete(1, range=None, range_rate=None, declination=None)
        assert complete(1).get_line() == plain.get_line()

    @pytest.mark.parametrize("classification,column", [("", "U"), ("S", "S"), ("C extra", "C"),
                                                       (" ", " "), (" U", " ")])
    def test_classification_first_character(self, classification, column):
        p = complete(2, classification=classification)
        card = p.get_line()
        assert card_column(card, 1) == column
        # a blank first column stays: the card reads back to the same fields
        back = O.parse_line(card)
        assert card[1:] == complete(2).get_line()[1:] and back.classification == column.strip()
        assert (back.norad_id, back.sensor_number) == (25544, 211)
        for name in CARRIED[2]:
            assert getattr(back, name) == pytest.approx(VALUES[name], abs=1e-9)

    @pytest.mark.parametrize("changes,field", [
        ({"epoch": 0.0}, "observation time"),           # 1949: a two-digit year cannot hold it
        ({"elevation": 95.0}, "elevation"),
        ({"norad_id": 340000}, "satellite number"),
        ({"classification": "\u00e9"}, "classification"),
        ({"range": float("nan")}, "range")])
    def test_a_card_the_store_cannot_write_raises_its_message(self, changes, field):
        p = complete(2, **changes)
        with pytest.raises(RuntimeError) as caught:
            p.get_line()
        message = str(caught.value)
        assert message == last_error() and message.startswith("ObsFieldsToB3Card: ")
        assert field in message


# ---- reading cards ---------------------------------------------------------------------------

class TestParseLine:
    @pytest.mark.parametrize("line", CARDS)
    def test_fields_follow_the_type(self, wexla, line):
        p = O.parse_line(line)
        cls, typ = buf(), buf()
        ints = [I() for _ in range(6)]
        dbl = [D() for _ in range(8)]
        pos = darr(3)
        assert wexla.ObsB3Parse(buf(line), cls, *[ctypes.byref(i) for i in ints[:2]],
                                *[ctypes.byref(d) for d in dbl], typ,
                                *[ctypes.byref(i) for i in ints[2:]], pos) == 0
        t = int(text(typ))
        assert p.observation_type == t
        assert measurements_present(p) == CARRIED[t]
        time, a1, a2, rng, rr, elr, azr, racc = [d.value for d in dbl]
        want = {"elevation": a1, "azimuth": a2, "declination": a1, "right_ascension": a2,
                "range": rng, "range_rate": rr, "year_of_equinox": int(rr),
                "elevation_rate": elr, "azimuth_rate": azr, "range_acceleration": racc,
                "position": list(pos)}
        for name in CARRIED[t]:
            assert getattr(p, name) == want[name]
        assert (p.classification, p.norad_id, p.sensor_number, p.epoch) == \
               (text(cls).strip(), ints[0].value, ints[1].value, time)
        assert [p.track_position, p.association_status, p.site_tag, p.spadoc_tag] == \
               [i.value for i in ints[2:]]

    def test_type_5_gives_the_year_of_equinox_and_no_range_rate(self):
        p = O.parse_line(next(c for c in CARDS if c[74] == "5"))
        assert p.range_rate is None and p.year_of_equinox == 2

    @pytest.mark.parametrize("observation_type,position", [
        ("8", [1234.567, -0.001, 99999.999]), ("9", [-42164.0, 0.0, 1.0])])
    def test_own_position_of_types_8_and_9(self, observation_type, position):
        p = O.parse_line(next(c for c in CARDS if c[74] == observation_type))
        assert p.position == position

    @pytest.mark.parametrize("line", ["", "X" * 80, CARDS[1][:40], CARDS[1][:74] + "A"])
    def test_a_bad_card_raises_the_last_error(self, line):
        with pytest.raises(RuntimeError) as caught:
            O.parse_line(line)
        assert str(caught.value) == last_error() and last_error().startswith("ObsB3Parse: ")

    def test_keyword_and_conversion_errors(self):
        assert O.parse_line(line=CARDS[1]).observation_type == 1
        with pytest.raises(TypeError, match="^argument 'line': "):
            O.parse_line(None)
        with pytest.raises(TypeError, match="^argument 'obs_key': "):
            O.parse_key(1.0)
        with pytest.raises(TypeError, match="^argument 'order': "):
            O.get_keys("0")


# ---- the store -----------------------------------------------------------------------------------

def load_sample():
    O.load_file(str(SAMPLE))
    return O.get_keys(0)


class TestStore:
    def test_load_count_keys_and_orders(self, obs_store):
        assert O.load_file(str(SAMPLE)) is None
        assert O.get_count() == len(CARDS)
        keys = O.get_keys(0)
        assert keys == sorted(keys) and O.get_keys(1) == keys[::-1]
        assert O.get_keys(2) == keys and sorted(O.get_keys(9)) == keys

    @pytest.mark.parametrize("name", ["missing.b3", "d\u00e9j\u00e0/x.b3", "long/" + "x" * 600])
    def test_load_failure_names_the_whole_path_and_the_reason(self, obs_store, tmp_path, name):
        # The fixed text and the path as given, then why: the store's own
        # message, or a path longer than a native text (handed over cut, it
        # would name another file).
        path = str(tmp_path / name)
        with pytest.raises(RuntimeError) as caught:
            O.load_file(file_path=path)
        if len(path.encode()) > 512:
            reason = f"File path is {len(path.encode())} bytes long, more than the 512 bytes a native text buffer carries"
        else:
            reason = f'ObsLoadFile: the file "{path}" does not exist.'
        assert str(caught.value) == "Error loading B3 file: " + path + ": " + reason

    def test_a_file_with_a_bad_card_is_refused_whole(self, obs_store, tmp_path):
        bad = tmp_path / "bad.b3"
        bad.write_text(CARDS[1] + "\n" + "X" * 80 + "\n")
        with pytest.raises(RuntimeError) as caught:
            O.load_file(str(bad))
        assert str(caught.value).startswith(f'Error loading B3 file: {bad}: ObsLoadFile: "{bad}" line 2: ')
        assert O.get_count() == 0

    def test_a_path_with_a_zero_byte_is_refused(self, obs_store):
        with pytest.raises(ValueError, match="^embedded null byte$"):
            O.load_file(str(SAMPLE) + "\0x")
        assert O.get_count() == 0

    def test_remove_and_clear_report_nothing(self, obs_store):
        keys = load_sample()
        assert O.remove(keys[0]) is None and O.get_count() == len(CARDS) - 1
        assert O.remove(keys[0]) is None and O.remove(-5) is None
        assert O.clear() is None and O.get_count() == 0
        assert O.clear() is None

    def test_empty_store(self, obs_store):
        assert O.get_keys(0) == [] and O.parse_all() == [] and O.get_count() == 0

    def test_a_negative_count_reads_as_no_observations(self, obs_store):
        load_sample()
        obs_store.WexlaTestHookForceCount(1, -4)
        assert O.get_count() == -4
        assert O.get_keys(9) == [] and O.parse_all() == []

    def test_a_count_beyond_the_stored_keys_fails_on_the_zero_key(self, obs_store):
        load_sample()
        obs_store.WexlaTestHookForceCount(1, len(CARDS) + 1)
        assert O.get_keys(0)[-1] == 0
        with pytest.raises(RuntimeError) as caught:
            O.parse_all()
        assert str(caught.value) == last_error() != ""

    def test_unknown_key_raises_the_last_error(self, obs_store, sensor_store):
        with pytest.raises(RuntimeError) as caught:
            O.parse_key(12345)
        assert str(caught.value) == last_error() != ""


class TestParseKey:
    def test_records_match_the_cards_without_a_sensor(self, obs_store, sensor_store):
        keys = load_sample()
        for key, line in zip(keys, CARDS):
            by_key, by_line = O.parse_key(key), O.parse_line(line)
            assert fields(by_key) == fields(by_line)  # no sensor: no position for 0-7
        assert [fields(p) for p in O.parse_all()] == [fields(O.parse_key(k)) for k in keys]

    def test_sensor_position_from_a_geodetic_sensor(self, obs_store, sensor_store, corvane_geo):
        keys = load_sample()
        SEN.load_card("211,3,42.6175,-71.4906,0.1230,0,0,0,0,0,0,0,,,,,,,SITE")
        want = darr(3)
        corvane_geo.LLHToEFGPos(darr([42.6175, -71.4906, 0.123]), want)
        records = O.parse_all()
        for key, line, p in zip(keys, CARDS, records):
            t = int(line[74])
            if t in (8, 9):
                assert p.position == O.parse_line(line).position
            else:
                assert p.position == list(want)
            assert fields(O.parse_key(key)) == fields(p)

    def test_sensor_position_from_an_earth_fixed_sensor(self, obs_store, sensor_store,
                                                        corvane_geo):
        keys = load_sample()
        efg = [1214.5, -4712.3, 4058.8]
        SEN.load_card("211,2,%r,%r,%r,0,0,0,0,0,0,0,,,,,,,SITE" % tuple(efg))
        lla, want = darr(3), darr(3)
        corvane_geo.EFGPosToLLH(darr(efg), lla)
        corvane_geo.LLHToEFGPos(lla, want)
        assert O.parse_key(keys[2]).position == list(want)
        assert O.parse_key(keys[2]).position == pytest.approx(efg, abs=1e-3)

    @pytest.mark.parametrize("slots", [
        {10: 4.0, 11: 7000.0},    # inertial: no location
        {10: 2.0},                # Earth-fixed zero vector: no location
        {10: 7.0, 11: 1.0},       # unknown location type: the record fails
    ])
    def test_sensor_without_location_leaves_the_position_absent(
            self, obs_store, sensor_store, slots):
        keys = load_sample()
        xa = [0.0] * 128
        xa[0] = 211.0
        for slot, value in slots.items():
            xa[slot] = value
        assert sensor_store.DunmarTestHookAddSensor(darr(xa), buf("211")) > 0
        p = O.parse_key(keys[2])
        assert p.observation_type == 2 and p.position is None
        assert O.parse_key(keys[9]).position is not None

    def test_sensor_of_another_number_is_not_used(self, obs_store, sensor_store):
        keys = load_sample()
        SEN.load_card("212,3,1,2,3,0,0,0,0,0,0,0,,,,,,,OTHER")
        assert O.parse_key(keys[1]).position is None

    def test_record_is_detached(self, obs_store, sensor_store):
        keys = load_sample()
        p = O.parse_key(keys[1])
        O.clear()
        assert p.observation_type == 1 and p.elevation == 45.1234
        p.elevation = 10.0
        assert p.get_line()[23:29] == "100000"
        assert O.get_count() == 0
