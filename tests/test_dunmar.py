"""libdunmar, the sensor store: sensor cards into the sensor array, keys by
sensor number, files, duplicates and refusals."""
import ctypes
import math
import pathlib
import struct
import threading

import pytest

from nativelib import buf, darr, last_error, last_info, text
from store_helpers import check_forced_count, loaded_keys
import native_api as native

DATA = pathlib.Path(__file__).resolve().parent / "data"
SAMPLE = DATA / "sen_sample.txt"
I64 = ctypes.c_int64

# card field -> xa_sen slot, in card order
SLOTS = [0, 10, 11, 12, 13, 14, 15, 3, 4, 5, 6, 7, 110, 111, 112, 113, 114, 115]


@pytest.fixture(scope="module")
def dunmar():
    return native.dunmar


@pytest.fixture
def store(dunmar, hestal):
    mode = hestal.GetDupKeyMode()
    hestal.SetDupKeyMode(0)
    dunmar.SensorRemoveAll()
    yield dunmar
    dunmar.DunmarTestHookForceCount(0, 0)
    dunmar.SensorRemoveAll()
    hestal.SetDupKeyMode(mode)


def arrays(lib, key):
    xa, xs = darr(128, fill=-7.0), buf("stale")
    st = lib.SensorDataToArray(key, xa, xs)
    return st, list(xa), text(xs)


def keys(lib, order):
    return loaded_keys(lib.SensorGetCount, lib.SensorGetLoaded, order)


def card(*values, desc="TEST SENSOR"):
    """A card from 18 numbers (texts or numbers) and a description."""
    assert len(values) == 18
    return ",".join(str(v) for v in values) + "," + desc


GOOD = ["211", "3", "42.62", "-71.49", "0.123", "42.6", "-71.5", "10", "40000", "8", "0", "1",
        "0.01", "0.02", "0.003", "0.0004", "0.5", "0.6"]


def test_info_text(dunmar):
    b = buf()
    dunmar.SensorGetInfo(b)
    assert "9.6" in text(b) and "Dunmar" in text(b)


def test_card_fills_every_slot(store):
    assert store.SensorLoadCard(buf(card(*GOOD, desc="  MILLSTONE, MA   "))) == 0, last_error()
    key = store.SensorGetSenKey(211)
    assert key >= 1
    st, xa, xs = arrays(store, key)
    assert st == 0
    want = [0.0] * 128
    for slot, v in zip(SLOTS, GOOD):
        want[slot] = float(v)
    assert xa == want  # every other slot 0, every number exactly as the text
    assert xs == "211" + "  MILLSTONE, MA".ljust(24)  # commas allowed in the description
    assert len(xs) == 27


@pytest.mark.parametrize("value", ["0.1", "1e-300", "-0.0", "6378.137000000001", "1.7976931348623157e308",
                                   "+5", "  12.5  ", "4.9406564584124654e-324"])
def test_numbers_are_read_exactly(store, value):
    vals = list(GOOD)
    vals[1] = "2"
    vals[2] = value
    assert store.SensorLoadCard(buf(card(*vals))) == 0, last_error()
    st, xa, _ = arrays(store, store.SensorGetSenKey(211))
    want = float(value.strip())
    assert struct.pack("<d", xa[11]) == struct.pack("<d", want)  # bit for bit, sign of zero included


def test_empty_optional_fields_read_zero(store):
    vals = ["7", "4"] + [""] * 16
    assert store.SensorLoadCard(buf(card(*vals, desc=""))) == 0, last_error()
    st, xa, xs = arrays(store, store.SensorGetSenKey(7))
    assert xa[0] == 7.0 and xa[10] == 4.0 and sum(abs(v) for v in xa) == 11.0
    assert xs == "  7" + " " * 24


BAD = [
    ("few-fields", ",".join(GOOD[:10]), "the card has 10 fields"),
    ("number-missing", card("", *GOOD[1:]), "field 1 (sensor number) is empty"),
    ("number-0", card("0", *GOOD[1:]), "field 1 (sensor number) is not 1 to 999"),
    ("number-1000", card("1000", *GOOD[1:]), "field 1 (sensor number) is not 1 to 999"),
    ("number-real", card("21.5", *GOOD[1:]), "field 1 (sensor number) is not an integer"),
    ("type-7", card(GOOD[0], "7", *GOOD[2:]), "field 2 (location type) is not a known location type"),
    ("type-0", card(GOOD[0], "0", *GOOD[2:]), "field 2 (location type) is not a known location type"),
    ("type-empty", card(GOOD[0], " ", *GOOD[2:]), "field 2 (location type) is empty"),
    ("nan", card(*GOOD[:7], "nan", *GOOD[8:]), "field 8 (minimum range) is not a finite number"),
    ("inf", card(*GOOD[:3], "inf", *GOOD[4:]), "field 4 (location 2) is not a finite number"),
    ("comma-decimal", card(*GOOD[:4], "0;1", *GOOD[5:]), "field 5 (location 3) is not a finite number"),
    ("letters", card(*GOOD[:9], "fast", *GOOD[10:]), "field 10 (range-rate limit) is not a finite number"),
    ("inner-blank", card(*GOOD[:2], "42 .6", *GOOD[3:]), "field 3 (location 1) is not a finite number"),
    ("negative-range", card(*GOOD[:8], "-1", *GOOD[9:]), "field 9 (maximum range) is negative"),
    ("negative-noise", card(*GOOD[:17], "-0.1"), "field 18 (elevation-rate noise) is negative"),
    ("flag-2", card(*GOOD[:10], "2", *GOOD[11:]), "field 11 (range-limits flag) is not 0 or 1"),
    ("mobile-real", card(*GOOD[:11], "1.0", *GOOD[12:]), "field 12 (mobile flag) is not an integer"),
    ("latitude-91", card(*GOOD[:2], "91", *GOOD[3:]), "field 3 (location 1) is outside -90 to 90"),
    ("longitude-361", card(*GOOD[:3], "361", *GOOD[4:]), "field 4 (location 2) is outside -360 to 360"),
    ("astro-latitude", card(*GOOD[:5], "-90.5", *GOOD[6:]), "field 6 (astronomical latitude) is outside"),
    ("description-25", card(*GOOD, desc="X" * 25), "field 19 (description) has 25 characters"),
    ("non-ascii", card(*GOOD, desc="CAF\xc9"), "is the byte 0xC9"),
    ("nbsp", card(GOOD[0], "3\xa0", *GOOD[2:]), "character 6 is the byte 0xA0"),
    ("tab", card(*GOOD, desc="A\tB"), "is the byte 0x09"),
]


@pytest.mark.parametrize("text_,needle", [b[1:] for b in BAD], ids=[b[0] for b in BAD])
def test_bad_cards_are_refused_naming_the_field(store, text_, needle):
    assert store.SensorLoadCard(buf(text_)) == 2
    msg = last_error()
    assert msg.startswith("SensorLoadCard: ") and needle in msg, msg
    assert store.SensorGetCount() == 0


def test_location_other_than_geodetic_is_not_range_checked(store):
    vals = list(GOOD)
    vals[1], vals[2], vals[3], vals[4] = "2", "1214.5", "-4712.3", "4058.8"
    assert store.SensorLoadCard(buf(card(*vals))) == 0, last_error()


def test_duplicate_numbers_follow_the_duplicate_key_mode(store, hestal):
    assert store.SensorLoadCard(buf(card(*GOOD, desc="FIRST"))) == 0
    key = store.SensorGetSenKey(211)
    assert store.SensorLoadCard(buf(card(*GOOD, desc="SECOND"))) == 2
    assert last_error() == "SensorLoadCard: sensor 211 is already stored as key %19d." % key
    hestal.SetDupKeyMode(1)
    assert store.SensorLoadCard(buf(card(*GOOD, desc="SECOND"))) == 0
    assert store.SensorGetCount() == 1
    assert arrays(store, key)[2].startswith("211FIRST")  # the stored sensor is kept


def test_unknown_number_and_key(store):
    assert store.SensorGetSenKey(123) == -1
    assert last_error() == "SensorGetSenKey: sensor 123 is not stored."
    st, xa, xs = arrays(store, 5)
    assert st == 2 and last_error() == "SensorDataToArray: senKey %19d is not stored." % 5
    assert store.SensorRemove(5) == 2
    assert last_error() == "SensorRemove: senKey %19d is not stored." % 5


def test_file_load_orders_and_removal(store):
    assert store.SensorLoadFile(buf(str(SAMPLE))) == 0, last_error()
    lines = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    numbers = [int(l.split(",")[0]) for l in lines]
    assert store.SensorGetCount() == len(lines)
    st, read = keys(store, 2)
    assert st == 0
    assert [int(arrays(store, k)[1][0]) for k in read] == numbers
    assert keys(store, 0)[1] == sorted(read)
    assert keys(store, 1)[1] == sorted(read, reverse=True)
    assert sorted(keys(store, 9)[1]) == sorted(read)
    assert [store.SensorGetSenKey(n) for n in numbers] == read
    assert store.SensorRemove(read[1]) == 0
    assert store.SensorGetSenKey(numbers[1]) == -1
    assert keys(store, 2)[1] == read[:1] + read[2:]
    # the number is free again; the new sensor gets a new key
    assert store.SensorLoadFile(buf(str(SAMPLE))) == 0
    assert store.SensorGetSenKey(numbers[1]) > max(read)
    assert "sensor(s) whose number is already stored not stored again" in last_info()
    assert store.SensorRemoveAll() == 0 and store.SensorGetCount() == 0
    assert store.SensorGetLoaded(2, None) == 0


def test_file_with_bom_crlf_and_duplicates(store, tmp_path):
    lines = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    p = tmp_path / "s.txt"
    p.write_bytes(b"\xef\xbb\xbf" + "\r\n".join(lines + ["", lines[0]]).encode() + b"\r\n")
    assert store.SensorLoadFile(buf(str(p))) == 0, last_error()
    assert store.SensorGetCount() == len(lines)
    assert "1 sensor(s) whose number is already stored" in last_info()


def test_bad_file_stores_nothing(store, tmp_path):
    lines = [l for l in SAMPLE.read_text().splitlines() if l.strip()]
    p = tmp_path / "bad.txt"
    p.write_text("\n".join(lines[:2] + ["", "not a sensor"]) + "\n")
    assert store.SensorLoadFile(buf(str(p))) == 2
    msg = last_error()
    assert msg.startswith("SensorLoadFile: ") and str(p) in msg and "line 4" in msg, msg
    assert store.SensorGetCount() == 0


def test_missing_file_and_directory(store, tmp_path):
    for path, needle in [(tmp_path / "none.txt", "does not exist"), (tmp_path, "not a regular file")]:
        assert store.SensorLoadFile(buf(str(path))) == 2
        assert str(path) in last_error() and needle in last_error()
    assert store.SensorLoadFile(buf("")) == 2 and "no file name" in last_error()


def test_unknown_order_writes_nothing(store):
    assert store.SensorLoadFile(buf(str(SAMPLE))) == 0
    n = store.SensorGetCount()
    arr = (I64 * n)(*([-5] * n))
    assert store.SensorGetLoaded(4, arr) == 2 and "SensorGetLoaded: unknown order 4" in last_error()
    assert list(arr) == [-5] * n


def test_hook_stores_any_array(store):
    xa = [0.0] * 128
    xa[0], xa[10], xa[3], xa[4], xa[11] = 1.0e12, 2.9, math.nan, -0.0, 7.0
    key = store.DunmarTestHookAddSensor(darr(xa), buf("ABC  ODD SENSOR"))
    assert key >= 1
    st, got, xs = arrays(store, key)
    assert st == 0 and xs == "ABC  ODD SENSOR"
    assert [struct.pack("<d", v) for v in got] == [struct.pack("<d", v) for v in xa]
    assert store.SensorGetSenKey(2147483647) == -1  # 1e12 is no 32-bit sensor number
    xa[0] = 77.0
    k2 = store.DunmarTestHookAddSensor(darr(xa), buf(""))
    assert store.SensorGetSenKey(77) == k2
    assert store.SensorRemove(k2) == 0 and store.SensorGetSenKey(77) == -1


@pytest.mark.parametrize("forced", [-1, 0, 1, 6])
def test_forced_count_writes_exactly_count_keys(store, forced):
    assert store.SensorLoadFile(buf(str(SAMPLE))) == 0
    real = keys(store, 0)[1]
    check_forced_count(store.SensorGetCount, store.SensorGetLoaded, store.DunmarTestHookForceCount,
                       real, forced)


def test_concurrent_cards(store):
    errors = []

    def work(t):
        try:
            for i in range(50):
                num = 1 + t * 100 + i
                vals = [str(num)] + GOOD[1:]
                assert store.SensorLoadCard(buf(card(*vals))) == 0
                key = store.SensorGetSenKey(num)
                st, xa, _ = arrays(store, key)
                assert st == 0 and xa[0] == num
                if i % 2:
                    assert store.SensorRemove(key) == 0
        except Exception as e:  # noqa: BLE001
            errors.append(e)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(4)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not errors
    assert store.SensorGetCount() == 4 * 25


@pytest.mark.parametrize("extra,needle", [(600, "longer than 512 characters"), (5000, "longer than 4096")])
def test_overlong_line_refuses_the_file(store, tmp_path, extra, needle):
    p = tmp_path / "long.txt"
    p.write_text(card(*GOOD) + "\n" + card(*(["212"] + GOOD[1:]), desc="X" * extra) + "\n")
    assert store.SensorLoadFile(buf(str(p))) == 2
    assert "line 2" in last_error() and needle in last_error(), last_error()
    assert store.SensorGetCount() == 0
