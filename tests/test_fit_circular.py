"""Fits of SGP4 mean elements on near-circular and near-equatorial orbits,
and over the whole published verification set.

Each state is the propagation of an element set at some time; the set,
moved to that time, is fitted with Sgp4PosVelToTleArr and the fitted set
propagated back. A fit that reports success reproduces the state within
1e-6 km (and 1e-9 km/s), both with this propagator and with python-sgp4
set up at the exact epoch; a fit that cannot reproduce it reports status 2
with a message, never success.

Where the perigee and the mean anomaly are not defined (e = 0) or the node
is not (i = 0), the fit still converges: it corrects the eccentricity and
inclination vectors and the mean longitude, which stay defined there.

A few states cannot be reproduced by any element set the search can reach;
they must fail cleanly:
- geostationary sets within a few thousandths of a degree of the equator:
  there SGP4's osculating inclination vector is offset from the mean one
  by some 2.4e-4 rad in a direction that turns with the mean node, so the
  mapping from mean to osculating elements folds over;
- inclinations within 0.01 deg of 180 deg, where SGP4's long-period term
  in 1 / (1 + cos i) dominates;
- a deep-space set of eccentricity exactly 0, which SGP4 sets up with 0
  but propagates with 1e-6;
- the very eccentric 23333 (e = 0.97, perigee near the surface) at its
  epoch, whose first guess lies below the surface.
"""
import ctypes
import math
import pathlib
import re

import numpy as np
import pytest

sgp4 = pytest.importorskip("sgp4")
from sgp4.api import WGS72, Satrec  # noqa: E402

from nativelib import buf, darr, last_error  # noqa: E402
import native_api as native

SGP4_DIR = pathlib.Path(sgp4.__file__).parent
CONVERGENCE = "GetMeanKep: Convergence failed."
UPDATE = "GetMeanKep: Sgp4Update failed but best mean elements will be returned."
RE = 6378.135  # km, WGS-72


def verification_sets():
    lines = (SGP4_DIR / "SGP4-VER.TLE").read_text().splitlines()
    return [(a[:69], b[:69]) for a, b in zip(lines, lines[1:]) if a.startswith("1 ") and b.startswith("2 ")]


SETS = verification_sets()
SET_IDS = [f"{l1[2:7]}-{k}" for k, (l1, _) in enumerate(SETS)]
BY_NUMBER = {l1[2:7]: (l1, l2) for l1, l2 in SETS}
DAYS = [0.0, 0.3, 1.0]

# (satellite, days after epoch) whose state no reachable element set
# reproduces, with the message of the failed fit (see the module text).
UNFITTABLE = {
    ("25954", 0.0): CONVERGENCE, ("25954", 0.3): CONVERGENCE, ("25954", 1.0): CONVERGENCE,
    ("28626", 0.0): CONVERGENCE, ("28626", 0.3): CONVERGENCE, ("28626", 1.0): CONVERGENCE,
    ("33335", 0.0): CONVERGENCE, ("33335", 0.3): CONVERGENCE, ("33335", 1.0): CONVERGENCE,
    ("23333", 0.0): UPDATE,
}


class Api:
    def __init__(self, pel, tes):
        self.tlearr = native.pelorin.Sgp4PosVelToTleArr
        self.kep = native.pelorin.Sgp4PosVelToKep
        self.gen_os = native.pelorin.Sgp4GenEphems_OS
        self.to_array = native.tessaly.TleLinesToArray

    def array(self, line1, line2, **slots):
        xa, xs = darr(64), buf()
        assert self.to_array(buf(line1), buf(line2), xa, xs) == 0
        for k, value in slots.items():
            xa[int(k[1:])] = value
        return xa

    def state(self, xa, ds50):
        """(status, position, velocity) of an element-set array at a time."""
        rows, n = darr(7), ctypes.c_int()
        st = self.gen_os(xa, ds50, ds50, 1.0, 1, 1, rows, ctypes.byref(n))
        return st, np.array(list(rows[1:4])), np.array(list(rows[4:7]))

    def fit_at(self, xa, days):
        """The state of xa `days` after its epoch, and the set moved there
        and fitted to it: (state, fit status, message, fitted array)."""
        ds50 = xa[1] + days
        st, r, v = self.state(xa, ds50)
        if st != 0:
            pytest.skip("the set does not propagate to this time")
        if np.linalg.norm(r) < RE:
            pytest.skip("the satellite has decayed by this time")
        fitted = darr(list(xa))
        fitted[1] = ds50
        status = self.tlearr(darr(list(r)), darr(list(v)), fitted)
        return (r, v), status, (last_error() if status else ""), fitted

    def miss(self, fitted, r, v):
        st, p, q = self.state(fitted, fitted[1])
        assert st == 0, last_error()
        return np.linalg.norm(p - r), np.linalg.norm(q - v)


@pytest.fixture(scope="module")
def api(pelorin, tessaly):
    return Api(pelorin, tessaly)


def python_sgp4_state(xa):
    """python-sgp4 (WGS-72, mode 'a') of a fitted type-0 array at its exact
    epoch: angles in degrees, Kozai mean motion in rev/day."""
    rad = math.radians
    sat = Satrec()
    sat.sgp4init(WGS72, "a", 1, xa[1], xa[4], 0.0, 0.0, xa[22], rad(xa[23]), rad(xa[20]), rad(xa[24]),
                 xa[25] * 2.0 * math.pi / 1440.0, rad(xa[21]))
    err, r, v = sat.sgp4_tsince(0.0)
    assert err == 0
    return np.array(r), np.array(v)


def assert_reproduced(api, fitted, r, v, status, message):
    assert status == 0, message
    dr, dv = api.miss(fitted, r, v)
    assert dr < 1e-6 and dv < 1e-9, (dr, dv)
    p, q = python_sgp4_state(fitted)
    assert np.linalg.norm(p - r) < 1e-6 and np.linalg.norm(q - v) < 1e-9


def assert_failed_cleanly(api, fitted, before, r, v, status, message, expected):
    assert status == 2 and message == expected
    if list(fitted) != before:  # the best pass went into the array: it misses the state
        dr, dv = api.miss(fitted, r, v)
        assert dr >= 1e-6 or dv >= 1e-6


# ---- the verification set ---------------------------------------------------------

@pytest.mark.parametrize("days", DAYS)
@pytest.mark.parametrize("lines", SETS, ids=SET_IDS)
def test_every_verification_set_is_fitted_or_fails_cleanly(api, lines, days):
    xa = api.array(*lines)
    before = list(xa)
    before[1] = xa[1] + days
    (r, v), status, message, fitted = api.fit_at(xa, days)
    expected = UNFITTABLE.get((lines[0][2:7], days))
    if expected is None:
        assert_reproduced(api, fitted, r, v, status, message)
    else:
        assert_failed_cleanly(api, fitted, before, r, v, status, message, expected)


@pytest.mark.parametrize("lines", SETS, ids=SET_IDS)
def test_kep_fit_of_every_set_at_epoch(api, lines):
    """Sgp4PosVelToKep: success exactly when its own state is the target's."""
    xa = api.array(*lines)
    st, r, v = api.state(xa, xa[1])
    if st != 0 or np.linalg.norm(r) < RE:
        pytest.skip("the set does not propagate at its epoch")
    sat = Satrec.twoline2rv(*lines, WGS72)
    year = sat.epochyr + (2000 if sat.epochyr < 57 else 1900)
    po, vo, k = darr(3), darr(3), darr(6)
    status = api.kep(year, sat.epochdays, darr(list(r)), darr(list(v)), po, vo, k)
    dr = np.linalg.norm(np.array(list(po)) - r)
    dv = np.linalg.norm(np.array(list(vo)) - v)
    expected = UNFITTABLE.get((lines[0][2:7], 0.0))
    if expected is None:
        assert status == 0, last_error()
        assert dr < 1e-6 and dv < 1e-9
    else:
        assert status == 2 and last_error() == expected
        assert dr >= 1e-6 or dv >= 1e-6


def test_cbers_2_recovers_its_elements(api):
    """CBERS 2 (e = 8.84e-5): the perigee and the mean anomaly are each
    found to the eccentricity's share of the fit's tolerance, their sum and
    the other elements to the fit's tolerance."""
    xa = api.array(*BY_NUMBER["28057"])
    (r, v), status, message, fitted = api.fit_at(xa, 0.0)
    assert_reproduced(api, fitted, r, v, status, message)
    assert fitted[22] == pytest.approx(xa[22], abs=1e-12)
    assert fitted[25] == pytest.approx(xa[25], rel=1e-12)
    for k in (20, 21):
        assert abs(fitted[k] - xa[k]) < 1e-9
    perigee, anomaly = fitted[23] - xa[23], fitted[24] - xa[24]
    assert abs(perigee) < 1e-6 and abs(anomaly) < 1e-6
    assert abs(perigee + anomaly) < 1e-9


# ---- synthetic near-circular and near-equatorial sets -----------------------------

# (base set, eccentricity, inclination deg)
FITTABLE = [
    ("06251", e, i)
    for e in (0.0, 1e-7, 1e-5, 1e-4, 1e-3)
    for i in (1e-3, 0.01, 0.1, 90.0, 179.9)
] + [
    ("28626", e, i)  # geostationary, a few hundredths of a degree and more off the equator
    for e in (3e-5, 1e-3)
    for i in (0.05, 0.5, 2.0, 179.5)
] + [
    ("28626", 0.0, 179.5),
    ("28057", 0.0, 98.4283),
    ("28057", 1e-6, 98.4283),
]
UNREACHABLE = [
    ("06251", 0.0, 179.99),
    ("06251", 1e-3, 179.99),
    ("28626", 0.0, 0.5),
    ("28626", 0.0, 2.0),
]


@pytest.mark.parametrize("days", [0.0, 0.3])
@pytest.mark.parametrize("base,e,incl", FITTABLE)
def test_near_circular_and_near_equatorial_sets_are_fitted(api, base, e, incl, days):
    xa = api.array(*BY_NUMBER[base], x22=e, x20=incl)
    (r, v), status, message, fitted = api.fit_at(xa, days)
    assert_reproduced(api, fitted, r, v, status, message)


@pytest.mark.parametrize("base,e,incl", UNREACHABLE)
def test_states_no_set_reproduces_are_not_reported_as_fitted(api, base, e, incl):
    xa = api.array(*BY_NUMBER[base], x22=e, x20=incl)
    before = list(xa)
    (r, v), status, message, fitted = api.fit_at(xa, 0.0)
    assert_failed_cleanly(api, fitted, before, r, v, status, message, CONVERGENCE)


# ---- through SGP4Interface ----------------------------------------------------------

@pytest.fixture
def interfaces():
    wendrel = pytest.importorskip("_wendrel")
    tle, prop = wendrel.TLEInterface(), wendrel.SGP4Interface()
    prop.clear()
    tle.clear()
    yield tle, prop
    prop.clear()
    tle.clear()


def load(interfaces, lines):
    tle, prop = interfaces
    key = tle.load_lines(*lines)
    prop.load(key)
    return key, tle.get_arrays(key)[0][1]


@pytest.mark.parametrize("days", [0.0, 0.3])
def test_python_fit_of_cbers_2(interfaces, days):
    tle, prop = interfaces
    key, epoch = load(interfaces, BY_NUMBER["28057"])
    position, velocity = prop.get_position_velocity(key, epoch + days)
    xa = prop.fit_sgp4_array(epoch + days, position + velocity, 3.594e-5)
    fitted = tle.load_arrays(xa, "U")
    prop.load(fitted)
    p, v = prop.get_position_velocity(fitted, epoch + days)
    assert p == pytest.approx(position, abs=1e-6)
    assert v == pytest.approx(velocity, abs=1e-9)


def test_python_fit_of_a_state_no_set_reproduces_raises(interfaces):
    _, prop = interfaces
    key, epoch = load(interfaces, BY_NUMBER["28626"])
    position, velocity = prop.get_position_velocity(key, epoch)
    with pytest.raises(RuntimeError, match=f"^{re.escape(CONVERGENCE)}$"):
        prop.fit_sgp4_array(epoch, position + velocity, None)
