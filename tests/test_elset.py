"""Element sets, Kepler's equation, Kozai/Brouwer mean motion and drag terms of
libcorvane, through its exports (and, for procedures the propagator calls
directly, through their C++ symbols).

Truth comes from python-sgp4 (its set-up of the published verification
element sets under WGS-72), from a worked textbook example, from two-body
identities computed here with numpy, and from round trips.
"""
import ctypes
import math
import pathlib

import numpy as np
import pytest

from nativelib import c_double_p, darr, declare
import native_api as native

WGS72, EGM96 = 72, 96
MU72 = 398600.8
R72 = 6378.135
REVDAY = 229.1831180523293  # rad/min -> rev/day


# ---------------------------------------------------------------- fixtures


class Kep(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in ("a", "e", "incli", "ma", "node", "omega")]


class Eqnx(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in ("af", "ag", "chi", "psi", "meanlon", "n")]


class PosVel(ctypes.Structure):
    _fields_ = [("pos", ctypes.c_double * 3), ("vel", ctypes.c_double * 3)]


DERIVED_WORDS = (
    "cosnode cosincli cosomega reserved1 reserved2 reserved3 esq betasq semilatus semilatussq "
    "rperigee r rdot sqrta beta betabis sqrtsemilatus reserved4 sinincli sinomega sinnode "
    "trueanom arglat omegama"
).split()


class Derived(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in DERIVED_WORDS]


class OptDouble(ctypes.Structure):
    """std::optional<double>, passed by value."""

    _fields_ = [("value", ctypes.c_double), ("engaged", ctypes.c_bool)]


NONE = OptDouble(0.0, False)

P = ctypes.POINTER


@pytest.fixture(scope="module")
def lib(corvane, ulmeth):
    """Exports and the internal procedures the tests call, with signatures."""
    d = ctypes.c_double
    f = native.Namespace()
    # internal procedures (C++ symbols)
    f["computecc2"] = declare(corvane, "_ZN7corvane10computecc2ERKNS_13KeplerianeltsE", d, P(Kep))
    f["bstar2ndot"] = declare(corvane, "_ZN7corvane10bstar2ndotEdRKNS_15EquinoctialeltsE", d, d, P(Eqnx))
    f["ndot2bstar"] = declare(corvane, "_ZN7corvane10ndot2bstarEdRKNS_15EquinoctialeltsE", d, d, P(Eqnx))
    f["atan2_0"] = declare(corvane, "_ZN7corvane7atan2_0Edd", d, d, d)
    f["getderivedterms"] = declare(
        corvane, "_ZN7corvane15getderivedtermsERNS_12DerivedtermsERKNS_13KeplerianeltsESt8optionalIdE",
        None, P(Derived), P(Kep), OptDouble)
    f["pv2derivedterms"] = declare(
        corvane, "_ZN7corvane15pv2derivedtermsERKNS_10PosveleltsERNS_12DerivedtermsE", None, P(PosVel), P(Derived))
    f["kep2pv"] = declare(
        corvane, "_ZN7corvane6kep2pvERNS_10PosveleltsERKNS_13KeplerianeltsESt8optionalIdE",
        None, P(PosVel), P(Kep), OptDouble)
    f["a_kozai2brouwer"] = declare(corvane, "_ZN7corvane15a_kozai2brouwerEddd", d, d, d, d)
    f["finde"] = declare(corvane, "_ZN7corvane5findeERKNS_13KeplerianeltsESt8optionalIdE", d, P(Kep), OptDouble)
    f["kepler"] = declare(
        corvane, "_ZN7corvane6keplerERKNS_13KeplerianeltsEddRSt5arrayIdLm3EES5_St8optionalIdE",
        None, P(Kep), d, d, c_double_p, c_double_p, OptDouble)
    f["eqnx2pv"] = declare(
        corvane, "_ZN7corvane7eqnx2pvERNS_10PosveleltsERKNS_15EquinoctialeltsESt8optionalIdES6_",
        None, P(PosVel), P(Eqnx), OptDouble, OptDouble)
    f["kep2ubar3"] = declare(corvane, "_ZN7corvane9kep2ubar3ERKNS_13KeplerianeltsE", d, P(Kep))
    f["containsnan"] = declare(corvane, "_ZN7corvane11containsnanERKNS_13KeplerianeltsE", ctypes.c_bool, P(Kep))
    return f


@pytest.fixture
def model(lib):
    """model(72 or 96) selects the current geopotential model for one test."""
    before = lib["EnvGetGeoIdx"]()

    def select(idx):
        lib["EnvSetGeoIdx"](idx)
        assert lib["EnvGetGeoIdx"]() == idx

    select(WGS72)
    yield select
    lib["EnvSetGeoIdx"](before)


def call6(fn, values):
    out = darr(6)
    fn(darr(values), out)
    return list(out)


def pv_to(fn, pos, vel, *extra):
    out = darr(6)
    fn(darr(pos), darr(vel), *extra, out)
    return list(out)


def to_pv(fn, values):
    p, v = darr(3), darr(3)
    fn(darr(values), p, v)
    return np.array(p), np.array(v)


# ------------------------------------------------- independent two-body code


def kep_state(a, e, i, ma, node, om, mu=MU72):
    """Two-body state (km, km/s) of Keplerian elements (km, degrees)."""
    i, ma, node, om = map(math.radians, (i, ma, node, om))
    ecc = ma
    for _ in range(100):
        ecc -= (ecc - e * math.sin(ecc) - ma) / (1 - e * math.cos(ecc))
    nu = 2 * math.atan2(math.sqrt(1 + e) * math.sin(ecc / 2), math.sqrt(1 - e) * math.cos(ecc / 2))
    p = a * (1 - e * e)
    r = p / (1 + e * math.cos(nu))
    rp = np.array([r * math.cos(nu), r * math.sin(nu), 0.0])
    vp = math.sqrt(mu / p) * np.array([-math.sin(nu), e + math.cos(nu), 0.0])
    co, so, cn, sn, ci, si = math.cos(om), math.sin(om), math.cos(node), math.sin(node), math.cos(i), math.sin(i)
    rot = np.array([
        [cn * co - sn * so * ci, -cn * so - sn * co * ci, sn * si],
        [sn * co + cn * so * ci, -sn * so + cn * co * ci, -cn * si],
        [so * si, co * si, ci],
    ])
    return rot @ rp, rot @ vp


def invariants(r, v, mu=MU72):
    r, v = np.asarray(r), np.asarray(v)
    rm = np.linalg.norm(r)
    h = np.cross(r, v)
    evec = np.cross(v, h) / mu - r / rm
    return v @ v / 2 - mu / rm, h, evec


def random_orbits(n, seed, emax=0.99):
    rng = np.random.default_rng(seed)
    for _ in range(n):
        e = rng.uniform(0, emax)
        rp = rng.uniform(6600, 30000)
        yield (rp / (1 - e), e, rng.uniform(0.5, 170), rng.uniform(0, 360), rng.uniform(0, 360), rng.uniform(0, 360))


def angle_diff(a, b):
    return abs((a - b + 180) % 360 - 180)


# ----------------------------------------------- python-sgp4 verification set


def verification_sets():
    import sgp4

    path = pathlib.Path(sgp4.__file__).parent / "SGP4-VER.TLE"
    lines = [ln.rstrip() for ln in path.read_text().splitlines() if ln[:2] in ("1 ", "2 ")]
    return [(lines[k][:69], lines[k + 1][:69]) for k in range(0, len(lines) - 1, 2)]


@pytest.fixture(scope="module")
def satrecs():
    """python-sgp4's own (Python) set-up of every verification set, WGS-72."""
    from sgp4.earth_gravity import wgs72
    from sgp4.io import twoline2rv

    sets = verification_sets()
    assert len(sets) > 30
    return [twoline2rv(l1, l2, wgs72) for l1, l2 in sets]


class TestKozaiBrouwerAndC2AgainstSgp4:
    def test_kozai_to_brouwer_every_verification_set(self, lib, model, satrecs):
        k2b = lib["KozaiToBrouwer"]
        b2k = lib["BrouwerToKozai"]
        for s in satrecs:
            nb = k2b(s.ecco, math.degrees(s.inclo), s.no_kozai * REVDAY) / REVDAY
            assert nb == pytest.approx(s.no_unkozai, rel=1e-13), s.satnum
            # Brouwer -> Kozai undoes it to the size of the neglected terms
            # (large only for the extreme eccentricities of the set).
            nk = b2k(s.ecco, math.degrees(s.inclo), nb * REVDAY) / REVDAY
            assert nk == pytest.approx(s.no_kozai, rel=1e-9 if s.ecco < 0.9 else 1e-3), s.satnum

    @pytest.mark.parametrize("current", [WGS72, EGM96])
    def test_kozai_brouwer_ignore_the_current_model(self, lib, model, current):
        model(WGS72)
        ref = (lib["KozaiToBrouwer"](0.1, 51.6, 15.5), lib["BrouwerToKozai"](0.1, 51.6, 15.5))
        model(current)
        assert (lib["KozaiToBrouwer"](0.1, 51.6, 15.5), lib["BrouwerToKozai"](0.1, 51.6, 15.5)) == ref

    def test_c2_every_verification_set(self, lib, model, satrecs):
        checked, rows = 0, set()
        for s in satrecs:
            if s.bstar == 0:
                continue
            k = Kep(s.a, s.ecco, s.inclo, s.mo, s.nodeo, s.argpo)
            assert lib["computecc2"](ctypes.byref(k)) == pytest.approx(s.cc1 / s.bstar, rel=1e-12), s.satnum
            checked += 1
            hp = (s.a * (1 - s.ecco) - 1) * R72
            rows.add(0 if hp <= 98 else 1 if hp < 156 else 2)
        assert checked > 25
        assert rows == {0, 1, 2}  # every perigee row of s* is exercised

    @pytest.mark.parametrize("boundary", [98.0, 156.0])
    def test_c2_continuous_across_the_perigee_rows(self, lib, model, boundary):
        e = 0.01

        def c2(hp):
            a = (1 + hp / R72) / (1 - e)
            return lib["computecc2"](ctypes.byref(Kep(a, e, 0.9, 0, 0, 0)))

        below, at, above = c2(boundary - 1e-6), c2(boundary), c2(boundary + 1e-6)
        assert at == pytest.approx(below, rel=1e-6)
        assert at == pytest.approx(above, rel=1e-6)


class TestDragTerms:
    def test_ndot_bstar_round_trip(self, lib, model):
        kep = [6800.0, 0.002, 51.6, 10.0, 20.0, 30.0]
        out = call6(lib["KepToEqnx"], kep)
        q = Eqnx(out[0], out[1], out[2], out[3], math.radians(out[4]), out[5] / REVDAY)
        ndot = lib["bstar2ndot"](1e-4, ctypes.byref(q))
        assert ndot > 0
        assert lib["ndot2bstar"](ndot, ctypes.byref(q)) == pytest.approx(1e-4, rel=1e-14)
        # ndot = 1.5 n C2 B*
        k = Kep(6800.0 / R72, 0.002, math.radians(51.6), 0, 0, 0)
        c2 = lib["computecc2"](ctypes.byref(k))
        assert ndot == pytest.approx(1.5 * q.n * c2 * 1e-4, rel=1e-9)

    def test_zero_c2_gives_zero_without_dividing(self, lib, model):
        # A geostationary orbit: C2 is far below the comparison tolerance.
        out = call6(lib["KepToEqnx"], [42164.0, 0.0, 0.1, 0, 0, 0])
        q = Eqnx(out[0], out[1], out[2], out[3], math.radians(out[4]), out[5] / REVDAY)
        assert lib["bstar2ndot"](1e-4, ctypes.byref(q)) == 0.0
        assert lib["ndot2bstar"](1e-6, ctypes.byref(q)) == 0.0

    ROWS = [(200, 0.01, 3.6361026e-8), (300, 0.001, 4.5451283e-9), (500, 0.0001, 3.0300855e-10),
            (800, 0.00001, 9.0902565e-11)]

    @staticmethod
    def straddle(hp):
        """Semi-major axes (km, e = 0) whose perigee heights, in the library's
        arithmetic, are the nearest at or below hp and the nearest above it
        (hp itself is rarely representable as (a / R - 1) R)."""
        a0 = R72 + hp
        cands = [a0 + k * math.ulp(a0) for k in range(-40, 41)]
        heights = [((a / R72) - 1.0) * R72 for a in cands]
        below = max((h, a) for h, a in zip(heights, cands) if h <= hp)
        above = min((h, a) for h, a in zip(heights, cands) if h > hp)
        assert hp - below[0] < 1e-11 and above[0] - hp < 1e-11
        return below[1], above[1]

    def drag(self, lib, a, e):
        nd, bs = darr(1), darr(1)
        lib["GetInitialDrag"](a, e, nd, bs)
        return nd[0], bs[0]

    @pytest.mark.parametrize("row", range(4))
    def test_initial_drag_row_boundaries(self, lib, model, row):
        hp, bstar, ndot = self.ROWS[row]
        at, above = self.straddle(float(hp))
        assert self.drag(lib, at, 0.0) == (ndot * 330023.68999535416, bstar)
        nxt = self.ROWS[row + 1] if row < 3 else (None, 0.0, 0.0)
        assert self.drag(lib, above, 0.0) == (nxt[2] * 330023.68999535416, nxt[1])

    def test_initial_drag_eccentricity_limit(self, lib, model):
        a = (R72 + 250) / 0.5  # perigee 250 km at e = 0.5
        assert self.drag(lib, a, 0.5) == (4.5451283e-9 * 330023.68999535416, 0.001)
        assert self.drag(lib, a, math.nextafter(0.5, 1)) == (0.0, 0.0)
        assert self.drag(lib, R72 + 900, 0.0) == (0.0, 0.0)


# -------------------------------------------------------------- conversions


class TestStateToElements:
    def test_worked_example(self, lib, model):
        r = [6524.834, 6862.875, 6448.296]
        v = [4.901327, 5.533756, -1.976341]
        a, e, i, ma, node, om = pv_to(lib["PosVelMuToKep"], r, v, 398600.4418)
        assert abs(a - 36127.34) < 0.005
        assert abs(e - 0.832853) < 5e-7
        assert abs(i - 87.869) < 5e-4
        assert abs(node - 227.898) < 5e-4
        assert abs(om - 53.38) < 0.005

    @pytest.mark.parametrize("mu", [4902.800066, 398600.4418, 1.32712440018e11])
    def test_semi_major_axis_follows_the_given_mu(self, lib, model, mu):
        # A bound state for this mu: the vis-viva a.
        r = np.array([7000.0, 1000.0, -500.0]) * (mu / MU72) ** (1 / 3)
        vc = math.sqrt(mu / np.linalg.norm(r))
        v = np.array([-0.2, 1.1, 0.3]) / np.linalg.norm([-0.2, 1.1, 0.3]) * vc * 1.1
        kep = pv_to(lib["PosVelMuToKep"], r, v, mu)
        a_true = 1 / (2 / np.linalg.norm(r) - v @ v / mu)
        assert kep[0] == pytest.approx(a_true, rel=1e-12)
        _, h, evec = invariants(r, v, mu)
        assert kep[1] == pytest.approx(np.linalg.norm(evec), rel=1e-12)
        assert kep[2] == pytest.approx(math.degrees(math.acos(h[2] / np.linalg.norm(h))), abs=1e-10)

    def test_equinoctial_with_mu_matches_current_mu(self, lib, model):
        r, v = kep_state(8000, 0.1, 30, 40, 50, 60)
        assert pv_to(lib["PosVelMuToEqnx"], r, v, MU72) == pv_to(lib["PosVelToEqnx"], r, v)

    def test_elements_of_a_known_state(self, lib, model):
        for kep in random_orbits(200, 1):
            r, v = kep_state(*kep)
            got = pv_to(lib["PosVelToKep"], r, v)
            assert got[0] == pytest.approx(kep[0], rel=1e-10)
            assert got[1] == pytest.approx(kep[1], abs=1e-10)
            assert angle_diff(got[2], kep[2]) < 1e-8
            assert angle_diff(got[4], kep[4]) < 1e-8
            # omega and M are ill-defined for near-circular orbits; omega + M is not
            assert angle_diff(got[3] + got[5], kep[3] + kep[5]) < 1e-7
            if kep[1] > 1e-3:
                assert angle_diff(got[5], kep[5]) < 1e-6
            assert all(0 <= x < 360 for x in got[2:])

    def test_state_equinoctial_state_keeps_the_invariants(self, lib, model):
        for kep in random_orbits(300, 2):
            r, v = kep_state(*kep)
            eq = pv_to(lib["PosVelToEqnx"], r, v)
            r2, v2 = to_pv(lib["EqnxToPosVel"], eq)
            en, h, ev = invariants(r, v)
            en2, h2, ev2 = invariants(r2, v2)
            assert en2 == pytest.approx(en, rel=1e-11)
            assert np.linalg.norm(h2 - h) < 1e-11 * np.linalg.norm(h)
            assert np.linalg.norm(ev2 - ev) < 1e-10
            assert np.linalg.norm(r2 - r) < 1e-9 * np.linalg.norm(r)

    def test_mean_longitude_outside_one_turn_and_back(self, lib, model):
        # True longitude just past +pi (so near -pi), true anomaly just short
        # of +pi: the unreduced mean longitude comes out below 0.
        r, v = kep_state(9000, 0.3, 10, 178.0, 0.0, 2.0)
        eq = pv_to(lib["PosVelToEqnx"], r, v)
        assert -360 < eq[4] < 0
        assert angle_diff(eq[4], 180.0) < 1e-8
        kep = call6(lib["EqnxToKep"], eq)
        assert all(0 <= x < 360 for x in kep[2:])
        assert angle_diff(kep[3], 178.0) < 1e-7
        assert angle_diff(kep[5], 2.0) < 1e-7

    def test_ptw_and_uuvw_rows(self, lib):
        r, v = np.array([7000.0, 100.0, 20.0]), np.array([0.1, 7.5, 1.0])
        outs = [darr(3) for _ in range(3)]
        lib["PosVelToPTW"](darr(r), darr(v), *outs)
        h = np.cross(r, v)
        np.testing.assert_allclose([list(o) for o in outs], [np.cross(v, h), v, h], rtol=1e-15)
        lib["PosVelToUUVW"](darr(r), darr(v), *outs)
        np.testing.assert_allclose([list(o) for o in outs], [r, np.cross(h, r), h], rtol=1e-15)


class TestElementsToState:
    def test_kep_to_state_and_back(self, lib, model):
        for kep in random_orbits(200, 3, emax=0.9):
            r, v = to_pv(lib["KepToPosVel"], kep)
            rt, vt = kep_state(*kep)
            np.testing.assert_allclose(r, rt, rtol=0, atol=1e-8 * np.linalg.norm(rt))
            np.testing.assert_allclose(v, vt, rtol=0, atol=1e-8 * np.linalg.norm(vt))
            back = pv_to(lib["PosVelToKep"], r, v)
            assert back[0] == pytest.approx(kep[0], rel=1e-10)
            assert angle_diff(back[3] + back[5], kep[3] + kep[5]) < 1e-7

    def test_circular_equinoctial_state(self, lib, model):
        n = 15.0
        r, v = to_pv(lib["EqnxToPosVel"], [0, 0, 0.1, -0.2, 123.0, n])
        a = lib["NToA"](n)
        assert np.linalg.norm(r) == pytest.approx(a, rel=1e-14)
        assert abs(r @ v) < 1e-12 * np.linalg.norm(r) * np.linalg.norm(v)
        assert np.linalg.norm(v) == pytest.approx(math.sqrt(MU72 / a), rel=1e-13)

    def test_equatorial_circular_set(self, lib, model):
        kep = call6(lib["EqnxToKep"], [0, 0, 0, 0, 77.5, 14.0])
        assert kep[1:] == [0.0, 0.0, 77.5, 0.0, 0.0]

    def test_class_and_equinoctial(self, lib, model):
        cls = [14.2, 0.05, 63.0, 10.0, 200.0, 300.0]
        eq = call6(lib["ClassToEqnx"], cls)
        assert eq[5] == pytest.approx(14.2, rel=1e-15)
        assert eq[0] == pytest.approx(0.05 * math.cos(math.radians(500)), rel=1e-13)
        assert eq[3] == pytest.approx(math.tan(math.radians(31.5)) * math.cos(math.radians(200)), rel=1e-13)
        back = call6(lib["EqnxToClass"], eq)
        np.testing.assert_allclose(back, cls, rtol=1e-12)

    def test_uvw_of_elements_against_the_state(self, lib, model):
        kep = [9000, 0.2, 40, 70, 100, 250]
        r, v = kep_state(*kep)
        u, vv, w = darr(3), darr(3), darr(3)
        lib["KepToUVW"](darr(kep), u, vv, w)
        h = np.cross(r, v)
        np.testing.assert_allclose(u, r / np.linalg.norm(r), atol=1e-12)
        np.testing.assert_allclose(w, h / np.linalg.norm(h), atol=1e-12)
        np.testing.assert_allclose(vv, np.cross(w, u), atol=1e-12)

    def test_kep2pv_with_own_ke(self, lib, model):
        # The propagator passes its record's ke: EGM-96 elements come out the
        # same whatever model is current.
        k = Kep(1.1, 0.01, 0.5, 1.0, 2.0, 3.0)
        ke96 = 0.074366859954178850
        outs = []
        for current in (WGS72, EGM96):
            model(current)
            pv = PosVel()
            lib["kep2pv"](ctypes.byref(pv), ctypes.byref(k), OptDouble(ke96, True))
            outs.append(list(pv.pos) + list(pv.vel))
        assert outs[0] == outs[1]
        assert np.linalg.norm(outs[0][3:]) == pytest.approx(math.sqrt(2 / np.linalg.norm(outs[0][:3]) - 1 / 1.1))


class TestKepler:
    def test_residual_over_a_grid(self, lib):
        for e in (0.0, 1e-4, 0.1, 0.5, 0.9, 0.99, 0.999):
            for m in np.linspace(0, 359.9, 37):
                ecc = lib["SolveKepEqtn"](darr([7000, e, 0, m, 0, 0]))
                mr = m * 0.017453292519943295
                assert abs(ecc - e * math.sin(ecc) - mr) < 1e-12, (e, m)

    def test_circular_gives_the_mean_anomaly(self, lib):
        for m in (0.0, 33.3, 359.0):
            assert lib["SolveKepEqtn"](darr([7000, 0.0, 10, m, 0, 0])) == m * 0.017453292519943295

    def test_near_parabolic_small_mean_anomaly(self, lib):
        # Newton steps are clamped to 1 rad; the answer still converges.
        ecc = lib["SolveKepEqtn"](darr([7000, 0.9999, 0, 0.01, 0, 0]))
        assert abs(ecc - 0.9999 * math.sin(ecc) - math.radians(0.01)) < 1e-12

    def test_dt_advances_the_mean_anomaly(self, lib, model):
        k = Kep(1.2, 0.0, 0, 0.3, 0, 0)
        n = 0.074366916133173413 / 1.2 ** 1.5
        assert lib["finde"](ctypes.byref(k), OptDouble(10.0, True)) == pytest.approx(0.3 + 10 * n, rel=1e-15)

    def test_true_anomaly(self, lib):
        for e in (0.0, 0.3, 0.95):
            for m in (0.0, 10.0, 179.0, 181.0, 350.0):
                kep = [7000, e, 0, m, 0, 0]
                nu = lib["CompTrueAnomaly"](darr(kep))
                ecc = lib["SolveKepEqtn"](darr(kep))
                want = math.degrees(math.atan2(math.sqrt(1 - e * e) * math.sin(ecc), math.cos(ecc) - e)) % 360
                assert 0 <= nu < 360
                assert angle_diff(nu, want) < 1e-9


class TestSmallProcedures:
    def test_atan2_0(self, lib):
        f = lib["atan2_0"]
        assert f(0.0, 0.0) == 0.0
        assert f(0.0, -1.0) == math.pi
        assert f(-1.0, 0.0) == -math.pi / 2
        assert f(1e-14, -1e-14) == 0.0  # both zero within the tolerance

    def test_a_and_n(self, lib, model):
        n72 = lib["AToN"](7000.0)
        assert n72 == pytest.approx(math.sqrt(MU72 / 7000.0 ** 3) * 86400 / (2 * math.pi), rel=1e-13)
        assert lib["NToA"](n72) == pytest.approx(7000.0, rel=1e-14)
        model(EGM96)
        n96 = lib["AToN"](7000.0)
        assert n96 != n72
        assert lib["NToA"](n96) == pytest.approx(7000.0, rel=1e-14)

    def test_a_kozai_to_brouwer(self, lib):
        a, e, i = 7000.0, 0.01, math.radians(30)
        got = lib["a_kozai2brouwer"](e, i, a)
        corr = 1.5 * 0.001082616 * (R72 / a) ** 2 / (1 - e * e) ** 1.5 * (1 - 1.5 * math.sin(i) ** 2)
        assert got == pytest.approx(a * (1 + corr), rel=1e-14)
        assert 1 < got - a < 20  # a J2-sized correction: kilometres in low orbit

    def test_derived_terms(self, lib):
        t = Derived()
        k = Kep(1.5, 0.2, 0.7, 0.4, 1.1, 2.5)
        lib["getderivedterms"](ctypes.byref(t), ctypes.byref(k), NONE)
        assert t.semilatus == pytest.approx(1.5 * 0.96, rel=1e-15)
        assert t.beta == t.betabis == pytest.approx(math.sqrt(0.96), rel=1e-15)
        assert (t.r, t.rdot, t.trueanom, t.arglat) == (0, 0, 0, 0)
        assert t.omegama == pytest.approx(2.9, rel=1e-15)
        lib["getderivedterms"](ctypes.byref(t), ctypes.byref(k), OptDouble(2.0, True))
        assert (t.semilatus, t.semilatussq, t.sqrtsemilatus) == (2.0, 4.0, math.sqrt(2.0))

    @pytest.mark.parametrize("e", [1.0, 1.5])
    def test_derived_terms_for_e_at_or_above_one(self, lib, e):
        t = Derived()
        k = Kep(-2.0 if e > 1 else 2.0, e, 0.3, 0.1, 0.2, 0.3)
        lib["getderivedterms"](ctypes.byref(t), ctypes.byref(k), NONE)
        assert (t.beta, t.betabis) == (0.0, 0.0)
        assert all(math.isfinite(getattr(t, n)) for n in DERIVED_WORDS)

    def test_pv2derivedterms_true_anomaly_and_latitude(self, lib, model):
        kep = Kep(1.3, 0.1, 0.6, 1.0, 0.5, 2.0)
        pv = PosVel()
        lib["kep2pv"](ctypes.byref(pv), ctypes.byref(kep), NONE)
        t = Derived()
        lib["getderivedterms"](ctypes.byref(t), ctypes.byref(kep), NONE)
        lib["pv2derivedterms"](ctypes.byref(pv), ctypes.byref(t))
        nu = math.radians(lib["CompTrueAnomaly"](darr([7000, 0.1, 0, math.degrees(1.0), 0, 0])))
        assert t.trueanom == pytest.approx(nu, abs=1e-12)
        assert t.arglat == pytest.approx((nu + 2.0) % (2 * math.pi), abs=1e-12)
        assert t.r == pytest.approx(np.linalg.norm(list(pv.pos)), rel=1e-15)
        assert t.semilatus == pytest.approx(1.3 * 0.99)  # untouched

    def test_pv2derivedterms_equatorial(self, lib, model):
        # No node line: the argument of latitude is the true longitude.
        kep = Kep(1.3, 0.1, 0.0, 1.0, 0.0, 2.0)
        pv = PosVel()
        lib["kep2pv"](ctypes.byref(pv), ctypes.byref(kep), NONE)
        t = Derived()
        lib["pv2derivedterms"](ctypes.byref(pv), ctypes.byref(t))
        lon = math.atan2(pv.pos[1], pv.pos[0]) % (2 * math.pi)
        assert t.arglat == pytest.approx(lon, abs=1e-12)

    def test_kepler_against_two_body(self, lib):
        kep = (9000.0, 0.3, 40.0, 70.0, 100.0, 250.0)
        n = math.sqrt(MU72 / kep[0] ** 3)
        k = Kep(0.0, kep[1], *map(math.radians, (kep[2], kep[3], kep[4], kep[5])))
        pos, vel = darr(3), darr(3)
        lib["kepler"](ctypes.byref(k), n, MU72, pos, vel, NONE)
        rt, vt = kep_state(*kep)
        np.testing.assert_allclose(pos, rt, rtol=1e-12, atol=1e-9)
        np.testing.assert_allclose(vel, vt, rtol=1e-12, atol=1e-12)

    def test_eqnx2pv_with_mu_matches_canonical(self, lib, model):
        q = Eqnx(0.05, -0.02, 0.1, 0.3, 2.0, 0.06)
        a, b = PosVel(), PosVel()
        lib["eqnx2pv"](ctypes.byref(a), ctypes.byref(q), NONE, NONE)
        lib["eqnx2pv"](ctypes.byref(b), ctypes.byref(q), OptDouble(MU72, True), NONE)
        np.testing.assert_allclose(list(b.pos) + list(b.vel), list(a.pos) + list(a.vel), rtol=1e-12)

    def test_ubar3_and_nan_check(self, lib):
        kep = [9000, 0.2, 40, 70, 100, 250]
        u, v, w = darr(3), darr(3), darr(3)
        lib["KepToUVW"](darr(kep), u, v, w)
        k = Kep(9000 / R72, 0.2, *map(math.radians, kep[2:]))
        assert lib["kep2ubar3"](ctypes.byref(k)) == pytest.approx(u[2], abs=1e-14)
        assert not lib["containsnan"](ctypes.byref(k))
        k.node = math.nan
        assert lib["containsnan"](ctypes.byref(k))
