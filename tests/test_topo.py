"""Topocentric geometry of libcorvane: look angles, topocentric components
and their rates, the state of range/azimuth/elevation, line-of-sight
vectors, annual and diurnal aberration, Earth obstruction and the velocity of
a moving sensor.

Truth: ERFA (eraHd2ae/eraAe2hd for look angles, eraAb with eraEpv00 for the
annual aberration and with the Earth-rotation velocity for the diurnal one,
eraGd2gce/eraGc2gde for geodetic points), the worked example of Meeus,
Astronomical Algorithms (ex. 23.a), finite differences for every rate and
round trips.
"""
import ctypes
import math

import erfa
import numpy as np
import pytest

from nativelib import darr, declare, last_error
import native_api as native

D = ctypes.c_double
I = ctypes.c_int
P = ctypes.POINTER(ctypes.c_double)

DS50_TO_JD = 2433281.5
AU_KM = 149597870.7
C_KMS = 299792.458


GeoConst = native.GeoConstRecord


@pytest.fixture(scope="module")
def tp(corvane, ulmeth, horvik):
    c = corvane
    ns = native.Namespace()
    ns.rae2eci = native.corvane.RAEToECI
    ns.topo = native.corvane.ECIToTopoComps
    ns.azel2radec = native.corvane.AzElToRaDec
    ns.azel2radec_t = native.corvane.AzElToRaDecTime
    ns.radec2azel = native.corvane.RaDecToAzEl
    ns.radec2azel_t = native.corvane.RaDecToAzElTime
    ns.azel_lad = native.corvane.AzElToLAD
    ns.radec_lad = native.corvane.RADecToLAD
    ns.obstr = native.corvane.EarthObstructionAngles
    ns.annual = native.corvane.AberrationAnnual
    ns.diurnal = native.corvane.AberrationDiurnal
    # C++ internals, which no C header declares: their prototypes are local.
    ns.topo_mode = declare(c, "_ZN7corvane13eci2topocompsERSt5arrayIdLm10EEddRKS0_IdLm3EES5_S5_i",
                           None, P, D, D, P, P, P, I)
    ns.rae_mode = declare(c, "_ZN7corvane7rae2eciERNS_10PosveleltsEddRKSt5arrayIdLm6EERKS2_IdLm3EEi",
                          None, P, D, D, P, P, I)
    ns.obstr_full = declare(c, "_ZN7corvane16earthobstranglesEdRKSt5arrayIdLm3EES3_RdS4_S4_RiS4_",
                            None, D, P, P, P, P, P, ctypes.POINTER(I), P)
    ns.mobilevel = declare(c, "_ZN7corvane16computemobilevelERSt5arrayIdLm3EERKS1_ddd", None,
                           P, P, D, D, D)
    ns.horvik = horvik
    ns.ulmeth = ulmeth
    ns.geo = ctypes.POINTER(GeoConst).in_dll(ulmeth, "genvgeo").contents
    return ns


def greenwich(tp, ds50utc):
    ut1 = tp.horvik.UTCToUT1(ds50utc)
    fk5 = tp.ulmeth.getenvfk() == 5
    return tp.horvik.ThetaGrnwchFK5(ut1) if fk5 else tp.horvik.ThetaGrnwchFK4(ut1)


def out2(fn, *args):
    a, b = D(), D()
    fn(*args, ctypes.byref(a), ctypes.byref(b))
    return a.value, b.value


def wrap180(x):
    return (x + 180.0) % 360.0 - 180.0


def rz(angle, v):
    """v rotated by angle about the pole (frame fixed, vector turned)."""
    c, s = math.cos(angle), math.sin(angle)
    return np.array([c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]])


# ---- look angles ----

LOOKS = [  # theta (rad), lat, lon, RA, Dec (deg)
    (0.3, 35.0, -106.6, 120.0, 20.0),
    (4.1, -33.9, 18.4, 5.0, -70.0),
    (2.0, 64.8, 212.2, 300.0, 45.0),
    (5.9, 0.0, 0.0, 10.0, -5.0),
    (1.0, -89.0, 40.0, 200.0, -60.0),
]


@pytest.mark.parametrize("theta, lat, lon, ra, dec", LOOKS)
def test_radec_to_azel_against_erfa(tp, theta, lat, lon, ra, dec):
    az, el = out2(tp.radec2azel, theta, lat, lon, ra, dec)
    ha = theta + math.radians(lon) - math.radians(ra)
    eaz, eel = erfa.hd2ae(ha, math.radians(dec), math.radians(lat))
    assert 0.0 <= az < 360.0
    assert abs(wrap180(az - math.degrees(eaz))) * math.cos(math.radians(el)) < 1e-10
    assert el == pytest.approx(math.degrees(eel), abs=1e-10)
    # and back
    ra2, dec2 = out2(tp.azel2radec, theta, lat, lon, az, el)
    assert 0.0 <= ra2 < 360.0
    assert abs(wrap180(ra2 - ra)) * math.cos(math.radians(dec)) < 1e-9
    assert dec2 == pytest.approx(dec, abs=1e-9)


@pytest.mark.parametrize("theta, lat, lon, az, el", [(0.7, 35.0, -106.6, 30.0, 10.0),
                                                     (3.3, -20.0, 150.0, 250.0, 75.0)])
def test_azel_to_radec_against_erfa(tp, theta, lat, lon, az, el):
    ra, dec = out2(tp.azel2radec, theta, lat, lon, az, el)
    ha, edec = erfa.ae2hd(math.radians(az), math.radians(el), math.radians(lat))
    era = math.degrees(theta + math.radians(lon) - ha) % 360.0
    assert abs(wrap180(ra - era)) < 1e-9
    assert dec == pytest.approx(math.degrees(edec), abs=1e-9)


def test_zenith_gives_elevation_90_azimuth_0(tp):
    theta, lat, lon = 1.234, 47.0, 8.0
    lst = math.degrees(theta) + lon
    az, el = out2(tp.radec2azel, theta, lat, lon, lst, lat)
    assert el == pytest.approx(90.0, abs=1e-9)
    assert az == 0.0


def test_time_twins_use_greenwich_angle_of_ut1(tp):
    t = 26123.456
    theta = greenwich(tp, t)
    assert out2(tp.radec2azel_t, t, 30.0, 40.0, 50.0, 60.0) == \
        out2(tp.radec2azel, theta, 30.0, 40.0, 50.0, 60.0)
    assert out2(tp.azel2radec_t, t, 30.0, 40.0, 50.0, 60.0) == \
        out2(tp.azel2radec, theta, 30.0, 40.0, 50.0, 60.0)


# ---- line-of-sight vectors ----

def lad(fn, a, b):
    l, la, lb = darr(3), darr(3), darr(3)
    fn(a, b, l, la, lb)
    return np.array(list(l)), np.array(list(la)), np.array(list(lb))


@pytest.mark.parametrize("a, b", [(30.0, 20.0), (200.0, -50.0), (359.0, 85.0)])
def test_lad_directions_are_the_partials(tp, a, b):
    """L_az (L_ra) is dL/d(angle) / cos(el or Dec), L_el (L_dec) is dL/d(el or Dec)."""
    h = 1e-5
    for fn in (tp.azel_lad, tp.radec_lad):
        l, la, lb = lad(fn, a, b)
        da = (lad(fn, a + h, b)[0] - lad(fn, a - h, b)[0]) / math.radians(2 * h)
        db = (lad(fn, a, b + h)[0] - lad(fn, a, b - h)[0]) / math.radians(2 * h)
        assert np.allclose(da, la * math.cos(math.radians(b)), atol=1e-9)
        assert np.allclose(db, lb, atol=1e-9)
        assert np.allclose([l @ l, la @ la, lb @ lb], 1.0, atol=1e-15)
    # SEZ components of the horizon form
    l, _, _ = lad(tp.azel_lad, a, b)
    ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
    ce, se = math.cos(math.radians(b)), math.sin(math.radians(b))
    assert np.allclose(l, [-ce * ca, ce * sa, se], atol=1e-15)


# ---- topocentric components and their rates ----

class Site:
    """A sensor fixed on the Earth; its ECI position turns with the
    record's Earth rotation rate."""

    def __init__(self, tp, lat, lon, height, theta0):
        g = tp.geo
        self.lat, self.lon, self.theta0 = lat, lon, theta0
        self.omega = g.earthrate * g.ke / 60.0  # rad/s
        self.efg = erfa.gd2gce(g.radius, g.flattening, math.radians(lon), math.radians(lat),
                               height)

    def theta(self, t):
        return self.theta0 + self.omega * t

    def lst(self, t):
        return self.theta(t) + math.radians(self.lon)

    def pos(self, t):
        return rz(self.theta(t), self.efg)


def comps(tp, site, t, satpos, satvel):
    out = darr(10)
    tp.topo(site.lst(t), site.lat, darr(site.pos(t)), darr(satpos), darr(satvel), out)
    return np.array(list(out))


SATS = [  # sensor (lat, lon, height km, theta0), satellite position (km) and velocity (km/s)
    ((35.0, -106.6, 1.6, 0.4), [-1500.0, -6500.0, 4200.0], [6.1, -0.8, 3.0]),
    ((-33.9, 18.4, 0.0, 2.2), [-3000.0, 5500.0, -4000.0], [-4.5, -3.1, 5.0]),
    ((64.8, 212.2, 0.2, 5.0), [20000.0, -25000.0, 28000.0], [1.2, 2.5, -0.7]),
]


@pytest.mark.parametrize("site_args, p0, v0", SATS)
def test_topocentric_rates_are_derivatives(tp, site_args, p0, v0):
    """Straight-line motion seen from a rotating sensor: every rate equals
    the central difference of its angle or range."""
    site = Site(tp, *site_args)
    p0, v0 = np.array(p0), np.array(v0)
    c0 = comps(tp, site, 0.0, p0, v0)
    h = 0.05
    hi = comps(tp, site, h, p0 + h * v0, v0)
    lo = comps(tp, site, -h, p0 - h * v0, v0)
    diff = hi[:5] - lo[:5]
    for k in (0, 2):  # RA and azimuth wrap at 360
        diff[k] = wrap180(diff[k])
    numeric = diff / (2 * h)
    assert np.allclose(c0[5:], numeric, rtol=1e-6, atol=1e-10)
    # the look angles themselves
    rho = p0 - site.pos(0.0)
    assert c0[4] == pytest.approx(np.linalg.norm(rho), rel=1e-14)
    ra, dec = erfa.c2s(rho)
    assert abs(wrap180(c0[0] - math.degrees(ra))) < 1e-10
    assert c0[1] == pytest.approx(math.degrees(dec), abs=1e-10)
    ha = site.lst(0.0) - ra
    az, el = erfa.hd2ae(ha, dec, math.radians(site.lat))
    assert abs(wrap180(c0[2] - math.degrees(az))) < 1e-9
    assert c0[3] == pytest.approx(math.degrees(el), abs=1e-9)


def test_geostationary_satellite_rates_vanish(tp):
    site = Site(tp, 30.0, 10.0, 0.5, 1.7)
    sat = rz(site.theta(0.0), np.array([42164.0, 0.0, 0.0]))
    vel = np.cross([0.0, 0.0, site.omega], sat)
    c = comps(tp, site, 0.0, sat, vel)
    assert c[3] > 0  # above the horizon
    assert np.all(np.abs(c[7:9]) < 1e-12)  # azimuth and elevation rates (deg/s)
    assert abs(c[9]) < 1e-12  # range rate (km/s)
    assert c[5] == pytest.approx(math.degrees(site.omega), rel=1e-3)  # RA follows the Earth


def test_satellite_straight_overhead(tp):
    site = Site(tp, 35.0, -106.6, 1.6, 0.4)
    lat, lst = math.radians(site.lat), site.lst(0.0)
    zenith = np.array([math.cos(lat) * math.cos(lst), math.cos(lat) * math.sin(lst), math.sin(lat)])
    c = comps(tp, site, 0.0, site.pos(0.0) + 800.0 * zenith, [1.0, 7.0, 0.5])
    assert c[3] == pytest.approx(90.0, abs=1e-9)
    assert c[2] == 0.0
    assert c[1] == pytest.approx(35.0, abs=1e-9)  # the geodetic vertical's declination
    assert np.all(np.isfinite(c)) and abs(c[5]) < 1.0  # RA rate without a pole problem


def test_satellite_at_the_sensor_gives_zeros_and_a_message(tp):
    site = Site(tp, 10.0, 20.0, 0.0, 0.0)
    c = comps(tp, site, 0.0, site.pos(0.0), [1.0, 2.0, 3.0])
    assert not c.any()
    assert last_error() == "ECIToTopoComps: satellite and sensor positions coincide"


RAES = [  # range km, az, el deg, range rate km/s, az rate, el rate deg/s
    [1500.0, 45.0, 30.0, -2.5, 0.3, -0.1],
    [38000.0, 190.0, 5.0, 0.01, -0.001, 0.002],
    [800.0, 300.0, 80.0, 4.0, 1.5, 0.4],
]


@pytest.mark.parametrize("rae", RAES)
def test_rae_to_eci_inverts_topocentric_components(tp, rae):
    site = Site(tp, -12.0, 130.0, 0.3, 3.0)
    sen = site.pos(0.0)
    pos, vel = darr(3), darr(3)
    tp.rae2eci(site.lst(0.0), site.lat, darr(rae), darr(sen), pos, vel)
    c = comps(tp, site, 0.0, list(pos), list(vel))
    got = [c[4], c[2], c[3], c[9], c[7], c[8]]
    assert np.allclose(got, rae, rtol=1e-10, atol=1e-12)


@pytest.mark.parametrize("mode", [0, 1])
def test_rate_modes_internal(tp, mode):
    """Rate mode 0 gives angular RA and azimuth rates, any other mode the
    tangential ones; rae2eci inverts eci2topocomps in either mode."""
    g = tp.geo
    sen = np.array([0.5, 0.6, 0.55])
    lst, lat = 0.8, math.radians(35.0)
    sat, vel = np.array([1.2, 0.2, 0.9]), np.array([-0.2, 0.7, 0.3])
    t0, tm = darr(10), darr(10)
    tp.topo_mode(t0, lst, lat, darr(sen), darr(sat), darr(vel), 0)
    tp.topo_mode(tm, lst, lat, darr(sen), darr(sat), darr(vel), mode)
    t0, tm = list(t0), list(tm)
    scale_ra = 1.0 if mode == 0 else math.cos(t0[1])
    scale_az = 1.0 if mode == 0 else math.cos(t0[3])
    assert tm[5] == pytest.approx(t0[5] * scale_ra, rel=1e-14)
    assert tm[7] == pytest.approx(t0[7] * scale_az, rel=1e-14)
    assert tm[6] == t0[6] and tm[8] == t0[8] and tm[9] == t0[9]
    rae = [tm[4], tm[2], tm[3], tm[9], tm[7], tm[8]]
    pv = darr(6)
    tp.rae_mode(pv, lst, lat, darr(rae), darr(sen), mode)
    assert np.allclose(list(pv), list(sat) + list(vel), rtol=0, atol=1e-13)
    assert g.earthrate > 0


# ---- aberration ----

def erfa_annual(ra, dec, ds50):
    """Annual aberration (arcsec) from ERFA: Earth velocity of eraEpv00 in the
    mean frame of date, eraAb."""
    pvh, pvb = erfa.epv00(DS50_TO_JD, ds50)
    v = erfa.pmat76(DS50_TO_JD, ds50) @ pvb[1] * (AU_KM / 86400.0) / C_KMS
    p = erfa.s2c(math.radians(ra), math.radians(dec))
    q = erfa.ab(p, v, np.linalg.norm(pvh[0]), math.sqrt(1 - v @ v))
    r, d = erfa.c2s(q)
    return wrap180(math.degrees(r) - ra) * 3600, (math.degrees(d) - dec) * 3600


def test_annual_aberration_meeus_example(tp):
    # theta Persei, 2028 November 13.19 TD: +30.045" and +6.697".
    dra, ddec = out2(tp.annual, 41.5472, 49.3485, 2462088.69 - DS50_TO_JD)
    assert dra * 3600 == pytest.approx(30.045, abs=5e-4)
    assert ddec * 3600 == pytest.approx(6.697, abs=5e-4)


@pytest.mark.parametrize("ra, dec", [(0.0, 0.0), (100.0, 30.0), (250.0, -60.0), (180.0, 80.0),
                                     (300.0, -10.0)])
def test_annual_aberration_against_erfa(tp, ra, dec):
    for ds50 in np.linspace(0.0, 36525.0, 9):
        dra, ddec = out2(tp.annual, ra, dec, ds50)
        era, edec = erfa_annual(ra, dec, ds50)
        assert abs(dra * 3600 - era) * math.cos(math.radians(dec)) < 0.05
        assert abs(ddec * 3600 - edec) < 0.05


SITES = [(35.0, -106.0, 1.5), (-60.0, 20.0, 0.0), (0.0, 200.0, 3.0), (80.0, 45.0, 0.1)]


@pytest.mark.parametrize("lat, lon, height", SITES)
def test_diurnal_aberration_against_erfa(tp, lat, lon, height):
    """The aberration of the sensor's rotation velocity, taken in metres."""
    g = tp.geo
    t = 25000.3
    theta = greenwich(tp, t)
    efg = erfa.gd2gce(g.radius, g.flattening, math.radians(lon), math.radians(lat), height)
    v = np.cross([0.0, 0.0, 7.2921158553e-5], rz(theta, efg)) / C_KMS
    for ra, dec in [(10.0, 20.0), (200.0, -45.0), (300.0, 70.0)]:
        dra, ddec = out2(tp.diurnal, ra, dec, t, darr(efg * 1000.0))
        r, d = erfa.c2s(erfa.ab(erfa.s2c(math.radians(ra), math.radians(dec)), v, 1.0, 1.0))
        assert dra * 3600 == pytest.approx(wrap180(math.degrees(r) - ra) * 3600, abs=1e-4)
        assert ddec * 3600 == pytest.approx((math.degrees(d) - dec) * 3600, abs=1e-4)
        # a sensor vector in km instead of metres: a thousand times smaller
        kra, kdec = out2(tp.diurnal, ra, dec, t, darr(efg))
        assert kra == pytest.approx(dra / 1000, rel=1e-9)
        assert kdec == pytest.approx(ddec / 1000, rel=1e-9)


# ---- Earth obstruction ----

def obstruction(tp, limb_km, sat_km, sen_km):
    a, b, c = D(), D(), D()
    tp.obstr(limb_km, darr(sat_km), darr(sen_km), ctypes.byref(a), ctypes.byref(b),
             ctypes.byref(c))
    return a.value, b.value, c.value


def obstruction_full(tp, limb_er, sat_er, sen_er):
    a, b, c, flag, dist = D(), D(), D(), I(7), D()
    tp.obstr_full(limb_er, darr(sat_er), darr(sen_er), ctypes.byref(a), ctypes.byref(b),
                  ctypes.byref(c), ctypes.byref(flag), ctypes.byref(dist))
    return a.value, b.value, c.value, flag.value, dist.value


def ellipsoid_radius(lat, f):
    """Geocentric radius (ER) of the ellipsoid point at geodetic latitude lat."""
    e2 = 2 * f - f * f
    s2 = math.sin(lat) ** 2
    return math.sqrt((1 - (2 * e2 - e2 * e2) * s2) / (1 - e2 * s2))


def closest_point(o, s):
    d = s - o
    return o - (o @ d) / (d @ d) * d


def test_sensor_at_satellite_gives_satellite_angle_180(tp):
    p = [7000.0, 100.0, -300.0]
    _, sat, sep = obstruction(tp, 100.0, p, p)
    assert sat == pytest.approx(180.0, abs=1e-12)
    assert sep == pytest.approx(0.0, abs=1e-12)


def test_line_of_sight_through_centre(tp):
    r = tp.geo.radius
    limb, sat, sep = obstruction(tp, 100.0, [-3 * r, 0, 0], [2 * r, 0, 0])
    # sensor one Earth radius above the equator
    assert limb == pytest.approx(math.degrees(math.atan2(1 + 100.0 / r, 2.0)), abs=1e-9)
    assert sat == pytest.approx(0.0, abs=1e-6)
    assert sep == pytest.approx(180.0, abs=1e-12)


@pytest.mark.parametrize("sen_llh, target", [((20.0, 30.0, 500.0), (0.1, -1.0, 0.3)),
                                             ((-50.0, 170.0, 35786.0), (-0.5, 0.2, -0.9)),
                                             ((75.0, -60.0, 2000.0), (0.6, 0.5, 0.2))])
def test_limb_through_closest_point_equals_satellite_angle(tp, sen_llh, target):
    """When the limb surface passes through the point of the line of sight
    closest to the Earth's centre, the limb and satellite angles agree, and
    a slightly higher limb hides the satellite."""
    g = tp.geo
    lat, lon, h = sen_llh
    o = erfa.gd2gce(1.0, g.flattening, math.radians(lon), math.radians(lat), h / g.radius)
    # a line of sight whose closest point to the centre, at 1.05 ER, lies
    # between the sensor (kept at its distance) and the satellite
    up = o / np.linalg.norm(o)
    across = np.cross(o, target)
    across /= np.linalg.norm(across)
    t = np.cross(up, across)
    p = 1.05 * up
    o = p - math.sqrt(o @ o - 1.05 ** 2) * t
    s = p + 2.0 * t
    assert np.allclose(closest_point(o, s), p, atol=1e-14)
    p_lat = erfa.gc2gde(1.0, g.flattening, -p)[1]
    hp = np.linalg.norm(p) - ellipsoid_radius(p_lat, g.flattening)
    assert 0 < hp < 0.1  # the closest point lies outside the Earth
    limb, sat, sep, flag, dist = obstruction_full(tp, hp, s, o)
    assert limb == pytest.approx(sat, abs=1e-7)
    assert dist == pytest.approx(np.linalg.norm(p - o), rel=1e-9)
    assert math.degrees(sep) == pytest.approx(
        math.degrees(math.acos(o @ s / np.linalg.norm(o) / np.linalg.norm(s))), abs=1e-9)
    higher = obstruction_full(tp, hp + 0.01, s, o)
    assert higher[0] > higher[1] and higher[3] == 1
    lower = obstruction_full(tp, hp - 0.01, s, o)
    assert lower[0] < lower[1] and lower[3] == 0
    # the metric export: the same angles in degrees
    mlimb, msat, msep = obstruction(tp, hp * g.radius, s * g.radius, o * g.radius)
    assert mlimb == pytest.approx(math.degrees(limb), abs=1e-6)
    assert msat == pytest.approx(math.degrees(sat), abs=1e-9)


def test_line_of_sight_deep_inside_the_earth(tp):
    """A line of sight passing 0.3 ER from the centre: the latitude of its
    closest point comes from the point's direction, the limb angle stays a
    sound number larger than the satellite angle."""
    g = tp.geo
    o = np.array([1.2, 0.0, 0.3])
    s = np.array([-1.0, 0.25, -0.6])
    p = closest_point(o, s)
    assert 0.2 < np.linalg.norm(p) < 0.5
    limb, sat, _, flag, dist = obstruction_full(tp, 0.0, s, o)
    u = -p / np.linalg.norm(p)
    lat = erfa.gc2gde(1.0, g.flattening, u)[1]
    q = ellipsoid_radius(lat, g.flattening) * p / np.linalg.norm(p)
    e = q - o
    expected = math.acos((e @ e + o @ o - q @ q) / (2 * np.linalg.norm(o) * np.linalg.norm(e)))
    assert limb == pytest.approx(expected, abs=1e-7)
    assert limb > sat and flag == 1
    assert dist == pytest.approx(np.linalg.norm(e), rel=1e-9)


@pytest.mark.parametrize("o, s, flag", [
    ([1.05, 0.0, 0.0], [1.5, 0.8, 0.1], 0),     # looking up, closest point behind the sensor
    ([1.05, 0.0, 0.0], [1.4, 0.0, 0.0], 0),     # straight up
    ([1.05, 0.0, 0.0], [-2.0, 0.0, 0.0], 1),    # through the Earth's centre
    ([1.05, 0.0, 0.0], [-1.5, 0.4, 0.0], 1),    # behind the Earth
    ([1.05, 0.0, 0.0], [1.5, -3.0, 0.0], 0),    # above the horizon, limb beyond the satellite
])
def test_obstruction_flag_uses_the_segment(tp, o, s, flag):
    limb, sat, _, got, _ = obstruction_full(tp, 100.0 / tp.geo.radius, s, o)
    assert got == flag
    assert math.isfinite(limb) and math.isfinite(sat)


def test_obstruction_angles_finite_for_random_geometry(tp):
    rng = np.random.default_rng(11)
    r = tp.geo.radius
    for _ in range(3000):
        o = rng.normal(size=3)
        o *= rng.uniform(0.99, 8.0) / np.linalg.norm(o)
        kind = rng.integers(3)
        if kind == 0:  # tiny separations
            s = o + rng.normal(size=3) * 10.0 ** rng.uniform(-14, -6)
        elif kind == 1:  # nearly collinear with the centre
            s = -o * rng.uniform(0.1, 5) + rng.normal(size=3) * 1e-12
        else:
            s = rng.normal(size=3) * rng.uniform(1, 10)
        angles = obstruction(tp, rng.uniform(0, 200), s * r, o * r)
        assert all(math.isfinite(a) and -1e-9 <= a <= 180 + 1e-9 for a in angles), (o, s, angles)


# ---- moving sensor ----

@pytest.mark.parametrize("lat", [0.0, 40.0, -70.0])
@pytest.mark.parametrize("heading", [0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0])
def test_mobile_sensor_velocity(tp, lat, heading):
    """The ground velocity points along the heading (north and east parts of
    the signs and, at the equator, the sizes of cos and sin heading); its
    size is the speed to within the series' one per cent."""
    g = tp.geo
    lon = 0.3
    pos = erfa.gd2gce(1.0, g.geodflat, lon, math.radians(lat), 0.0)
    out = darr(3)
    tp.mobilevel(out, darr(pos), lat, heading, 3600.0)  # 1 km/s
    v = (np.array(list(out)) - np.cross([0, 0, g.earthrate], pos)) / g.kmps2canon
    sl, cl = math.sin(math.radians(lat)), math.cos(math.radians(lat))
    north = np.array([-sl * math.cos(lon), -sl * math.sin(lon), cl])
    east = np.array([-math.sin(lon), math.cos(lon), 0.0])
    ch, sh = math.cos(math.radians(heading)), math.sin(math.radians(heading))
    assert np.linalg.norm(v) == pytest.approx(1.0, rel=0.01)
    tol = 1e-12 if lat == 0.0 else 0.01
    assert v @ north == pytest.approx(ch, abs=tol)
    assert v @ east == pytest.approx(sh, abs=tol)
