"""Batch propagation of libpelorin: PelorinAllSats, in both key modes.

Rows equal single propagations; a key without a satellite leaves its row as
given and sets the status 2 with its own lookup message; a failed
propagation zeroes its row; the status returned is that of the last key.
"""
import ctypes

import pytest

from header_helpers import pelorin_h as H
from nativelib import buf, c_double_p, darr, declare, last_error

D, I32, I64 = ctypes.c_double, ctypes.c_int32, ctypes.c_int64
c_int64_p = ctypes.POINTER(I64)

SETS = [
    ("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
     "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"),
    ("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
     "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"),
    ("1 28626U 05008A   06176.46683397 -.00000205  00000-0  10000-3 0  2190",
     "2 28626   0.0019 286.9433 0000335  13.7918  55.6504  1.00270176  4891"),
    # Fails with code 7 (e**2 too large) 30 minutes after its epoch.
    ("1 33333U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
     "2 33333  96.4736 157.9986 9950000 244.0492 110.6523  4.00004038 10708"),
]
T = 20000.0          # a time every set propagates to except 33333
T_FAIL = 20422.02012661 + 30.0 / 1440.0
UNKNOWN = 987654321


class Api:
    def __init__(self, hes, pel, tes):
        self.get_modes = [declare(hes, n, ctypes.c_int) for n in ("GetAllKeyMode", "GetElsetKeyMode")]
        self.set_all = declare(hes, "SetAllKeyMode", ctypes.c_int, ctypes.c_int)
        self.set_elset = declare(hes, "SetElsetKeyMode", ctypes.c_int, ctypes.c_int)
        self.add = declare(tes, "TleAddSatFrLines", I64, ctypes.c_char_p, ctypes.c_char_p)
        self.remove_elset = declare(tes, "TleRemoveSat", ctypes.c_int, I64)
        self.init = declare(pel, "Sgp4InitSat", I32, I64)
        self.remove = declare(pel, "Sgp4RemoveSat", I32, I64)
        self.posvel = declare(pel, "PelorinDs50UtcPosVel", I32, I64, D, c_double_p, c_double_p)
        self.all = declare(pel, "PelorinAllSats", I32, c_int64_p, I32, D, c_double_p)


@pytest.fixture(scope="module")
def api(hestal, pelorin, tessaly):
    return Api(hestal, pelorin, tessaly)


@pytest.fixture(scope="module", params=[0, 1], ids=["registry-keys", "address-keys"])
def keys(request, api):
    saved = [f() for f in api.get_modes]
    api.set_all(request.param)
    out = []
    for l1, l2 in SETS:
        key = api.add(buf(l1), buf(l2))
        assert key > 0, last_error()
        assert api.init(key) == 0, last_error()
        out.append(key)
    yield out
    for key in out:
        api.remove(key)
        api.remove_elset(key)
    api.set_all(saved[0])
    api.set_elset(saved[1])


def batch(api, keys, t, fill=-7.0):
    rows = darr(6 * max(len(keys), 1), fill=fill)
    st = api.all((I64 * max(len(keys), 1))(*keys), len(keys), t, rows)
    return st, [list(rows[6 * k: 6 * k + 6]) for k in range(len(keys))]


def single(api, key, t):
    p, v = darr(3), darr(3)
    assert api.posvel(key, t, p, v) == 0
    return list(p) + list(v)


def test_rows_equal_single_calls(api, keys):
    good = keys[:3]
    st, rows = batch(api, good + good[::-1], T)
    assert st == 0
    for key, row in zip(good + good[::-1], rows):
        assert row == single(api, key, T)


@pytest.mark.parametrize("n", [0, -1, -2**31])
def test_no_key_is_success_and_writes_nothing(api, keys, n):
    rows = darr(6, fill=-7.0)
    assert api.all((I64 * 1)(keys[0]), n, T, rows) == 0
    assert list(rows) == [-7.0] * 6


def test_unknown_first_key_leaves_its_row(api, keys):
    st, rows = batch(api, [UNKNOWN, keys[0], keys[1]], T)
    assert st == 0  # the last key's status
    assert rows[0] == [-7.0] * 6
    assert rows[1] == single(api, keys[0], T) and rows[2] == single(api, keys[1], T)


@pytest.mark.parametrize("bad", [UNKNOWN, 0, -5])
def test_unknown_last_key_carries_its_own_message(api, keys, bad):
    # An earlier key fails with another message first.
    st, rows = batch(api, [keys[3], keys[0], bad], T_FAIL)
    assert st == 2
    assert last_error().startswith("FindRecPtr:")
    assert rows[0] == [0.0] * 6          # failed propagation: zeros
    assert rows[1] == single(api, keys[0], T_FAIL)
    assert rows[2] == [-7.0] * 6         # no satellite: untouched


def test_failed_last_propagation_is_the_status(api, keys):
    st, rows = batch(api, [UNKNOWN, keys[0], keys[3]], T_FAIL)
    assert st == H.GP_ERR_E2TOOLARGE
    assert last_error().startswith("Sgp4Update: e**2 is too large")
    assert rows[0] == [-7.0] * 6 and rows[2] == [0.0] * 6


def test_removed_satellite_is_unknown(api, keys):
    key = api.add(buf("1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955"),
                  buf("2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145"))
    assert api.init(key) == 0
    assert batch(api, [key], T)[0] == 0
    api.remove(key)
    st, rows = batch(api, [key], T)
    assert st == 2 and rows[0] == [-7.0] * 6
    assert last_error().startswith("FindRecPtr:")
    api.remove_elset(key)
