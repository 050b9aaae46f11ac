"""Earth-fixed frames, polar motion, geodetic conversions, Vincenty, rhumb
lines and launch geometry of libcorvane, against ERFA, GeographicLib and
closed-form geometry.

Internal procedures are reached through their C++ symbols (the library
exports them for the propagator); the flat exports through their C names.
"""
import ctypes
import math

import erfa
import numpy as np
import pytest
from geographiclib.geodesic import Geodesic

from nativelib import darr, declare
import native_api as native

D = ctypes.c_double
P = ctypes.POINTER(ctypes.c_double)
AS2R = 4.84813681109536e-6
EARTH_RATE = 0.0043752690880113 / 60.0  # rad/s


GeoConst = native.GeoConstRecord


@pytest.fixture(scope="module")
def geo(ulmeth):
    """The current geopotential record."""
    addr = ctypes.c_void_p.in_dll(ulmeth, "genvgeo").value
    return ctypes.cast(addr, ctypes.POINTER(GeoConst)).contents


@pytest.fixture(scope="module")
def theta_of(horvik, ulmeth):
    """Greenwich angle of a ds50 UTC time, as the library derives it."""
    fk = ctypes.POINTER(native.FkConstRecord).in_dll(ulmeth, "genvfk")
    getthgr = native.horvik.getthgr
    utc2ut1 = native.horvik.utc2ut1
    return lambda ds50: getthgr(utc2ut1(ds50), fk)


@pytest.fixture(scope="module")
def gd(corvane):
    c = corvane
    ns = native.Namespace()
    # C++ internals, which no C header declares: their prototypes are local.
    ns.applypm = declare(c, "_ZN7corvane16applypolarmotionERSt5arrayIdLm3EEddRKS1_St8optionalIiE",
                         None, P, D, D, P, ctypes.c_uint64)
    ns.earthradius = declare(c, "_ZN7corvane14getearthradiusEd", D, D)
    ns.togeocentric = declare(c, "_ZN7corvane15togeocentriclatEdd", D, D, D)
    ns.togeodetic = declare(c, "_ZN7corvane13togeodeticlatEdd", D, D, D)
    ns.isometric = declare(c, "_ZN7corvane15compisometrilatEd", D, D)
    ns.direct = declare(c, "_ZN7corvane14directvincentyEddddRdS0_S0_", None, D, D, D, D, P, P, P)
    ns.inverse = declare(c, "_ZN7corvane15inversevincentyEddddRdS0_", None, D, D, D, D, P, P)
    ns.heading = declare(c, "_ZN7corvane14computeheadingEdddd", D, D, D, D, D)
    ns.distazim = declare(c, "_ZN7corvane17computedistazimrlEddddRdS0_", None, D, D, D, D, P, P)
    ns.destpt = declare(c, "_ZN7corvane15computedestptrlEddddRdS0_", None, D, D, D, D, P, P)
    ns.xlam = declare(c, "_ZN7corvane11computexlamEdddd", D, D, D, D, D)
    ns.inclinode = declare(c, "_ZN7corvane16computeinclinodeEddddRdS0_", None, D, D, D, D, P, P)
    return ns


def outs(n):
    return [D() for _ in range(n)]


def refs(vals):
    return [ctypes.byref(v) for v in vals]


def rz(theta):
    """Rotation of the coordinate axes by theta about the pole (ECI -> EFG)."""
    c, s = math.cos(theta), math.sin(theta)
    return np.array([[c, s, 0.0], [-s, c, 0.0], [0.0, 0.0, 1.0]])


STATES = [
    ([6524.834, 6862.875, 6448.296], [4.901327, 5.533756, -1.976341]),
    ([-42164.1, 15.2, -3.3], [0.001, -3.0746, 0.0002]),
    ([0.0, 0.0, 7000.0], [7.5, 0.0, 0.0]),
]


# ---- ECI <-> EFG ---------------------------------------------------------------


@pytest.mark.parametrize("pos, vel", STATES)
@pytest.mark.parametrize("theta", [0.0, 1.234, 5.9])
def test_eci_to_efg_is_rotation_minus_earth_rate(gd, pos, vel, theta):
    p, v = darr(3), darr(3)
    gd.ECIToEFG(theta, darr(pos), darr(vel), p, v)
    r = rz(theta)
    w = np.array([0.0, 0.0, EARTH_RATE])
    assert np.allclose(list(p), r @ pos, rtol=0, atol=1e-9)
    assert np.allclose(list(v), r @ (np.array(vel) - np.cross(w, pos)), rtol=0, atol=1e-12)
    back_p, back_v = darr(3), darr(3)
    gd.EFGToECI(theta, p, v, back_p, back_v)
    assert np.allclose(list(back_p), pos, rtol=0, atol=1e-9)
    assert np.allclose(list(back_v), vel, rtol=0, atol=1e-12)


@pytest.mark.parametrize("ds50", [100.25, 18263.5, 26000.123456])
def test_eci_efg_time_twins(gd, theta_of, ds50):
    pos, vel = STATES[0]
    p, v = darr(3), darr(3)
    gd.ECIToEFGTime(ds50, darr(pos), darr(vel), p, v)
    p2, v2 = darr(3), darr(3)
    gd.ECIToEFG(theta_of(ds50), darr(pos), darr(vel), p2, v2)
    assert list(p) == list(p2) and list(v) == list(v2)
    back_p, back_v = darr(3), darr(3)
    gd.EFGToECITime(ds50, p, v, back_p, back_v)
    assert np.allclose(list(back_p), pos, rtol=0, atol=1e-9)
    assert np.allclose(list(back_v), vel, rtol=0, atol=1e-12)


# ---- polar motion ---------------------------------------------------------------


@pytest.mark.parametrize("xp, yp", [(0.1, 0.35), (-0.2, 0.05), (0.0, 0.0), (3.0, -2.5)])
def test_polar_motion_against_pom00(gd, xp, yp):
    pos, vel = STATES[0]
    w = erfa.pom00(xp * AS2R, yp * AS2R, 0.0)
    p, v = darr(3), darr(3)
    gd.EFGToECR(xp, yp, darr(pos), darr(vel), p, v)
    # W = R_y(xp) R_x(yp) and pom00's R_x(-yp) R_y(-xp) differ in xp yp terms
    # (below 2e-12 for polar motion under 0.5")
    tol = 2 * abs(xp * yp) * AS2R**2 + 1e-15
    assert np.allclose(list(p), w @ pos, rtol=0, atol=tol * 1e4)
    assert np.allclose(list(v), w @ vel, rtol=0, atol=tol * 10)
    back_p, back_v = darr(3), darr(3)
    gd.ECRToEFG(xp, yp, p, v, back_p, back_v)
    assert np.allclose(list(back_p), pos, rtol=0, atol=1e-9)
    assert np.allclose(list(back_v), vel, rtol=0, atol=1e-12)
    if xp == 0.0 and yp == 0.0:
        assert list(p) == pos and list(v) == vel


def optional_int(value=None):
    """std::optional<int> as passed in a register: value, then the flag."""
    return 0 if value is None else (value & 0xFFFFFFFF) | (1 << 32)


@pytest.mark.parametrize("direction, forward", [(None, False), (0, True), (1, False), (2, False)])
def test_applypolarmotion_direction(gd, direction, forward):
    """W is applied only when the direction is given and is 0."""
    xp, yp = 0.3, -0.4
    w = erfa.pom00(xp * AS2R, yp * AS2R, 0.0)
    vec = np.array(STATES[0][0])
    out = darr(3)
    gd.applypm(out, xp, yp, darr(vec), optional_int(direction))
    ref = w @ vec if forward else w.T @ vec
    assert np.allclose(list(out), ref, rtol=0, atol=2e-12 * 1e4)
    assert not np.allclose(list(out), w.T @ vec if forward else w @ vec, rtol=0, atol=1e-6)


TimeConst = native.TimeConstRecord


@pytest.fixture
def polar_motion_at(horvik, tmp_path):
    """Polar motion (xp, yp) of the time-constants table at a ds50 UTC time.
    A table already loaded is used as it is; otherwise a two-row table (2020
    Jan 1 and Jan 11) is loaded for the test and removed afterwards."""
    gettconst = native.horvik.gettconst
    loaded = native.horvik.IsTConFileLoaded()
    if not loaded:
        f = tmp_path / "tcon.dat"
        f.write_text("58849 37 -0.1 0.100 0.300\n58859 37 -0.1 0.200 0.400\n")
        load = native.horvik.TConLoadFile
        assert load(str(f).encode()) == 0
    yield lambda ds50: (gettconst(ds50).polarx, gettconst(ds50).polary)
    if not loaded:
        native.horvik.TConRemoveAll()


def test_ecr_time_twins(gd, polar_motion_at):
    ds50 = 25568.0 + 5.0  # 2020 Jan 6
    xp, yp = polar_motion_at(ds50)
    assert (xp, yp) != (0.0, 0.0)
    pos, vel = STATES[0]
    for timed, plain in [(gd.EFGToECRTime, gd.EFGToECR), (gd.ECRToEFGTime, gd.ECRToEFG)]:
        p, v = darr(3), darr(3)
        timed(ds50, darr(pos), darr(vel), p, v)
        p2, v2 = darr(3), darr(3)
        plain(xp, yp, darr(pos), darr(vel), p2, v2)
        assert list(p) == list(p2) and list(v) == list(v2)
        assert not np.allclose(list(p), pos, rtol=0, atol=1e-6)
        # before the table no polar motion is known: six zeros
        assert polar_motion_at(100.0) == (0.0, 0.0)
        p, v = darr(3, fill=5.0), darr(3, fill=5.0)
        timed(100.0, darr(pos), darr(vel), p, v)
        assert list(p) + list(v) == [0.0] * 6


# ---- geodetic <-> Cartesian --------------------------------------------------------

LLH_CASES = [(0.0, 0.0, 0.0), (45.0, 10.0, 0.5), (-33.9, 151.2, 0.05), (89.9, -45.0, 300.0),
             (-60.0, 200.0, 35786.0), (12.3, 359.0, -0.4)]


@pytest.mark.parametrize("lat, lon, h", LLH_CASES)
def test_llh_to_efg_against_gd2gce(gd, geo, lat, lon, h):
    out = darr(3)
    gd.LLHToEFGPos(darr([lat, lon, h]), out)
    ref = erfa.gd2gce(geo.radius, geo.flattening, math.radians(lon), math.radians(lat), h)
    assert np.allclose(list(out), ref, rtol=0, atol=1e-8)


@pytest.mark.parametrize("lat, lon, h", LLH_CASES)
def test_efg_to_llh_against_gc2gde(gd, geo, lat, lon, h):
    efg = erfa.gd2gce(geo.radius, geo.flattening, math.radians(lon), math.radians(lat), h)
    llh = darr(3)
    gd.EFGPosToLLH(darr(efg), llh)
    elong, phi, height = erfa.gc2gde(geo.radius, geo.flattening, efg)
    # the closed second-order formula: within 6e-8 rad in latitude
    assert abs(math.radians(llh[0]) - phi) < 6e-8
    assert llh[1] == pytest.approx(math.degrees(elong) % 360.0, abs=1e-10)
    assert 0.0 <= llh[1] < 360.0
    assert llh[2] == pytest.approx(height, abs=1e-9)


# Deep inside the Earth: radius (km), geocentric latitude, and how closely
# ERFA's single Halley step itself returns to the point there (km).
DEEP = [(5700.0, 45.0, 1e-8), (3000.0, 10.0, 1e-7), (1000.0, 60.0, 1e-3), (200.0, -30.0, 0.05),
        (100.0, 80.0, 0.05)]
# Within about 43 km of the centre several normals pass through a point.
EVOLUTE = [(1.0, 0.0, 1.0), (20.0, 0.0, 20.0), (30.0, 0.0, 0.0), (3.0, 4.0, -10.0),
           (0.0, 0.0, -30.0), (1e-3, 0.0, 0.0), (40.0, 0.0, 1.0), (0.0, 42.0, 0.0),
           (-20.0, -5.0, 0.0)]


def geocentric_point(r, latc):
    p = math.radians(latc)
    return [r * math.cos(p) * 0.6, r * math.cos(p) * 0.8, r * math.sin(p)]


@pytest.mark.parametrize("r, latc, erfa_tol", DEEP)
def test_efg_to_llh_deep_inside(gd, geo, r, latc, erfa_tol):
    efg = geocentric_point(r, latc)
    llh = darr(3)
    gd.EFGPosToLLH(darr(efg), llh)
    back = darr(3)
    gd.LLHToEFGPos(llh, back)
    assert np.allclose(list(back), efg, rtol=0, atol=1e-8)
    _, phi, height = erfa.gc2gde(geo.radius, geo.flattening, efg)
    assert abs(math.radians(llh[0]) - phi) * r < erfa_tol
    assert llh[2] == pytest.approx(height, abs=erfa_tol)


@pytest.mark.parametrize("efg", EVOLUTE)
def test_efg_to_llh_near_centre_is_nearest_normal(gd, geo, efg):
    llh = darr(3)
    gd.EFGPosToLLH(darr(efg), llh)
    assert -90.0 <= llh[0] <= 90.0
    # the latitude's normal passes through the point ...
    back = darr(3)
    gd.LLHToEFGPos(llh, back)
    assert np.allclose(list(back), efg, rtol=0, atol=1e-8)
    # ... at the nearest foot point (dense scan of the meridian ellipse), on
    # the equatorial plane too (not the equator's normal, as ERFA takes it),
    # where it is the limit of the points just above the plane
    rho, z = math.hypot(efg[0], efg[1]), efg[2]
    if z == 0.0:
        above = darr(3)
        gd.EFGPosToLLH(darr([efg[0], efg[1], 1e-9]), above)
        assert llh[0] > 0.0 and llh[0] == pytest.approx(above[0], abs=1e-6)
    t = np.linspace(-math.pi / 2, math.pi / 2, 400001)
    a, b = geo.radius, geo.radius * (1 - geo.flattening)
    nearest = np.min(np.hypot(a * np.cos(t) - rho, b * np.sin(t) - z))
    assert -llh[2] == pytest.approx(nearest, abs=1e-6)


def test_efg_to_llh_zero_vector(gd):
    llh = darr(3, fill=1.0)
    gd.EFGPosToLLH(darr(3), llh)
    assert list(llh) == [0.0, 0.0, 0.0]


@pytest.mark.parametrize("theta", [0.0, 1.0, 4.0])
def test_polar_axis(gd, geo, theta):
    llh = darr(3)
    gd.XYZToLLH(theta, darr([0.0, 0.0, 7000.0]), llh)
    b = geo.radius * (1 - geo.flattening)
    assert llh[0] == pytest.approx(90.0, abs=1e-12)
    assert llh[1] == pytest.approx(math.degrees((-theta) % (2 * math.pi)), abs=1e-12)
    assert llh[2] == pytest.approx(7000.0 - b, abs=1e-9)


@pytest.mark.parametrize("lat, lon, h", LLH_CASES)
def test_llh_xyz_rotation_and_round_trip(gd, lat, lon, h):
    theta = 2.2
    efg, eci = darr(3), darr(3)
    gd.LLHToEFGPos(darr([lat, lon, h]), efg)
    gd.LLHToXYZ(theta, darr([lat, lon, h]), eci)
    assert np.allclose(list(eci), rz(theta).T @ list(efg), rtol=0, atol=1e-9)
    llh = darr(3)
    gd.XYZToLLH(theta, eci, llh)
    assert abs(llh[0] - lat) < 4e-6
    assert abs((llh[1] - lon + 180) % 360 - 180) < 1e-10
    assert llh[2] == pytest.approx(h, abs=1e-6)


def test_llh_xyz_time_twins(gd, theta_of):
    ds50 = 26000.77
    llh = darr([35.0, -120.0, 1.5])
    a, b = darr(3), darr(3)
    gd.LLHToXYZTime(ds50, llh, a)
    gd.LLHToXYZ(theta_of(ds50), llh, b)
    assert list(a) == list(b)
    r1, r2 = darr(3), darr(3)
    gd.XYZToLLHTime(ds50, a, r1)
    gd.XYZToLLH(theta_of(ds50), a, r2)
    assert list(r1) == list(r2)
    assert r1[1] == pytest.approx(240.0, abs=1e-9)


# ---- latitudes and the Earth radius --------------------------------------------------


@pytest.mark.parametrize("lat", [0.0, 20.0, -45.0, 75.0, 90.0])
def test_earth_radius_and_latitudes(gd, geo, lat):
    phi = math.radians(lat)
    surface = erfa.gd2gce(1.0, geo.flattening, 0.0, phi, 0.0)
    assert gd.earthradius(phi) == pytest.approx(np.linalg.norm(surface), abs=1e-15)
    # zero height: the geocentric latitude of the surface point (geodesy flattening)
    s = erfa.gd2gce(1.0, geo.geodflat, 0.0, phi, 0.0)
    assert gd.togeocentric(phi, 0.0) == pytest.approx(math.atan2(s[2], s[0]), abs=1e-15)
    assert gd.togeodetic(gd.togeocentric(phi, 0.0), 0.0) == pytest.approx(phi, abs=1e-15)


@pytest.mark.parametrize("lat, h", [(30.0, 0.1), (-70.0, 0.002), (5.0, 1.0)])
def test_latitudes_with_height(gd, geo, lat, h):
    phi = math.radians(lat)
    s = erfa.gd2gce(1.0, geo.geodflat, 0.0, phi, h)
    psi = math.atan2(s[2], s[0])
    assert gd.togeocentric(phi, h) == pytest.approx(psi, abs=1e-15)
    assert gd.togeodetic(psi, h) == pytest.approx(phi, abs=1e-13)


@pytest.mark.parametrize("lat", [-80.0, -10.0, 0.0, 33.0, 85.0])
def test_isometric_latitude(gd, geo, lat):
    f = geo.geodflat
    e = math.sqrt(2 * f - f * f)
    phi = math.radians(lat)
    ref = math.asinh(math.tan(phi)) - e * math.atanh(e * math.sin(phi))
    assert gd.isometric(phi) == pytest.approx(ref, abs=1e-14)


# ---- Vincenty ---------------------------------------------------------------------


@pytest.fixture(scope="module")
def geodesic(geo):
    return Geodesic(geo.radius * 1000.0, geo.geodflat)


def vincenty_cases(n=60, seed=7):
    rng = np.random.default_rng(seed)
    cases = [(0.0, 0.0, 0.0, 50.0), (0.0, 10.0, 0.0, -120.0), (10.0, 20.0, 10.0, 20.5),
             (-89.0, 0.0, 89.0, 1.0), (45.0, 0.0, 45.0, 180.0 - 1e-3), (30.0, 40.0, -30.0, 150.0)]
    while len(cases) < n:
        lat1, lat2 = rng.uniform(-89.0, 89.0, 2)
        lon1, lon2 = rng.uniform(-180.0, 180.0, 2)
        cases.append((lat1, lon1, lat2, lon2))
    return cases


@pytest.mark.parametrize("lat1, lon1, lat2, lon2", vincenty_cases())
def test_inverse_vincenty_against_geographiclib(gd, geodesic, lat1, lon1, lat2, lon2):
    ref = geodesic.Inverse(lat1, lon1, lat2, lon2)
    dist, az = outs(2)
    gd.inverse(lat1, lon1, lat2, lon2, *refs([dist, az]))
    if ref["a12"] > 179.0 and dist.value == 0.0:
        pytest.skip("near-antipodal: Vincenty does not settle and leaves zeros")
    assert abs(dist.value * 1000.0 - ref["s12"]) < 5e-4
    assert abs((az.value - ref["azi1"] + 180) % 360 - 180) < 1e-8
    assert -180.0 < az.value <= 180.0


@pytest.mark.parametrize("lat1, lon1, lat2, lon2", vincenty_cases(40, seed=11))
def test_direct_vincenty_against_geographiclib(gd, geodesic, lat1, lon1, lat2, lon2):
    inv = geodesic.Inverse(lat1, lon1, lat2, lon2)
    ref = geodesic.Direct(lat1, lon1, inv["azi1"], inv["s12"])
    la, lo, back = outs(3)
    gd.direct(lat1, lon1, inv["azi1"], inv["s12"] / 1000.0, *refs([la, lo, back]))
    # 1e-8 degree is about a millimetre
    assert abs(la.value - ref["lat2"]) < 1e-8
    assert abs((lo.value - ref["lon2"] + 180) % 360 - 180) < 1e-8
    assert -180.0 <= lo.value < 180.0
    assert abs((back.value - ref["azi2"] + 180) % 360 - 180) < 1e-8
    assert 0.0 <= back.value < 360.0


def test_vincenty_equator_and_coincident_points(gd, geodesic):
    dist, az = outs(2)
    gd.inverse(0.0, 0.0, 0.0, 50.0, *refs([dist, az]))
    assert abs(dist.value * 1000 - geodesic.Inverse(0.0, 0.0, 0.0, 50.0)["s12"]) < 5e-4
    assert az.value == pytest.approx(90.0, abs=1e-12)
    gd.inverse(0.0, 10.0, 0.0, -20.0, *refs([dist, az]))
    assert az.value == pytest.approx(-90.0, abs=1e-12)
    # due south along a meridian: +180, never -180
    for lon in (-5.0, -0.0, 0.0, 5.0):
        gd.inverse(10.0, lon, -10.0, lon, *refs([dist, az]))
        assert az.value == 180.0
    for p in [(12.5, 33.0), (0.0, 0.0), (-90.0, 0.0)]:
        dist, az = D(9.0), D(9.0)
        gd.inverse(*p, *p, *refs([dist, az]))
        assert (dist.value, az.value) == (0.0, 0.0)


def test_vincenty_near_antipodal_gives_zeros(gd):
    dist, az = D(9.0), D(9.0)
    gd.inverse(0.0, 0.0, 0.5, 179.7, *refs([dist, az]))
    assert (dist.value, az.value) == (0.0, 0.0)


# ---- rhumb line ---------------------------------------------------------------------


def test_heading_special_cases(gd):
    r = math.radians
    assert gd.heading(r(10), r(20), r(10), r(30)) == pytest.approx(math.pi / 2)
    assert gd.heading(r(10), r(30), r(10), r(20)) == pytest.approx(3 * math.pi / 2)
    assert gd.heading(r(10), r(20), r(40), r(20)) == 0.0
    assert gd.heading(r(40), r(20), r(10), r(20)) == pytest.approx(math.pi)
    # across the date line the short way round: heading east of north
    h = gd.heading(r(10), r(170), r(20), r(-170))
    assert 0 < h < math.pi / 2


# GeographicLib's RhumbSolve on the ellipsoid a = 6378.135 km, f = 1/298.26
# (RhumbSolve -e 6378135 1/298.26 -p 12, direct and -i inverse).
# Direct: lat1, lon1, heading, distance (km) -> lat2, lon2 (deg).
RHUMB_DEST = [
    (30, 10, 0, 500, 34.5089121499, 10.0000000000),
    (30, 10, 45, 500, 33.1886175444, 13.7261160586),
    (30, 10, 89, 500, 30.0787186387, 15.1833436487),
    (30, 10, 89.99999, 500, 30.0000007872, 15.1820855914),
    (30, 10, 89.9999999, 500, 30.0000000079, 15.1820855711),
    (30, 10, 90, 500, 30.0000000000, 15.1820855709),
    (30, 10, 90.0000001, 500, 29.9999999921, 15.1820855707),
    (30, 10, 90.00001, 500, 29.9999992128, 15.1820855505),
    (30, 10, 91, 500, 29.9212804192, 15.1792543750),
    (30, 10, 180, 500, 25.4880012940, 10.0000000000),
    (30, 10, 269.99999, 500, 29.9999992128, 4.8179144495),
    (30, 10, 270, 500, 30.0000000000, 4.8179144291),
    (30, 10, 270.00001, 500, 30.0000007872, 4.8179144086),
    (30, 10, -90, 500, 30.0000000000, 4.8179144291),
    (30, 10, 450, 500, 30.0000000000, 15.1820855709),
    (30, 10, -45, 500, 33.1886175444, 6.2738839414),
    (-60, 200, 100, 3000, -64.6742170021, 257.1468435282),
    (0, 0, 89.999, 1000, 0.0001578423, 8.9831556567),
    (75, 10, 89.999999, 2000, 75.0000003127, 79.1993738799),
    (-45, 350, 270, 800, -45.0000000000, 339.8537428625),
]
# Inverse: lat1, lon1, lat2, lon2 -> heading (deg), distance (km).
RHUMB_INV = [
    (30, 350, 30, 10, 90.0000000000, 1929.724984880),
    (30, 10, 30, 20, 90.0000000000, 964.862492440),
    (30, 179, 30, -179, 90.0000000000, 192.972498488),
    (30, -179, 30, 179, 270.0000000000, 192.972498488),
    (-45, 10, -45, 9, 270.0000000000, 78.846809139),
    (10, 20, 50, 60, 40.0242895421, 5791.530250653),
    (0, 0, -70, 5, 177.1107939036, 7778.866455090),
    (20, 170, 25, 190, 74.9349588194, 2130.261654749),
    (-10, 40, 35, 40, 0.0000000000, 4980.446442267),
    (40, 10, 20, 10, 180.0000000000, 2217.162166919),
    (60, 0, 62, 100, 87.6405305241, 5413.265267725),
]


@pytest.fixture
def rhumb_ellipsoid(geo):
    if (geo.radius, geo.geodflat) != (6378.135, 1 / 298.26):
        pytest.skip("the RhumbSolve table is for a = 6378.135 km, f = 1/298.26")


def rhumb_miss_km(lat, lon, lat_ref, lon_ref):
    dlon = math.remainder(lon - lon_ref, 360.0)
    return 111.2 * math.hypot(lat - lat_ref, dlon * math.cos(math.radians(lat_ref)))


@pytest.mark.parametrize("lat1, lon1, heading, dist, lat2, lon2", RHUMB_DEST)
def test_rhumb_destination_against_rhumbsolve(gd, rhumb_ellipsoid, lat1, lon1, heading, dist,
                                              lat2, lon2):
    la, lo = outs(2)
    gd.destpt(lat1, lon1, heading, dist, *refs([la, lo]))
    assert 0.0 <= lo.value < 360.0
    # the latitude series is good to about 5e-6 of the distance; courses
    # near east or west change the latitude little and come out exact
    near_parallel = abs(math.cos(math.radians(heading))) < 1e-3
    assert rhumb_miss_km(la.value, lo.value, lat2, lon2) < (1e-8 if near_parallel else 6e-6 * dist)


def test_rhumb_destination_continuous_through_east_and_west(gd):
    for course in (90.0, 270.0):
        _, at = outs(2)
        gd.destpt(30.0, 10.0, course, 500.0, *refs([_, at]))
        for step in (1e-9, 1e-7, 1e-5, 1e-3):
            for heading in (course - step, course + step):
                la, lo = outs(2)
                gd.destpt(30.0, 10.0, heading, 500.0, *refs([la, lo]))
                # the longitude moves in proportion to the heading change
                assert abs(lo.value - at.value) < 1e-12 + 5e-3 * step


@pytest.mark.parametrize("lat1, lon1, lat2, lon2, heading, dist", RHUMB_INV)
def test_rhumb_distance_against_rhumbsolve(gd, rhumb_ellipsoid, lat1, lon1, lat2, lon2, heading,
                                           dist):
    h, d = outs(2)
    gd.distazim(lat1, lon1, lat2, lon2, *refs([h, d]))
    assert h.value == pytest.approx(heading, abs=1e-9)
    # the length's meridian arc is first order in e^2
    assert d.value == pytest.approx(dist, rel=1.5e-5)


@pytest.mark.parametrize("lat", [0.0, 30.0, -60.0, 85.0])
def test_rhumb_parallel_is_the_limit_of_the_course(gd, lat):
    along, h = outs(2)
    gd.distazim(lat, 10.0, lat, 20.0, *refs([h, along]))
    assert h.value == 90.0
    for dlat in (1e-13, 1e-11, 1e-9):
        for lat2 in (lat - dlat, lat + dlat):
            d = D()
            gd.distazim(lat, 10.0, lat2, 20.0, *refs([h, d]))
            assert d.value == pytest.approx(along.value, rel=1e-9)


def test_rhumb_along_meridian_and_coincident(gd):
    heading, dist = outs(2)
    gd.distazim(40.0, 10.0, 20.0, 10.0, *refs([heading, dist]))
    assert heading.value == pytest.approx(180.0)
    assert dist.value > 0
    gd.distazim(40.0, 10.0, 40.0, 10.0, *refs([heading, dist]))
    assert (heading.value, dist.value) == (0.0, 0.0)


@pytest.mark.parametrize("lat1, lon1, lat2, lon2", [
    (10.0, 20.0, 50.0, 60.0), (-45.0, 300.0, 30.0, 10.0), (60.0, 0.0, 62.0, 100.0),
    (0.0, 0.0, -70.0, 5.0), (20.0, 170.0, 25.0, 190.0), (-10.0, 40.0, 35.0, 40.0)])
def test_rhumb_round_trip(gd, geodesic, geo, lat1, lon1, lat2, lon2):
    heading, dist = outs(2)
    gd.distazim(lat1, lon1, lat2, lon2, *refs([heading, dist]))
    # heading against the isometric-latitude formula
    f = geo.geodflat
    e = math.sqrt(2 * f - f * f)
    iso = lambda p: math.asinh(math.tan(p)) - e * math.atanh(e * math.sin(p))  # noqa: E731
    dlon = math.remainder(math.radians(lon2 - lon1), 2 * math.pi)
    ref_h = math.degrees(math.atan2(dlon, iso(math.radians(lat2)) - iso(math.radians(lat1)))) % 360
    assert heading.value == pytest.approx(ref_h, abs=1e-9)
    # length against the meridian arc of GeographicLib (the series is first
    # order in e^2: about 1e-5 relative)
    meridian = abs(geodesic.Inverse(lat1, 0.0, lat2, 0.0)["s12"]) / 1000.0
    assert dist.value == pytest.approx(meridian / abs(math.cos(math.radians(ref_h))), rel=3e-5)
    la, lo = outs(2)
    gd.destpt(lat1, lon1, heading.value, dist.value, *refs([la, lo]))
    assert 0.0 <= lo.value < 360.0
    miss = geodesic.Inverse(la.value, lo.value, lat2, lon2)["s12"] / 1000.0
    assert miss < 1e-4 * dist.value + 0.01


def test_rhumb_destination_past_pole(gd):
    la, lo = D(1.0), D(1.0)
    gd.destpt(80.0, 30.0, 10.0, 5000.0, *refs([la, lo]))
    assert (la.value, lo.value) == (90.0, 0.0)
    gd.destpt(-80.0, 30.0, 170.0, 5000.0, *refs([la, lo]))
    assert (la.value, lo.value) == (-90.0, 0.0)


# ---- launch geometry -------------------------------------------------------------------


def launch_truth(lat, lon, az, theta):
    """Inclination and node (deg) of the plane through the site (spherical
    latitude) along the launch direction."""
    la, lo, a = math.radians(lat), theta + math.radians(lon), math.radians(az)
    r = np.array([math.cos(la) * math.cos(lo), math.cos(la) * math.sin(lo), math.sin(la)])
    north = np.array([-math.sin(la) * math.cos(lo), -math.sin(la) * math.sin(lo), math.cos(la)])
    east = np.array([-math.sin(lo), math.cos(lo), 0.0])
    h = np.cross(r, math.cos(a) * north + math.sin(a) * east)
    return math.degrees(math.acos(max(-1.0, min(1.0, h[2])))), math.degrees(math.atan2(h[0], -h[1])) % 360


LAUNCHES = [(28.5, -80.6, 90.0), (28.5, -80.6, 45.0), (28.5, 279.4, 135.0), (34.7, -120.6, 190.0),
            (62.9, 40.6, 350.0), (5.2, -52.8, 100.0), (-30.0, 20.0, 90.0), (-30.0, 20.0, 60.0),
            (-45.0, 170.0, 200.0), (-10.0, 5.0, 300.0), (-30.0, 20.0, 270.0), (45.0, 10.0, 270.0),
            (0.0, 0.0, 30.0), (90.0, 25.0, 40.0), (90.0, 25.0, 250.0), (-90.0, 25.0, 40.0),
            (-90.0, 0.0, 200.0)]


@pytest.mark.parametrize("lat, lon, az", LAUNCHES)
def test_launch_plane_against_geometry(gd, theta_of, lat, lon, az):
    ds50 = 26000.3
    incli, node = outs(2)
    gd.inclinode(lat, lon, az, ds50, *refs([incli, node]))
    ref_i, ref_node = launch_truth(lat, lon, az, theta_of(ds50))
    assert math.isfinite(incli.value) and math.isfinite(node.value)
    assert incli.value == pytest.approx(ref_i, abs=1e-9)
    # asin near a ratio of 1 (due east or west) costs up to ~1e-8 rad
    assert abs((node.value - ref_node + 180) % 360 - 180) < 5e-6
    assert 0.0 <= node.value < 360.0


def test_xlam_due_east_from_the_south_is_finite(gd):
    """A due-east launch from a southern site (sin lat / sin i = -1)."""
    for lat in (-5.0, -28.5, -60.0):
        i = math.radians(abs(lat))
        x = gd.xlam(90.0, lat, 10.0, i)
        assert math.isfinite(x)
        # the site is the southernmost point, 270 deg past the node
        assert x == pytest.approx((-math.radians(10.0) - math.pi / 2) % (2 * math.pi), abs=1e-7)
