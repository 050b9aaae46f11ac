"""Fits of SGP4 mean elements to a state: Sgp4PosVelToKep and
Sgp4PosVelToTleArr of libpelorin.

The state of a known element set at its epoch (python-sgp4) is fitted; the
fit recovers the set's mean elements (python-sgp4's Brouwer semi-major axis
and the angles of the set, about 1e-10) and reproduces the state (under
1e-6 km).
"""
import ctypes
import math

import numpy as np
import pytest
from sgp4.api import WGS72, Satrec

from nativelib import buf, darr, last_error
import native_api as native

RE = 6378.135  # WGS-72 Earth radius (km)
DS50_TO_JD = 2433281.5

SETS = {
    "00005": ("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"),
    "06251": ("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
              "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"),
    "04632": ("1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955",
              "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145"),
}
NAN_MSG = "GetMeanKep: Target mean Keplerian elements contain NaN."


class Api:
    def __init__(self, pel, tes, ulm):
        self.kep = native.pelorin.Sgp4PosVelToKep
        self.tlearr = native.pelorin.Sgp4PosVelToTleArr
        self.gen_os = native.pelorin.Sgp4GenEphems_OS
        self.to_array = native.tessaly.TleLinesToArray
        self.get_geo = native.ulmeth.EnvGetGeoIdx
        self.set_geo = native.ulmeth.EnvSetGeoIdx

    def fit_kep(self, year, day, pos, vel):
        po, vo, k = darr(3), darr(3), darr(6)
        st = self.kep(year, day, darr(pos), darr(vel), po, vo, k)
        return st, np.array(list(po)), np.array(list(vo)), np.array(list(k))

    def state_of_array(self, xa, t):
        rows, n = darr(7), ctypes.c_int()
        assert self.gen_os(xa, t, t, 1.0, 1, 1, rows, ctypes.byref(n)) == 0, last_error()
        return np.array(list(rows[1:4])), np.array(list(rows[4:7]))


@pytest.fixture(scope="module")
def api(pelorin, tessaly, ulmeth):
    return Api(pelorin, tessaly, ulmeth)


def reference(name):
    """python-sgp4's satellite, its epoch state and mean elements (a km, e,
    i, M, node, omega deg) and the epoch as year and day."""
    sat = Satrec.twoline2rv(*SETS[name], WGS72)
    err, r, v = sat.sgp4_tsince(0.0)
    assert err == 0
    mean = [sat.a * RE, sat.ecco] + [math.degrees(x) for x in (sat.inclo, sat.mo, sat.nodeo, sat.argpo)]
    year = sat.epochyr + (2000 if sat.epochyr < 57 else 1900)
    return sat, np.array(r), np.array(v), np.array(mean), year, sat.epochdays


def angle_diff(a, b):
    return (np.asarray(a) - np.asarray(b) + 180.0) % 360.0 - 180.0


def assert_mean_elements(k, mean):
    assert abs(k[0] - mean[0]) < 1e-9 * mean[0]
    assert abs(k[1] - mean[1]) < 1e-12
    assert np.abs(angle_diff(k[2:], mean[2:])).max() < 1e-9


def array_of(api, name, type_=None):
    xa, xs = darr(64), buf()
    assert api.to_array(buf(SETS[name][0]), buf(SETS[name][1]), xa, xs) == 0
    if type_ is not None:
        xa[5] = float(type_)
    return xa


# ---- Sgp4PosVelToKep ---------------------------------------------------------------


@pytest.mark.parametrize("name", sorted(SETS))
def test_fit_recovers_the_mean_elements_and_the_state(api, name):
    _, r, v, mean, year, day = reference(name)
    st, po, vo, k = api.fit_kep(year, day, r, v)
    assert st == 0, last_error()
    assert np.linalg.norm(po - r) < 1e-6
    assert np.linalg.norm(vo - v) < 1e-9
    assert_mean_elements(k, mean)
    assert 0.0 <= k[3] < 360.0 and 0.0 <= k[4] < 360.0 and 0.0 <= k[5] < 360.0


def test_metric_outputs_use_the_fit_record_not_the_current_model(api):
    """The fit is SGP4 with WGS-72; a current EGM-96 model changes nothing."""
    _, r, v, mean, year, day = reference("00005")
    saved = api.get_geo()
    try:
        assert api.set_geo(72) == 0
        wgs = api.fit_kep(year, day, r, v)
        assert api.set_geo(96) == 0
        egm = api.fit_kep(year, day, r, v)
    finally:
        api.set_geo(saved)
    assert wgs[0] == egm[0] == 0
    for a, b in zip(wgs[1:], egm[1:]):
        assert list(a) == list(b)
    assert_mean_elements(egm[3], mean)


@pytest.mark.parametrize("pos, vel", [
    ([0.0, 0.0, 0.0], [0.0, 0.0, 0.0]),
    ([float("nan"), 7000.0, 0.0], [0.0, 7.5, 0.0]),
    ([7000.0, 0.0, 0.0], [0.0, 7.5, 0.0]),   # exactly equatorial: the first guess divides by sin i
])
def test_state_without_mean_elements_gives_the_nan_message(api, pos, vel):
    st, po, vo, k = api.fit_kep(2000, 180.0, pos, vel)
    assert st == 2
    assert last_error() == NAN_MSG
    assert list(po) == list(vo) == [0.0] * 3


# ---- Sgp4PosVelToTleArr ---------------------------------------------------------------


@pytest.mark.parametrize("name", sorted(SETS))
def test_type_2_array_takes_brouwer_elements(api, name):
    sat, r, v, mean, _, _ = reference(name)
    xa = array_of(api, name, 2)
    before = list(xa)
    for k in range(20, 26):
        xa[k] = 0.0
    assert api.tlearr(darr(r), darr(v), xa) == 0, last_error()
    after = list(xa)
    # Only the six element slots change.
    assert [after[k] for k in range(64) if not 20 <= k <= 25] == [before[k] for k in range(64) if not 20 <= k <= 25]
    assert np.abs(angle_diff([after[20], after[21], after[23], after[24]],
                             [before[20], before[21], before[23], before[24]])).max() < 1e-9
    assert after[22] == pytest.approx(before[22], abs=1e-12)
    n_brouwer = (sat.xke / sat.a ** 1.5) * 1440.0 / (2.0 * math.pi)
    assert after[25] == pytest.approx(n_brouwer, rel=1e-12)
    # The fitted array propagates back to the state.
    p, q = api.state_of_array(xa, xa[1])
    assert np.linalg.norm(p - r) < 1e-6 and np.linalg.norm(q - v) < 1e-9


@pytest.mark.parametrize("type_", [0, 3])
@pytest.mark.parametrize("name", ["00005", "06251"])
def test_types_0_and_3_take_a_kozai_mean_motion(api, name, type_):
    _, r, v, _, _, _ = reference(name)
    xa = array_of(api, name, type_)
    n_text = xa[25]
    xa[25] = 1.0
    assert api.tlearr(darr(r), darr(v), xa) == 0, last_error()
    assert xa[25] == pytest.approx(n_text, rel=1e-12)
    assert xa[5] == float(type_)


@pytest.mark.parametrize("type_", [1, 5, 6, -1])
def test_array_of_another_element_type_is_refused(api, type_):
    _, r, v, _, _, _ = reference("00005")
    xa = array_of(api, "00005", type_)
    before = list(xa)
    assert api.tlearr(darr(r), darr(v), xa) == 2
    assert last_error() == f"Sgp4PosVelToTleArr: Element set of type {type_} is not of GP type."
    assert list(xa) == before


def test_failed_fit_leaves_the_array(api):
    xa = array_of(api, "00005", 2)
    before = list(xa)
    assert api.tlearr(darr(3), darr(3), xa) == 2
    assert last_error() == NAN_MSG
    assert list(xa) == before


GEO = ("1 28626U 05008A   06176.46683397 -.00000205  00000-0  10000-3 0  2190",
       "2 28626   0.0019 286.9433 0000335  13.7918  55.6504  1.00270176  4891")


@pytest.mark.parametrize("terms", [(0.0, 0.0), (0.01, 0.02)], ids=["no-terms", "drag-and-radiation"])
@pytest.mark.parametrize("name", sorted(SETS) + ["28626"])
def test_xp_array_takes_the_sgp4_xp_elements_of_its_own_state(api, name, terms):
    """The SGP4-XP epoch state of a type-4 array, fitted from elements moved
    away from it, gives back the array's own elements (Brouwer mean motion,
    EGM-96) and reproduces the state; only the element slots change."""
    if name == "28626":
        xa, xs = darr(64), buf()
        assert api.to_array(buf(GEO[0]), buf(GEO[1]), xa, xs) == 0
        xa[5] = 4.0
    else:
        xa = array_of(api, name, 4)
    xa[32], xa[38] = terms
    own = list(xa)
    r, v = api.state_of_array(xa, xa[1])
    # The state is the SGP4-XP one, far from what SGP4 makes of these numbers.
    xa[5] = 2.0
    assert np.linalg.norm(api.state_of_array(xa, xa[1])[0] - r) > 0.1
    xa[5] = 4.0
    xa[20] += 0.05
    xa[24] += 0.3
    xa[25] *= 1.001
    assert api.tlearr(darr(r), darr(v), xa) == 0, last_error()
    after = list(xa)
    assert [after[k] for k in range(64) if not 20 <= k <= 25] == [own[k] for k in range(64) if not 20 <= k <= 25]
    assert after[25] == pytest.approx(own[25], rel=1e-12)
    assert after[22] == pytest.approx(own[22], abs=1e-11)
    assert abs(angle_diff(after[20], own[20])) < 1e-9
    # The node and the perigee of a near-equatorial, near-circular orbit are
    # poorly defined one by one; their sums with the mean anomaly are not.
    tol = 1e-8 if name == "28626" else 1e-9
    assert abs(angle_diff(after[21] + after[23], own[21] + own[23])) < tol
    assert abs(angle_diff(after[21] + after[23] + after[24], own[21] + own[23] + own[24])) < tol
    p, q = api.state_of_array(xa, xa[1])
    assert np.linalg.norm(p - r) < 1e-6 and np.linalg.norm(q - v) < 1e-9


def test_failed_xp_fit_leaves_the_array(api):
    xa = array_of(api, "00005", 4)
    xa[32], xa[38] = 0.01, 0.02
    before = list(xa)
    assert api.tlearr(darr(3), darr(3), xa) == 2
    assert last_error() == NAN_MSG
    assert list(xa) == before


@pytest.mark.parametrize("ma, node, omega", [
    (1e-5, 54.0425, 139.1568),
    (359.99999, 54.0425, 139.1568),
    (221.1854, 1e-6, 359.99999),
    (1e-6, 359.99999, 1e-6),
])
def test_angles_next_to_zero_are_recovered(api, ma, node, omega):
    """Mean angles on either side of 0/360: a pass whose propagated angle
    falls on the other side of the cut still lands next to the target."""
    xa = array_of(api, "00005", 2)
    xa[21], xa[23], xa[24] = node, omega, ma
    t = xa[1]
    r, v = api.state_of_array(xa, t)
    year, day = 2000, 179.78495062  # the epoch of the 00005 set
    st, po, vo, k = api.fit_kep(year, day, r, v)
    assert st == 0, last_error()
    n = xa[25] * 2.0 * math.pi / 1440.0
    a = (0.0743669161331734 / n) ** (2.0 / 3.0) * RE
    assert_mean_elements(k, [a, xa[22], xa[20], ma, node, omega])
    assert np.linalg.norm(po - r) < 1e-6
