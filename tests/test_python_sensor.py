"""SensorInterface and ParsedSensor: loading sensors, reading their arrays,
the geodetic location of each location type, the detached ParsedSensor
record and the removal of sensors without a usable location."""
import ctypes
import inspect
import math
import pathlib

import pytest

import _wendrel
from nativelib import buf, darr, last_error, text
import native_api as native

DATA = pathlib.Path(__file__).resolve().parent / "data"
SAMPLE = DATA / "sen_sample.txt"  # sensors 211 (LLH), 334 (EFG), 745 (ECR), 902 (ECI), 411 (EFG 0)
I64 = ctypes.c_int64

S = _wendrel.SensorInterface()
NAN = float("nan")

RECORD_PROPERTIES = [
    "key", "number", "minimum_range", "maximum_range", "range_rate_limit",
    "apply_range_limits", "mobile", "latitude", "longitude", "altitude",
    "astronomical_latitude", "astronomical_longitude", "azimuth_noise", "elevation_noise",
    "range_noise", "range_rate_noise", "azimuth_rate_noise", "elevation_rate_noise",
    "description"]


@pytest.fixture(scope="module")
def dunmar():
    return native.dunmar


@pytest.fixture(scope="module")
def corvane_geo(corvane):
    return corvane


def efg_to_llh(lib, efg):
    out = darr(3)
    lib.EFGPosToLLH(darr(efg), out)
    return list(out)


def llh_to_efg(lib, llh):
    out = darr(3)
    lib.LLHToEFGPos(darr(llh), out)
    return list(out)


@pytest.fixture
def store(dunmar):
    """An empty sensor store; what it held before comes back afterwards
    (as arrays, under new keys)."""
    saved = []
    n = dunmar.SensorGetCount()
    keys = (I64 * max(n, 0))()
    dunmar.SensorGetLoaded(2, keys)
    for key in keys:
        xa, xs = darr(128), buf()
        if dunmar.SensorDataToArray(key, xa, xs) == 0:
            saved.append((list(xa), bytes(xs)))
    dunmar.SensorRemoveAll()
    yield dunmar
    dunmar.DunmarTestHookForceCount(0, 0)
    dunmar.SensorRemoveAll()
    for xa, xs in saved:
        dunmar.DunmarTestHookAddSensor(darr(xa), xs)


def add(lib, slots, text_part=b"999"):
    """Stores a sensor array as it is (values no card can carry); its key."""
    xa = [0.0] * 128
    for slot, value in slots.items():
        xa[slot] = value
    raw = text_part.encode() if isinstance(text_part, str) else text_part
    key = lib.DunmarTestHookAddSensor(darr(xa), ctypes.create_string_buffer(raw, 513))
    assert key > 0
    return key


def sample_keys():
    S.load_file(str(SAMPLE))
    return {S.parse_key(k).number: k for k in S.get_keys(0)}


# ---- the facade and the record class -------------------------------------------

class TestClasses:
    @pytest.mark.parametrize("name,signature", [
        ("load_card", "(card)"), ("load_file", "(file_path)"), ("remove", "(sen_key)"),
        ("clear", "()"), ("get_count", "()"), ("get_keys", "(order)"),
        ("get_arrays", "(sen_key)"), ("get_lla", "(sen_key)"),
        ("get_astronomical_ll", "(sen_key)"), ("parse_key", "(sen_key)"),
        ("parse_all", "()"), ("prune_missing_locations", "()")])
    def test_method_signatures(self, name, signature):
        assert str(inspect.signature(getattr(S, name))) == signature

    def test_info_is_the_store_text(self):
        assert "9.6" in S.info and S.info == _wendrel.SensorInterface().info

    def test_parsed_sensor_cannot_be_made_from_python(self):
        with pytest.raises(TypeError):
            _wendrel.ParsedSensor()
        assert str(inspect.signature(_wendrel.ParsedSensor.from_number)) == "(number)"

    def test_record_properties_in_order_and_read_only(self, store):
        names = [n for n, v in vars(_wendrel.ParsedSensor).items()
                 if type(v).__name__ == "getset_descriptor" and not n.startswith("__")]
        assert names == RECORD_PROPERTIES
        p = S.parse_key(sample_keys()[211])
        for name in RECORD_PROPERTIES:
            with pytest.raises(AttributeError):
                setattr(p, name, getattr(p, name))
            with pytest.raises(AttributeError):
                delattr(p, name)

    @pytest.mark.parametrize("call,error,prefix", [
        (lambda: S.get_keys(1.0), TypeError, "argument 'order': "),
        (lambda: S.get_keys(2**31), OverflowError, None),
        (lambda: S.get_lla(2**63), OverflowError, None),
        (lambda: S.parse_key("1"), TypeError, "argument 'sen_key': "),
        (lambda: S.load_card(None), TypeError, "argument 'card': "),
        (lambda: _wendrel.ParsedSensor.from_number(2.0), TypeError, "argument 'number': "),
        (lambda: S.get_arrays(), TypeError, None),
        (lambda: S.get_arrays(sen_key=1, order=2), TypeError, None)])
    def test_argument_conversions(self, call, error, prefix):
        with pytest.raises(error) as caught:
            call()
        if prefix:
            assert str(caught.value).startswith(prefix)


# ---- loading, listing, removing ----------------------------------------------------

class TestStore:
    def test_file_keys_count_and_read_order(self, store):
        S.load_file(str(SAMPLE))
        assert S.get_count() == 5
        keys = S.get_keys(0)
        assert keys == sorted(keys) and S.get_keys(1) == keys[::-1]
        assert S.get_keys(2) == keys and sorted(S.get_keys(9)) == keys
        assert [p.number for p in S.parse_all()] == [211, 334, 745, 902, 411]
        assert [p.key for p in S.parse_all()] == keys

    def test_load_card_and_keyword_arguments(self, store):
        S.load_card(card="17,3,10.0,20.0,0.1,0,0,0,0,0,0,0,,,,,,,MY SITE")
        (key,) = S.get_keys(order=0)
        assert S.get_lla(sen_key=key) == [10.0, 20.0, 0.1]
        assert _wendrel.ParsedSensor.from_number(number=17).key == key

    @pytest.mark.parametrize("call", [
        lambda: S.load_card("211,9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,BAD TYPE"),
        lambda: S.load_card(""),
        lambda: S.load_file("/nonexistent/sensors.txt"),
        lambda: S.remove(123456789),
        lambda: S.get_arrays(123456789),
        lambda: S.get_lla(123456789),
        lambda: S.get_astronomical_ll(123456789),
        lambda: S.parse_key(123456789),
        lambda: _wendrel.ParsedSensor.from_number(555)])
    def test_store_failures_raise_the_last_error(self, store, call):
        with pytest.raises(RuntimeError) as caught:
            call()
        assert str(caught.value) == last_error() != ""

    def test_a_file_path_with_a_zero_byte_is_refused(self, store):
        with pytest.raises(ValueError, match="^embedded null byte$"):
            S.load_file(str(SAMPLE) + "\0.bak")
        assert S.get_count() == 0

    def test_remove_and_clear(self, store):
        keys = sample_keys()
        S.remove(keys[334])
        assert S.get_count() == 4 and keys[334] not in S.get_keys(0)
        S.clear()
        assert S.get_count() == 0 and S.get_keys(0) == []

    def test_empty_store(self, store):
        assert S.get_keys(0) == [] and S.parse_all() == []
        assert S.prune_missing_locations() is None

    def test_a_negative_count_reads_as_no_sensors(self, store):
        sample_keys()
        store.DunmarTestHookForceCount(1, -3)
        assert S.get_count() == -3
        assert S.get_keys(0) == [] and S.parse_all() == []
        S.prune_missing_locations()
        store.DunmarTestHookForceCount(0, 0)
        assert S.get_count() == 5

    def test_a_count_beyond_the_stored_keys_fails_on_the_zero_key(self, store):
        sample_keys()
        store.DunmarTestHookForceCount(1, 6)
        assert S.get_keys(0)[-1] == 0
        with pytest.raises(RuntimeError) as caught:
            S.parse_all()
        assert str(caught.value) == last_error()

    def test_get_arrays_is_the_store_array_and_untrimmed_text(self, store):
        key = sample_keys()[411]
        xa, xs = S.get_arrays(key)
        want_xa, want_xs = darr(128), buf()
        assert store.SensorDataToArray(key, want_xa, want_xs) == 0
        assert type(xa) is list and len(xa) == 128 and xa == list(want_xa)
        assert xs == text(want_xs) == "411  NO LOCATION".ljust(27)
        assert S.get_astronomical_ll(S.get_keys(0)[0]) == [42.6175, -71.4906]


# ---- locations ---------------------------------------------------------------------

class TestLocation:
    def test_geodetic_sensor_is_unchanged(self, store):
        key = add(store, {0: 17, 10: 3, 11: 10.0, 12: 20.0, 13: 0.1})
        assert S.get_lla(key) == [10.0, 20.0, 0.1]
        p = S.parse_key(key)
        assert (p.latitude, p.longitude, p.altitude) == (10.0, 20.0, 0.1)

    @pytest.mark.parametrize("number", [334, 745])
    def test_earth_fixed_sensors_convert_without_polar_motion(self, store, corvane_geo, number):
        key = sample_keys()[number]
        xa, _ = S.get_arrays(key)
        efg = xa[11:14]
        lla = S.get_lla(key)
        assert lla == efg_to_llh(corvane_geo, efg)
        # the geodetic formula is of second order: centimetres at the surface
        assert llh_to_efg(corvane_geo, lla) == pytest.approx(efg, abs=1e-3)
        p = S.parse_key(key)
        assert [p.latitude, p.longitude, p.altitude] == lla

    @pytest.mark.parametrize("slots", [
        {10: 2, 11: 0.0, 12: 0.0, 13: 0.0},    # Earth-fixed zero vector
        {10: 1, 11: -0.0, 12: 0.0, 13: -0.0},  # ECR, signed zeros
        {10: 4, 11: 7000.0, 12: 0.0, 13: 0.0},  # inertial
    ])
    def test_no_location_is_none_and_pruned(self, store, slots):
        key = add(store, {0: 17, **slots})
        keep = add(store, {0: 18, 10: 3, 11: 1.0, 12: 2.0, 13: 3.0})
        assert S.get_lla(key) is None
        p = S.parse_key(key)
        assert p.latitude is None and p.longitude is None and p.altitude is None
        S.prune_missing_locations()
        assert S.get_keys(0) == [keep]

    @pytest.mark.parametrize("loc_type", [0.0, 5.0, 7.0, -1.0, NAN, 1e300])
    def test_unknown_location_type_raises_and_is_pruned_silently(self, store, loc_type):
        key = add(store, {0: 17, 10: loc_type, 11: 1.0, 12: 2.0, 13: 3.0})
        for call in (lambda: S.get_lla(key), lambda: S.parse_key(key), S.parse_all):
            with pytest.raises(RuntimeError, match=r"^Unknown sensor location type\.$"):
                call()
        with pytest.raises(RuntimeError, match=r"^Unknown sensor location type\.$"):
            _wendrel.ParsedSensor.from_number(17)
        assert S.prune_missing_locations() is None
        assert S.get_keys(0) == []

    def test_location_type_is_truncated(self, store, corvane_geo):
        key = add(store, {0: 17, 10: 2.9, 11: 1214.5, 12: -4712.3, 13: 4058.8})
        assert S.get_lla(key) == efg_to_llh(corvane_geo, [1214.5, -4712.3, 4058.8])
        key = add(store, {0: 18, 10: 3.99, 11: 1.0, 12: 2.0, 13: 3.0})
        assert S.get_lla(key) == [1.0, 2.0, 3.0]

    def test_prune_stops_at_a_failing_removal(self, store):
        # A count one beyond the stored sensors lists key 0 last: it has no
        # array, and its removal fails after the others were pruned.
        keys = sample_keys()
        store.DunmarTestHookForceCount(1, 6)
        with pytest.raises(RuntimeError) as caught:
            S.prune_missing_locations()
        assert str(caught.value) == last_error() != ""
        store.DunmarTestHookForceCount(0, 0)
        assert S.get_keys(0) == [keys[211], keys[334], keys[745]]

    def test_prune_keeps_located_sensors_of_the_sample(self, store):
        keys = sample_keys()
        S.prune_missing_locations()
        assert S.get_keys(0) == [keys[211], keys[334], keys[745]]


# ---- the record -----------------------------------------------------------------------

class TestRecord:
    def test_sample_record(self, store):
        p = S.parse_key(sample_keys()[334])
        assert p.number == 334 and type(p.number) is int
        assert (p.minimum_range, p.maximum_range, p.range_rate_limit) == (100.0, 5000.0, 8.5)
        assert p.apply_range_limits is True and p.mobile is False
        assert (p.astronomical_latitude, p.astronomical_longitude) == (0.0, 0.0)
        assert (p.azimuth_noise, p.elevation_noise, p.range_noise) == (0.02, 0.02, 0.05)
        assert (p.range_rate_noise, p.azimuth_rate_noise, p.elevation_rate_noise) == (None,) * 3
        assert p.description == "EARTH-FIXED SITE"

    def test_flags(self, store):
        p = S.parse_key(add(store, {0: 17, 6: 1.0, 7: 1.0, 10: 4}))
        assert p.apply_range_limits is False and p.mobile is True
        p = S.parse_key(add(store, {0: 18, 6: -0.0, 7: 0.5, 10: 4}))
        assert p.apply_range_limits is True and p.mobile is False

    @pytest.mark.parametrize("slot0,number", [
        (1.0e12, 2147483647), (-1e300, -2147483648), (-2.9, -2), (2.9, 2), (NAN, 0)])
    def test_number_saturates(self, store, slot0, number):
        assert S.parse_key(add(store, {0: slot0, 10: 4})).number == number

    @pytest.mark.parametrize("slot,name", [
        (3, "minimum_range"), (4, "maximum_range"), (5, "range_rate_limit"),
        (110, "azimuth_noise"), (111, "elevation_noise"), (112, "range_noise"),
        (113, "range_rate_noise"), (114, "azimuth_rate_noise"), (115, "elevation_rate_noise")])
    def test_zero_slots_are_none_and_nan_is_a_value(self, store, slot, name):
        assert getattr(S.parse_key(add(store, {0: 1, 10: 4, slot: 0.0})), name) is None
        assert getattr(S.parse_key(add(store, {0: 2, 10: 4, slot: -0.0})), name) is None
        assert math.isnan(getattr(S.parse_key(add(store, {0: 3, 10: 4, slot: NAN})), name))
        assert getattr(S.parse_key(add(store, {0: 4, 10: 4, slot: -1.5})), name) == -1.5

    @pytest.mark.parametrize("text_part,description", [
        ("017" + " " * 24, None),
        ("017   TWO  WORDS   ", "TWO  WORDS"),
        ("017" + "X" * 24 + "TAIL", "X" * 24),   # bytes past 26 are not the description
        ("017AB", "AB"),                          # a text part shorter than 27 bytes
        ("017", None), ("0", None), ("", None),
        ("017\tTAB\n", "TAB"),
        ("017" + "A" * 23 + "\u00e9", "A" * 23 + "\ufffd"),  # a character cut at byte 27
        ("01\u00e9BC", "\ufffdBC"),                          # ... and at byte 3
    ])
    def test_description(self, store, text_part, description):
        p = S.parse_key(add(store, {0: 17, 10: 4}, text_part))
        assert p.description == description

    def test_record_is_detached(self, store):
        keys = sample_keys()
        p = S.parse_key(keys[211])
        S.clear()
        assert p.key == keys[211] and p.latitude == 42.6175 and p.description == "GEODETIC RADAR"

    def test_from_number_and_parse_key_agree(self, store):
        keys = sample_keys()
        for number, key in keys.items():
            a, b = _wendrel.ParsedSensor.from_number(number), S.parse_key(key)
            assert [getattr(a, n) for n in RECORD_PROPERTIES] == \
                   [getattr(b, n) for n in RECORD_PROPERTIES]
