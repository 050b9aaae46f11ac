"""The SGP4-XP theory of libpelorin through the exports: type-4 element sets
set up and propagate for every orbit class, agree with python-sgp4 where the
two theories coincide, give velocities that are the rate of their positions,
answer cached and fresh requests alike whatever their order, refuse bad
times with a message, and run ephemerides through the step cache."""
import ctypes
import math
import random

import pytest

import nativelib as nl
import pelorin_helpers as ph
import native_api as native
from header_helpers import pelorin_h as H

sgp4_api = pytest.importorskip("sgp4.api")

XPDOTP = 1440.0 / (2.0 * math.pi)

# Element-set array slots.
SATNUM, EPOCH, NDOT, NDDOT, BSTAR, EPHTYPE = 0, 1, 2, 3, 4, 5
INCLI, NODE, ECCEN, OMEGA, MNANOM, MNMOTN, REVNUM = 20, 21, 22, 23, 24, 25, 26
BTERM, AGOM = 32, 38


def unkozai(no, e, incli):
    """Brouwer mean motion of a Kozai one (rad/min), as SGP4 sets it up
    with the WGS-72 constants."""
    ke = 60.0 / math.sqrt(6378.135 ** 3 / 398600.8)
    j2 = 0.001082616
    cosi = math.cos(math.radians(incli))
    d1 = 0.75 * j2 * (3.0 * cosi * cosi - 1.0) / (1.0 - e * e) ** 1.5
    a1 = (ke / no) ** (2.0 / 3.0)
    del1 = d1 / (a1 * a1)
    ao = a1 * (1.0 - del1 * (1.0 / 3.0 + del1 * (1.0 + 134.0 / 81.0 * del1)))
    return no / (1.0 + d1 / (ao * ao))


def xp_array(satnum, incli, node, e, omega, ma, revday, *, bterm=0.0, agom=0.0, epoch=26000.25):
    xa = [0.0] * 64
    for k, v in {SATNUM: satnum, EPOCH: epoch, EPHTYPE: 4, INCLI: incli, NODE: node, ECCEN: e, OMEGA: omega,
                 MNANOM: ma, MNMOTN: revday, REVNUM: 100, BTERM: bterm, AGOM: agom}.items():
        xa[k] = v
    return xa


ORBITS = {
    "leo": dict(incli=51.6, node=30.0, e=0.0008, omega=40.0, ma=50.0, revday=15.5, bterm=0.01, agom=0.02),
    "sso": dict(incli=98.2, node=200.0, e=0.0012, omega=90.0, ma=10.0, revday=14.6, bterm=0.005, agom=0.01),
    "gto": dict(incli=27.0, node=100.0, e=0.70, omega=180.0, ma=5.0, revday=2.28, bterm=0.01, agom=0.02),
    "molniya": dict(incli=63.4, node=300.0, e=0.70, omega=270.0, ma=0.0, revday=2.006),
    "gps": dict(incli=55.0, node=10.0, e=0.01, omega=0.0, ma=100.0, revday=2.0057, agom=0.02),
    "geo": dict(incli=0.05, node=80.0, e=0.0003, omega=10.0, ma=200.0, revday=1.0027, agom=0.03),
}


class Api(ph.PelorinApi):
    def __init__(self):
        super().__init__()
        self.add_array_fn = native.tessaly.TleAddSatFrArray
        self.ephem_fn = native.pelorin.Sgp4GenEphems

    def sat(self, xa):
        key = self.add_array_fn(nl.darr(xa), nl.buf("U" + " " * 8))
        assert key > 0, nl.last_error()
        self.keys.append(key)
        rc = self.init(key)
        if rc != 0 and "not available" in nl.last_error():
            pytest.skip("the SGP4-XP theory is not wired in this build: " + nl.last_error())
        assert rc == 0, nl.last_error()
        return key


api = ph.api_fixture(Api)
dist = ph.dist


def norm(a):
    return math.sqrt(sum(x * x for x in a))


@pytest.mark.parametrize("name", ORBITS)
def test_every_orbit_class_propagates_with_consistent_velocity(api, name):
    o = ORBITS[name]
    key = api.sat(xp_array(91001, **o))
    a_km = (398600.4415 / (o["revday"] / XPDOTP / 60.0) ** 2) ** (1.0 / 3.0)
    for t in (0.0, 123.0, 1440.0, -2000.0, 7200.0):
        pos, vel = api.state(key, t)
        r = norm(pos)
        assert a_km * (1 - o["e"]) * 0.98 < r < a_km * (1 + o["e"]) * 1.02, (name, t, r)
        dt = 1e-3
        p0, _ = api.state(key, t - dt)
        p1, _ = api.state(key, t + dt)
        fd = [(y - x) / (2 * dt * 60.0) for x, y in zip(p0, p1)]
        assert dist(fd, vel) / norm(vel) < 2e-5, (name, t)


def test_agrees_with_python_sgp4_near_the_equator(api):
    # Drag-free, near-circular, near-equatorial: SGP4's long-period terms
    # vanish, so the two theories differ by higher-order terms and their
    # constants only.
    l1 = "1 91002U 21001A   21001.25000000  .00000000  00000-0  00000-0 0  9997"
    l2 = "2 91002   0.5000  30.0000 0010000  40.0000  50.0000 14.40000000  1000"
    sat = sgp4_api.Satrec.twoline2rv(l1, l2, sgp4_api.WGS72)
    epoch = sat.jdsatepoch + sat.jdsatepochF - 2433281.5
    key = api.sat(xp_array(91002, 0.5, 30.0, 0.001, 40.0, 50.0, unkozai(sat.no_kozai, 0.001, 0.5) * XPDOTP, epoch=epoch))
    for t, tol in ((0.0, 0.1), (720.0, 2.0)):
        err, r, _ = sat.sgp4_tsince(t)
        assert err == 0
        pos, _ = api.state(key, t)
        assert dist(pos, r) < tol, (t, dist(pos, r))


def test_requests_in_any_order_give_identical_states(api):
    xa = xp_array(91003, **ORBITS["leo"])
    times = [k * 97.5 for k in range(-20, 21)]
    fresh = []
    for j, t in enumerate(times):
        xa[SATNUM] = 92000 + j
        key = api.sat(xa)
        fresh.append(api.state(key, t))
    xa[SATNUM] = 91003
    shuffled = api.sat(xa)
    order = list(range(len(times)))
    random.Random(5).shuffle(order)
    for j in order:
        assert api.state(shuffled, times[j]) == fresh[j], times[j]


@pytest.mark.parametrize("t, word", [(float("nan"), "time is not valid - NaN"),
                                     (float("inf"), "time is not valid - infinite"),
                                     (-float("inf"), "time is not valid - infinite"),
                                     (1e12, "36525 days")])
def test_bad_times_are_refused_with_a_message(api, t, word):
    key = api.sat(xp_array(91004, **ORBITS["leo"]))
    rc, pos, vel, _ = api.mse(key, t)
    assert rc == H.GP_ERR_FAILED
    assert word in nl.last_error() and nl.last_error().startswith("sandu: ")
    assert pos == [0.0] * 3 and vel == [0.0] * 3
    # The satellite is untouched and still propagates.
    assert api.mse(key, 100.0)[0] == 0


def test_ephemeris_runs_through_the_cache(api):
    key = api.sat(xp_array(91005, **ORBITS["gto"]))
    epoch = 26000.25
    n = 200
    rows = nl.darr(n * 7)
    count = ctypes.c_int32(0)
    rc = api.ephem_fn(key, epoch, epoch + 2.0, 15.0, 1, n, rows, ctypes.byref(count))
    assert rc == 0, nl.last_error()
    assert count.value == 193
    for k in (0, 50, 192):
        row = rows[7 * k:7 * k + 7]
        pos, vel = api.state(key, (row[0] - epoch) * 1440.0)
        assert row[1:4] == pytest.approx(pos, abs=1e-7) and row[4:7] == pytest.approx(vel, abs=1e-10)
