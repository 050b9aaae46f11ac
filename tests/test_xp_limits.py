"""Element sets the SGP4-XP theory cannot serve are refused with a message:
inclinations that no orbit has (for every theory), the band just below 180
degrees where the equinoctial elements are singular (at set-up and in the
fit), and requests farther than a century (at once, before any step).
Past the step cache's end a request integrates from the nearest kept state
before it (every 1000th step is kept), and the states are the same in any
order. A drag set with an epoch far off sets up and propagates (the solar
cycle of the drag model folds any time in closed form)."""
import ctypes
import threading

import pytest

import nativelib as nl
import pelorin_helpers as ph
import native_api as native
from header_helpers import pelorin_h as H

SATNUM, EPOCH, BSTAR, EPHTYPE = 0, 1, 4, 5
INCLI, NODE, ECCEN, OMEGA, MNANOM, MNMOTN, REVNUM = 20, 21, 22, 23, 24, 25, 26
BTERM, AGOM = 32, 38

LEO = dict(incli=51.6, node=30.0, e=0.0008, omega=40.0, ma=50.0, revday=15.5)
BAND_MSG = "within 0.25 deg of 180 deg, where the SGP4-XP elements are singular"


def elset(satnum, ephtype, *, incli, node, e, omega, ma, revday, bterm=0.0, epoch=26000.25):
    xa = [0.0] * 64
    for k, v in {SATNUM: satnum, EPOCH: epoch, EPHTYPE: ephtype, INCLI: incli, NODE: node, ECCEN: e, OMEGA: omega,
                 MNANOM: ma, MNMOTN: revday, REVNUM: 1, BTERM: bterm, BSTAR: 1e-4 if ephtype == 0 else 0.0}.items():
        xa[k] = v
    return xa


class Api(ph.PelorinApi):
    def __init__(self):
        super().__init__()
        self.add_array = native.tessaly.TleAddSatFrArray
        self.tlearr = native.pelorin.Sgp4PosVelToTleArr
        self.load = native.pelorin.Sgp4LoadFileAll
        self.count = native.tessaly.TleGetCount
        self.loaded = native.tessaly.TleGetLoaded
        self.request_steps = native.pelorin.XpRequestSteps

    def stored(self, xa, add=None):
        key = (add or self.add_array)(nl.darr(xa), nl.buf("U" + " " * 8))
        assert key > 0, nl.last_error()
        self.keys.append(key)
        return key

    def stored_as_is(self, xa):
        """Stored also when no two lines could carry it (the store refuses such
        arrays), to reach the propagator's own checks."""
        return self.stored(xa, native.tessaly.TessalyTestHookAddArray)

    def all_keys(self):
        n = self.count()
        k = (ctypes.c_int64 * max(n, 1))()
        self.loaded(2, k)
        return set(k[:n])


api = ph.api_fixture(Api)


@pytest.mark.parametrize("incli", [-5.0, 180.5, 99999999.0])
@pytest.mark.parametrize("ephtype", [0, 4])
def test_inclinations_no_orbit_has_are_refused(api, ephtype, incli):
    key = api.stored_as_is(elset(93001, ephtype, **dict(LEO, incli=incli)))
    assert api.init(key) == 2
    assert "Inclination is outside 0 to 180 deg" in nl.last_error()


@pytest.mark.parametrize("ephtype", [0, 4])
def test_angles_beyond_a_turn_are_still_reduced(api, ephtype):
    plain = api.stored(elset(93002, ephtype, **LEO))
    turned = api.stored_as_is(elset(93003, ephtype, **dict(LEO, node=LEO["node"] + 360.0, omega=LEO["omega"] + 720.0,
                                                            ma=LEO["ma"] + 1080.0)))
    assert api.init(plain) == 0 and api.init(turned) == 0, nl.last_error()
    for t in (0.0, 1440.0):
        assert ph.dist(api.state(plain, t)[0], api.state(turned, t)[0]) < 1e-6


@pytest.mark.parametrize("incli", [179.76, 179.9, 179.9999, 180.0])
def test_band_below_180_degrees_is_refused_at_set_up(api, incli):
    key = api.stored(elset(93004, 4, **dict(LEO, incli=incli)))
    assert api.init(key) == 2
    assert BAND_MSG in nl.last_error()
    assert f"inclination {incli:.9g} deg" in nl.last_error()


def test_retrograde_orbit_outside_the_band_propagates(api):
    # Below the band the states hold: a day of a geostationary orbit at
    # 179.7 degrees stays on its circle.
    key = api.stored(elset(93005, 4, incli=179.7, node=80.0, e=0.0003, omega=10.0, ma=200.0, revday=1.0027))
    assert api.init(key) == 0, nl.last_error()
    for t in (0.0, 720.0, 1440.0):
        r = sum(x * x for x in api.state(key, t)[0]) ** 0.5
        assert abs(r - 42164.0) < 30.0, (t, r)


def test_fit_refuses_a_state_in_the_band(api):
    # A circular orbit of 7000 km whose inclination is 179.99 degrees.
    import math
    d = math.radians(0.01)
    v = (398600.4415 / 7000.0) ** 0.5
    pos, vel = [7000.0, 0.0, 0.0], [0.0, -v * math.cos(d), v * math.sin(d)]
    xa = elset(93006, 4, **LEO)
    arr = nl.darr(xa)
    assert api.tlearr(nl.darr(pos), nl.darr(vel), arr) != 0
    assert BAND_MSG in nl.last_error()
    assert list(arr) == xa


def test_request_beyond_a_century_is_refused_before_any_step(api):
    key = api.stored(elset(93007, 4, **LEO, bterm=0.01))
    assert api.init(key) == 0, nl.last_error()
    for t in (1e9, -1e9, 36526.0 * 1440.0):
        rc, *_ = api.mse(key, t)
        assert rc == H.GP_ERR_FAILED
        assert nl.last_error().startswith("sandu: Error - time is more than 36525 days from the epoch")
    assert api.mse(key, 1440.0)[0] == 0, nl.last_error()


GEO = dict(incli=0.1, node=80.0, e=0.0003, omega=10.0, ma=200.0, revday=1.0027)
YEAR = 365.25 * 1440.0


def test_twenty_years_of_a_geostationary_orbit(api):
    """The cache holds 3.6 years of 95-minute steps; beyond it the steps are
    taken without storing, and the orbit stays on its circle."""
    key = api.stored(elset(93008, 4, **GEO))
    assert api.init(key) == 0, nl.last_error()
    for t in (20.0 * YEAR, 4.0 * YEAR, 20.5 * YEAR):
        r = sum(x * x for x in api.state(key, t)[0]) ** 0.5
        assert abs(r - 42164.0) < 100.0, (t, r)


def test_states_past_the_cache_are_the_same_in_any_order(api):
    """A low orbit with drag caches about 7.7 years of 203-minute steps;
    states past that are the same word for word whether asked for first,
    after stepping out to them day by day, or after a farther one, and a
    state inside the cache is the same whether integrated to or read back."""
    def states(times, ask):
        key = api.stored(elset(93009 + len(api.keys), 4, **dict(LEO, revday=14.2), bterm=0.01))
        assert api.init(key) == 0, nl.last_error()
        got = {t: api.state(key, t) for t in times}
        return [got[t] for t in ask]

    inside, near, far = 2.0 * YEAR + 17.0, 8.5 * YEAR + 3.0, 9.0 * YEAR + 11.0
    ask = [inside, near, far]
    farfirst = states([far, near, inside], ask)
    assert states([inside, near, far], ask) == farfirst
    assert states([near], [near]) == [farfirst[1]]
    daily = [near + 1440.0 * k for k in range(0, 183, 3)]
    assert states(daily + [far, inside], ask) == farfirst
    assert states([-far, -near], [-near]) == states([-near], [-near])


def test_drag_set_with_an_epoch_far_off_sets_up(api, tmp_path):
    """The comma-separated card of a drag set 1e20 days from its year: its
    set-up returns (the store may refuse the epoch itself)."""
    card = ("25544,U,98067A,2008,1e20,0,0,0,-1.1606e-05,4,51.6416,247.4627,0.0006703,130.536,325.0288,"
            "15.72125391,56353,391,292")
    path = tmp_path / "far_epoch.inp"
    path.write_text(card + "\n")
    before = api.all_keys()
    api.load(nl.buf(str(path)))
    new = api.all_keys() - before
    api.keys.extend(new)
    for key in new:
        api.init(key)  # returns, whatever its status
        api.mse(key, 100.0)


MARK_STEPS = 1000


def test_far_requests_going_back_cost_at_most_a_stretch_each(api):
    """The issue's orbit (14.2 rev/day with drag, steps of some 203 minutes)
    asked ten years out, then back year-fractions at a time towards the
    cache's end, then forward again: after the first, each request takes at
    most 1000 steps (what XpRequestSteps announces, checked beside it), one
    inside the stretch just integrated none, and every state is the one a
    satellite asked for that time alone gives."""
    epoch = 26000.25
    xa = elset(93100, 4, **dict(LEO, revday=14.2), bterm=0.01, epoch=epoch)

    def fresh():
        xa[SATNUM] += 1
        key = api.stored(xa)
        assert api.init(key) == 0, nl.last_error()
        return key

    def steps(key, t):
        return api.request_steps(key, epoch + t / 1440.0)

    for sign in (1.0, -1.0):
        key = fresh()
        far = sign * 10.0 * YEAR
        assert steps(key, far) > 25000
        farstate = api.state(key, far)
        assert steps(key, far) == 0
        for years in (9.6, 9.2, 9.1, 8.8, 8.4, 9.9):
            t = sign * (years * YEAR + 7.0)
            assert steps(key, t) <= MARK_STEPS, years
            got = api.state(key, t)
            assert steps(key, t - sign * 300.0) == 0
            assert got == api.state(fresh(), t), years
        assert api.state(key, far) == farstate


def test_request_steps_of_other_keys_is_zero_and_silent(api):
    sgp4 = api.stored(elset(93200, 2, **LEO))
    xp = api.stored(elset(93201, 4, **LEO))
    assert api.init(sgp4) == 0 and api.init(xp) == 0, nl.last_error()
    before = nl.last_error()
    far = 26000.25 + 30.0 * 365.25
    assert api.request_steps(sgp4, far) == 0
    assert api.request_steps(123456789, far) == 0
    assert api.request_steps(xp, float("nan")) == 0
    assert api.request_steps(xp, 26000.25 + 36526.0) == 0  # refused at once
    assert nl.last_error() == before
    assert api.request_steps(xp, far) > 50000
    assert api.request_steps(xp, 26000.25) == 0


def test_request_steps_never_wait_behind_a_writer(api):
    """A far request of another thread holds its read share of the registry
    for seconds; a writer that comes meanwhile waits for it, and a lookup
    behind the writer would wait as long: the answer is -1 at once, for a
    key of any theory, and the plain answer again once the writer is
    through."""
    xp = api.stored(elset(93210, 4, **LEO))
    sgp4 = api.stored(elset(93211, 2, **LEO))
    assert api.init(xp) == 0 and api.init(sgp4) == 0, nl.last_error()
    far_mse = 60.0 * 365.25 * 1440.0
    far = threading.Thread(target=api.mse, args=(xp, far_mse))
    far.start()
    while api.request_steps(xp, 26000.25) != -1:  # the request holds its satellite
        assert far.is_alive()
    writer = threading.Thread(target=api.init, args=(sgp4,))  # set up again: a writer
    writer.start()
    answers = set()
    while writer.is_alive():
        answers.add(api.request_steps(sgp4, 26000.25))
    far.join()
    writer.join()
    assert -1 in answers
    assert api.request_steps(sgp4, 26000.25) == 0
