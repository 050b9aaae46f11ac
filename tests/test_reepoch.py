"""Re-epoch of libpelorin: Sgp4ReepochTLE, Sgp4ReepochCsv and the native
SGP4-XP element entries XpGetNativeElts, XpReepochGetNativeElts.

A near-Earth set re-epoched to a new time and propagated there gives the
state of the old set at that time (comma-separated route: full precision,
under a metre; TLE route: to the precision of the text). Deep-space sets are
not compared: their lunar-solar periodic terms are counted from the epoch,
so a re-epoched geostationary set drifts by kilometres within days.
"""
import ctypes
import math

import numpy as np
import pytest

from nativelib import buf, darr, last_error, text
from pelorin_helpers import elset_array, registered
import native_api as native

I64 = ctypes.c_int64
XKE = 0.0743669161331734       # WGS-72, 1/min
J2 = 0.001082616

SETS = {
    "00005": ("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"),
    "06251": ("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
              "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"),
    # Below the surface from about 52 minutes after its epoch.
    "28872": ("1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
              "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708"),
    "28626": ("1 28626U 05008A   06176.46683397 -.00000205  00000-0  10000-3 0  2190",
              "2 28626   0.0019 286.9433 0000335  13.7918  55.6504  1.00270176  4891"),
}
UNKNOWN = 987654321


def kozai_to_brouwer(n_kozai, e, incl):
    """Un-Kozai of the 2006 SGP4 set-up (WGS-72), n in rad/min."""
    cosio2 = math.cos(incl) ** 2
    omeosq = 1.0 - e * e
    ak = (XKE / n_kozai) ** (2.0 / 3.0)
    d1 = 0.75 * J2 * (3.0 * cosio2 - 1.0) / (math.sqrt(omeosq) * omeosq)
    de = d1 / (ak * ak)
    adel = ak * (1.0 - de * de - de * (1.0 / 3.0 + 134.0 * de * de / 81.0))
    de = d1 / (adel * adel)
    return n_kozai / (1.0 + de)


class Api:
    def __init__(self, pel, tes):
        self.add = native.tessaly.TleAddSatFrLines
        self.add_array = native.tessaly.TleAddSatFrArray
        self.count = native.tessaly.TleGetCount
        self.loaded = native.tessaly.TleGetLoaded
        self.lines = native.tessaly.TleGetLines
        self.to_array = native.tessaly.TleDataToArray
        self.remove_elset = native.tessaly.TleRemoveSat
        self.init = native.pelorin.Sgp4InitSat
        # The propagator's input-file entry also reads comma-separated sets.
        self.load_file = native.pelorin.Sgp4LoadFileAll
        self.remove = native.pelorin.Sgp4RemoveSat
        self.posvel = native.pelorin.PelorinDs50UtcPosVel
        self.ds50 = native.pelorin.PelorinDs50UTC
        self.tle = native.pelorin.Sgp4ReepochTLE
        self.csv = native.pelorin.Sgp4ReepochCsv
        self.xp = native.pelorin.XpGetNativeElts
        self.xp_csv = native.pelorin.XpReepochGetNativeElts

    def state(self, key, t):
        p, v = darr(3), darr(3)
        assert self.posvel(key, t, p, v) == 0, last_error()
        return np.array(list(p)), np.array(list(v))

    def epoch(self, key):
        return elset_array(key)[1]


@pytest.fixture(scope="module")
def api(pelorin, tessaly):
    return Api(pelorin, tessaly)


@pytest.fixture(scope="module")
def sats(api):
    with registered(api, SETS) as keys:
        yield keys


@pytest.fixture
def load_text(api, tmp_path):
    """Loads element-set text through a file; returns the new key, registered.
    The set loaded before is removed first (two texts of one re-epoch are
    duplicates for the store)."""
    made = []

    def drop():
        while made:
            key = made.pop()
            api.remove(key)
            api.remove_elset(key)

    def load(*lines):
        drop()
        path = tmp_path / "eph_reepoched.txt"
        path.write_text("\n".join(lines) + "\n")
        before = api.count()
        assert api.load_file(buf(str(path))) == 0, last_error()
        n = api.count()
        assert n == before + 1
        keys = (I64 * n)()
        api.loaded(2, keys)
        key = keys[n - 1]
        assert api.init(key) == 0, last_error()
        made.append(key)
        return key

    yield load
    drop()


def reepoch_tle(api, key, t):
    l1, l2 = buf(), buf()
    st = api.tle(key, t, l1, l2)
    return st, text(l1).rstrip(), text(l2).rstrip()


def reepoch_csv(api, key, t):
    c = buf()
    st = api.csv(key, t, c)
    return st, text(c).rstrip()


# ---- round trips ---------------------------------------------------------------


@pytest.mark.parametrize("name", ["00005", "06251"])
@pytest.mark.parametrize("days", [0.5, 3.25, -2.0])
def test_reepoched_set_reproduces_the_old_state(api, sats, load_text, name, days):
    key = sats[name]
    t = api.epoch(key) + days
    p0, v0 = api.state(key, t)

    st, csv = reepoch_csv(api, key, t)
    assert st == 0, last_error()
    p1, v1 = api.state(load_text(csv), t)
    # Near-Earth: the new set's epoch terms are the old set's secular
    # elements, so the states agree to rounding (about 1e-12 km).
    assert np.linalg.norm(p1 - p0) < 1e-6          # km
    assert np.linalg.norm(v1 - v0) < 1e-9          # km/s

    st, l1, l2 = reepoch_tle(api, key, t)
    assert st == 0, last_error()
    assert len(l1) == len(l2) == 69
    p2, v2 = api.state(load_text(l1, l2), t)
    # Four decimals of a degree in the angles and eight of a rev/day.
    assert np.linalg.norm(p2 - p0) < 0.02
    assert np.linalg.norm(v2 - v0) < 2e-5


def test_csv_carries_the_new_epoch_and_revolution(api, sats):
    key = sats["00005"]
    t = api.epoch(key) + 1.0
    st, csv = reepoch_csv(api, key, t)
    f = csv.split(",")
    # satellite number, class, designator, year, day of year ...
    assert f[:4] == ["5", "U", "58002B", "2000"]
    assert float(f[4]) == pytest.approx(180.78495062, abs=1e-9)
    st, l1, l2 = reepoch_tle(api, key, t)
    assert l1[18:32] == "00180.78495062"
    # 10.8 revolutions a day from 41366 at the old epoch.
    assert int(l2[63:68]) in (41376, 41377)


def test_type_0_writes_kozai_and_type_2_keeps_brouwer(api, sats, brouwer_twin):
    """One orbit as a type-0 set and as its type-2 twin (Brouwer mean motion):
    after the re-epoch the type-0 line holds the Kozai value of the twin's."""
    t = api.epoch(sats["06251"]) + 1.5
    p0, v0 = api.state(sats["06251"], t)
    p2, v2 = api.state(brouwer_twin, t)
    assert np.linalg.norm(p2 - p0) < 1e-6
    f0 = reepoch_csv(api, sats["06251"], t)[1].split(",")
    f2 = reepoch_csv(api, brouwer_twin, t)[1].split(",")
    assert f2[9] == "2" and f0[9] == "0"
    e, incl = float(f2[12]), math.radians(float(f2[10]))
    assert float(f0[12]) == pytest.approx(e, rel=1e-12)
    n0 = float(f0[15]) * 2 * math.pi / 1440.0
    n2 = float(f2[15]) * 2 * math.pi / 1440.0
    assert abs(n0 - n2) > 1e-6 * n2  # not the same number written twice
    assert kozai_to_brouwer(n0, e, incl) == pytest.approx(n2, rel=1e-13)


@pytest.fixture
def brouwer_twin(api, sats):
    """06251 as a type-2 set under satellite number 96251."""
    xa, xs = darr(64), buf()
    assert api.to_array(sats["06251"], xa, xs) == 0
    n = xa[25] * 2 * math.pi / 1440.0
    xa[25] = kozai_to_brouwer(n, xa[22], math.radians(xa[20])) * 1440.0 / (2 * math.pi)
    xa[5] = 2.0
    xa[0] = 96251.0
    key = api.add_array(xa, xs)
    assert key > 0, last_error()
    assert api.init(key) == 0, last_error()
    yield key
    api.remove(key)
    api.remove_elset(key)


def test_reepoch_to_the_stored_epoch_returns_the_stored_set(api, sats):
    key = sats["00005"]
    epoch = api.epoch(key)
    # A propagation elsewhere first: the re-epoch must not move the
    # satellite's last propagation time.
    api.state(key, epoch + 3.0)
    st, l1, l2 = reepoch_tle(api, key, epoch)
    a, b = buf(), buf()
    assert api.lines(key, a, b) == 0
    assert (st, l1, l2) == (0, text(a).rstrip(), text(b).rstrip())
    mse = ctypes.c_double()
    assert api.ds50(key, 0.0, ctypes.byref(mse), darr(3), darr(3), darr(3)) == 0
    assert mse.value == pytest.approx(3.0 * 1440.0, abs=1e-6)


def test_new_epoch_zero_is_a_time_not_the_last_propagation(api, sats):
    key = sats["28626"]
    api.state(key, api.epoch(key) + 1.0)
    st, csv = reepoch_csv(api, key, 0.0)
    assert st == 0, last_error()
    f = csv.split(",")
    # ds50 0.0 is 1950 January 0.0: year 1949 day 365, or 1950 day 0.
    assert (f[3], float(f[4])) in (("1949", 365.0), ("1950", 0.0))


# ---- failures --------------------------------------------------------------------


def test_decayed_satellite_names_the_key(api, sats):
    key = sats["28872"]
    t = api.epoch(key) + 60.0 / 1440.0
    st, l1, l2 = reepoch_tle(api, key, t)
    assert st == 2
    assert last_error() == f"ReepochTle:  Satellite {key:19d} has decayed."
    assert (l1, l2) == ("", "")
    c = buf("x" * 512)
    assert api.csv(key, t, c) == 2
    assert text(c) == " " * 512


def test_unknown_key_is_refused_with_blank_outputs(api):
    a, b = buf("x" * 512), buf("y" * 512)
    assert api.tle(UNKNOWN, 20000.0, a, b) == 2
    assert last_error() == f"ReepochTle:  Unable to locate satKey {UNKNOWN:19d} in the TLE binary tree."
    assert text(a) == text(b) == " " * 512


def test_set_without_satellite_gives_the_lookup_message(api):
    l1, l2 = SETS["00005"]
    key = api.add(buf(l1.replace("00005U", "90005U")), buf(l2.replace("2 00005", "2 90005")))
    try:
        st, _ = reepoch_csv(api, key, api.epoch(key) + 1.0)
        assert st == 2 and last_error().startswith("FindRecPtr:")
    finally:
        api.remove_elset(key)


# ---- native SGP4-XP elements ---------------------------------------------------------


def test_native_elements_of_an_sgp4_set_are_refused(api, sats):
    key = sats["00005"]
    t = api.epoch(key) + 1.0
    q, r = darr(6, fill=-7.0), darr(6, fill=-7.0)
    assert api.xp(key, t, q, r) == 2
    assert last_error() == f"XpGetNativeElts: {key:19d} TLE must be XP."
    assert list(q) == list(r) == [0.0] * 6

    c = buf()
    assert api.xp_csv(key, t, c, q, r) == 2
    assert last_error() == f"XpReEpochGetNativeElts: {key:19d} TLE must be XP."
    # The comma-separated line stays written.
    assert text(c).rstrip() == reepoch_csv(api, key, t)[1]
    assert list(q) == list(r) == [0.0] * 6


def test_native_elements_of_an_unknown_key(api):
    q, r = darr(6), darr(6)
    assert api.xp(UNKNOWN, 20000.0, q, r) == 2
    assert last_error().startswith("ReepochTle:  Unable to locate satKey")


XP_SETS = {
    # 06251 and 00005 as SGP4-XP sets (element type 4): the drag field holds
    # the ballistic term, the second-derivative field the radiation-pressure
    # term (0.01 m^2/kg for 00005).
    "06251": (SETS["06251"][0][:62] + "4" + SETS["06251"][0][63:], SETS["06251"][1]),
    "00005": (SETS["00005"][0][:44] + " 10000-1" + SETS["00005"][0][52:62] + "4" + SETS["00005"][0][63:],
              SETS["00005"][1]),
}


@pytest.fixture(scope="module")
def xp_sats(api):
    with registered(api, XP_SETS) as keys:
        yield keys


@pytest.mark.parametrize("name", sorted(XP_SETS))
@pytest.mark.parametrize("days", [0.5, 3.25, -2.0])
def test_reepoched_xp_set_reproduces_the_old_state(api, xp_sats, load_text, name, days):
    """The re-epoched SGP4-XP set starts from the old set's mean state at the
    new epoch, so the two give one state there."""
    key = xp_sats[name]
    t = api.epoch(key) + days
    p0, v0 = api.state(key, t)

    st, csv = reepoch_csv(api, key, t)
    assert st == 0, last_error()
    assert csv.split(",")[9] == "4"
    p1, v1 = api.state(load_text(csv), t)
    assert np.linalg.norm(p1 - p0) < 1e-6          # km
    assert np.linalg.norm(v1 - v0) < 1e-9          # km/s

    st, l1, l2 = reepoch_tle(api, key, t)
    assert st == 0, last_error()
    assert l1[62] == "4"
    p2, v2 = api.state(load_text(l1, l2), t)
    assert np.linalg.norm(p2 - p0) < 0.02
    assert np.linalg.norm(v2 - v0) < 2e-5


@pytest.mark.parametrize("days", [0.0, 0.7, -1.3])
def test_xp_native_elements_through_the_csv_line_are_the_direct_ones(api, xp_sats, days):
    key = xp_sats["06251"]
    t = api.epoch(key) + days
    q, r = darr(6, fill=-7.0), darr(6, fill=-7.0)
    assert api.xp(key, t, q, r) == 0, last_error()
    q2, r2, c = darr(6, fill=-7.0), darr(6, fill=-7.0), buf("x" * 512)
    assert api.xp_csv(key, t, c, q2, r2) == 0, last_error()
    assert list(q2) == list(q) and list(r2) == list(r)
    assert text(c).rstrip() == reepoch_csv(api, key, t)[1]
