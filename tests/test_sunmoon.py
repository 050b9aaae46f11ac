"""Analytic sun and moon of libcorvane, the third-body acceleration and the
cylindrical shadow test.

Truth: ERFA's eraEpv00 (Sun) and eraMoon98 (Moon), rotated from J2000 to the
mean equator and equinox of date with eraPmat76; finite differences for the
acceleration partials; closed geometry for the shadow rule.
"""
import ctypes
import math

import erfa
import numpy as np
import pytest

from nativelib import darr, declare
import native_api as native

D = ctypes.c_double
I = ctypes.c_int
P = ctypes.POINTER(ctypes.c_double)

DS50_TO_JD = 2433281.5
AU_KM = 149597870.7
TIMES = np.linspace(0.0, 36525.0, 41)  # 1950 .. 2050


class Sundata(ctypes.Structure):
    _fields_ = [("timearg", D), ("sunma", D), ("obliq", D), ("eccearth", D)]


class Sunmoondata(ctypes.Structure):
    _fields_ = [("ds50", D), ("sunvec", D * 3), ("sununit", D * 3), ("sundist", D),
                ("moonvec", D * 3), ("moonunit", D * 3), ("moondist", D)]


GeoConst = native.GeoConstRecord


@pytest.fixture(scope="module")
def sm(corvane, ulmeth):
    c = corvane
    ns = native.Namespace()
    ns.sun = native.corvane.CompSunPos
    ns.moon = native.corvane.CompMoonPos
    ns.both = native.corvane.CompSunMoonPos
    ns.lit = native.corvane.IsPointSunlit
    SD = ctypes.POINTER(Sundata)
    # C++ internals, which no C header declares: their prototypes are local.
    ns.getsundata = declare(c, "_ZN7corvane10getsundataERNS_7SundataEid", None, SD, I, D)
    ns.solar = declare(c, "_ZN7corvane5solarEiRKNS_7SundataERSt5arrayIdLm3EERddS6_S6_", None,
                       I, SD, P, P, D, P, P)
    ns.getsunmoondata = declare(c, "_ZN7corvane14getsunmoondataERNS_11SunmoondataEiddd", None,
                                ctypes.POINTER(Sunmoondata), I, D, D, D)
    ns.pointmass = declare(c, "_ZN7corvane13pointmasspertERKSt5arrayIdLm3EES3_diRS1_RS0_IdLm9EE",
                           None, P, P, D, I, P, P)
    ns.issunlit = declare(c, "_ZN7corvane8issunlitERKSt5arrayIdLm3EES3_", ctypes.c_bool, P, P)
    ns.ulmeth = ulmeth
    ns.geo = lambda: ctypes.POINTER(GeoConst).in_dll(ulmeth, "genvgeo").contents
    return ns


@pytest.fixture
def catalogue(sm):
    """Sets the fundamental catalogue for a test and restores the one found."""
    before = sm.ulmeth.EnvGetFkIdx()
    yield sm.ulmeth.EnvSetFkIdx
    sm.ulmeth.EnvSetFkIdx(before)


def jd(ds50):
    return DS50_TO_JD, ds50


def erfa_sun(ds50):
    """Geocentric Sun (km), mean equator and equinox of date."""
    pvh, _ = erfa.epv00(*jd(ds50))
    return erfa.pmat76(*jd(ds50)) @ (-pvh[0] * AU_KM)


def erfa_moon(ds50):
    pv = erfa.moon98(*jd(ds50))
    return erfa.pmat76(*jd(ds50)) @ (pv[0] * AU_KM)


def body(fn, ds50):
    u, d = darr(3), D()
    fn(ds50, u, ctypes.byref(d))
    return np.array(list(u)), d.value


def angle_deg(a, b):
    return math.degrees(math.atan2(np.linalg.norm(np.cross(a, b)), np.dot(a, b)))


# Series against ERFA over 1950-2050: direction (deg) and distance (km)
# tolerances. Both catch a wrong term above ~0.1 deg and any mix-up of the
# two series, their time arguments or their astronomical units.
CASES = [
    pytest.param("sun", 5, erfa_sun, 0.02, 2e-4 * AU_KM, id="sun-J2000-series"),
    pytest.param("sun", 4, erfa_sun, 0.02, 2e-4 * AU_KM, id="sun-1900-series"),
    pytest.param("moon", 5, erfa_moon, 0.2, 150.0, id="moon-J2000-series"),
    pytest.param("moon", 4, erfa_moon, 0.2, 150.0, id="moon-1900-series"),
]


@pytest.mark.parametrize("which, fk, truth, tol_deg, tol_km", CASES)
def test_series_against_erfa(sm, catalogue, which, fk, truth, tol_deg, tol_km):
    catalogue(fk)
    fn = sm.sun if which == "sun" else sm.moon
    worst_angle = worst_dist = 0.0
    for t in TIMES:
        u, dist = body(fn, t)
        ref = truth(t)
        assert abs(np.linalg.norm(u) - 1) < 1e-14
        worst_angle = max(worst_angle, angle_deg(u, ref))
        worst_dist = max(worst_dist, abs(dist - np.linalg.norm(ref)))
    assert worst_angle < tol_deg
    assert worst_dist < tol_km


def test_catalogue_selects_series(sm, catalogue):
    """FK4 and FK5 give the two different coefficient sets, each close to
    the truth; the difference of the sun distances includes the change of
    astronomical unit."""
    t = 20000.0
    catalogue(5)
    s5, d5 = body(sm.sun, t)
    m5, md5 = body(sm.moon, t)
    catalogue(4)
    s4, d4 = body(sm.sun, t)
    m4, md4 = body(sm.moon, t)
    assert 1e-6 < angle_deg(s4, s5) < 0.02
    assert d4 != d5 and abs(d4 - d5) < 2e-4 * AU_KM
    assert 1e-6 < angle_deg(m4, m5) < 0.2 and md4 != md5


def test_sun_true_longitude_at_j2000(sm):
    sd = Sundata()
    sm.getsundata(ctypes.byref(sd), 0, 18263.5)
    assert sd.timearg == 0.0
    assert math.isclose(math.degrees(sd.obliq), 23.4392635861111, abs_tol=1e-12)
    u, dist, lon, au2 = darr(3), D(), D(), D()
    sm.solar(0, ctypes.byref(sd), u, ctypes.byref(dist), 6378.135, ctypes.byref(lon),
             ctypes.byref(au2))
    # Not reduced: the reduced perigee plus the unreduced true anomaly.
    assert math.degrees(lon.value) > 360.0
    assert 279.5 < math.degrees(lon.value) % 360.0 < 281.0
    # The distance in Earth radii of the radius passed, and its square in AU.
    assert math.isclose(dist.value * 6378.135 / 149597870.0, math.sqrt(au2.value), rel_tol=1e-14)
    assert 0.98 < math.sqrt(au2.value) < 0.99  # early January: near perihelion


def test_old_series_time_argument(sm):
    sd = Sundata()
    sm.getsundata(ctypes.byref(sd), 1, 100.0)
    assert sd.timearg == 100.0 + 18261.5
    assert 0 <= sd.sunma < 2 * math.pi


def test_combined_equals_separate(sm, catalogue):
    catalogue(5)
    for t in (-3000.0, 18263.5, 27000.25):
        su, sd, mu, md = darr(3), D(), darr(3), D()
        sm.both(t, su, ctypes.byref(sd), mu, ctypes.byref(md))
        s1, d1 = body(sm.sun, t)
        m1, e1 = body(sm.moon, t)
        assert list(su) == list(s1) and sd.value == d1
        assert list(mu) == list(m1) and md.value == e1


def test_moon_distance_near_sixty_earth_radii(sm):
    r = sm.geo().radius
    for t in TIMES:
        _, dist = body(sm.moon, t)
        assert 55.0 < dist / r < 64.5


def test_sunmoondata_record(sm):
    """The record's sun vector is in km, its moon vector in Earth radii times
    the scale, its distances in Earth radii."""
    rec = Sunmoondata()
    radius = 6378.1363
    sm.getsunmoondata(ctypes.byref(rec), 0, 21000.5, 2.5, radius)
    assert rec.ds50 == 21000.5
    sunvec = np.array(list(rec.sunvec))
    assert np.allclose(sunvec, np.array(list(rec.sununit)) * rec.sundist * radius, rtol=1e-15)
    moonvec = np.array(list(rec.moonvec))
    assert np.allclose(moonvec, np.array(list(rec.moonunit)) * rec.moondist * 2.5, rtol=1e-14)
    assert angle_deg(sunvec, erfa_sun(21000.5)) < 0.02
    assert math.isclose(rec.moondist * radius, np.linalg.norm(erfa_moon(21000.5)), abs_tol=150)


# ---- point-mass acceleration ----

def pointmass(sm, sat, bodypos, mu, partials=1):
    acc, dadr = darr(3, fill=7.0), darr(9, fill=7.0)
    sm.pointmass(darr(sat), darr(bodypos), mu, partials, acc, dadr)
    return np.array(list(acc)), np.array(list(dadr)).reshape(3, 3, order="F")


def test_pointmass_acceleration_and_partials(sm):
    sat = [1.1, -0.4, 0.7]
    moon = [40.0, 35.0, -12.0]
    mu = 0.0123
    acc, dadr = pointmass(sm, sat, moon, mu)
    d = np.array(moon) - sat
    expected = mu * (d / np.linalg.norm(d) ** 3 - np.array(moon) / np.linalg.norm(moon) ** 3)
    assert np.allclose(acc, expected, rtol=1e-12, atol=0)
    h = 1e-4
    for k in range(3):
        hi, lo = list(sat), list(sat)
        hi[k] += h
        lo[k] -= h
        col = (pointmass(sm, hi, moon, mu, 0)[0] - pointmass(sm, lo, moon, mu, 0)[0]) / (2 * h)
        assert np.allclose(dadr[:, k], col, rtol=1e-6, atol=1e-16)
    assert abs(np.trace(dadr)) < 1e-20  # harmonic potential: zz = -(xx + yy)


def test_pointmass_without_partials_leaves_zero_matrix(sm):
    _, dadr = pointmass(sm, [1.0, 0, 0], [60.0, 0, 0], 0.0123, partials=0)
    assert not dadr.any()


@pytest.mark.parametrize("sat, bodypos", [([1.0, 2.0, 3.0], [1.0, 2.0, 3.0]),
                                          ([1.0, 2.0, 3.0], [0.0, 0.0, 0.0])],
                         ids=["body-at-satellite", "body-at-centre"])
def test_pointmass_degenerate_gives_zeros(sm, sat, bodypos):
    acc, dadr = pointmass(sm, sat, bodypos, 0.0123)
    assert not acc.any() and not dadr.any()


# ---- shadow ----

@pytest.mark.parametrize("pos, lit", [
    ([0.0, 0.0, 0.0], True),          # on the terminator plane
    ([1e-3, 0.0, 0.0], True),         # sunward, deep inside the cylinder
    ([50.0, 0.3, 0.0], True),         # sunward, far away
    ([-2.0, 1.0, 0.0], True),         # exactly one Earth radius from the axis
    ([-2.0, 0.0, 1.0], True),
    ([-2.0, 0.999999, 0.0], False),
    ([-500.0, 0.0, 0.0], False),      # the cylinder does not end
    ([-2.0, 0.8, 0.61], True),
])
def test_cylindrical_shadow_rule(sm, pos, lit):
    assert sm.issunlit(darr([1.0, 0.0, 0.0]), darr(pos)) is lit


def test_is_point_sunlit_export(sm, catalogue):
    catalogue(5)
    t = 24000.0
    s, _ = body(sm.sun, t)
    r = sm.geo().radius
    perp = np.cross(s, [0.0, 0.0, 1.0])
    perp /= np.linalg.norm(perp)
    cases = [
        (s * 1.5 * r, 1),                              # sunward, inside the cylinder
        (s * 0.5 * r, -1),                             # inside the Earth: no answer
        (s * 1e6, 1),
        (-s * 3 * r, 0),                               # behind the Earth on the axis
        (-s * 3 * r + perp * 0.999 * r, 0),
        (-s * 3 * r + perp * 1.001 * r, 1),
        (-s * 3 * r + perp * 10 * r, 1),
    ]
    for pos, lit in cases:
        assert sm.lit(t, darr(pos)) == lit, pos
