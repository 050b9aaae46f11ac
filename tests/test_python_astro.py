"""AstroInterface: every method equals the native calls it makes (in the
order and with the fixed values of its chain), round trips, the three
checked results, argument handling, and a few values against independent
geometry."""
import ctypes
import inspect
import math
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import _wendrel
from nativelib import buf, darr, text
from module_support import run_python
import native_api as native

A = _wendrel.AstroInterface()
ASSETS = pathlib.Path(__file__).resolve().parents[1] / "assets"
D = ctypes.c_double

T = 25000.375  # ds50 UTC, inside the time-constants table
KEP = [7000.0, 0.01, 51.6, 30.0, 120.0, 45.0]
PV = [-4400.594, 1932.870, 4760.712, -4.509, -6.072, 1.969]
GEO_PV = [42164.0, 10.0, 5.0, 0.001, 3.0746, 0.01]
LLA = [38.9, -77.03, 0.12]


@pytest.fixture(scope="module", autouse=True)
def time_table():
    """The project's time-constants table (leap seconds, UT1, polar motion),
    as the module loads it at start-up from its asset folder; the state is
    put back afterwards."""
    t = _wendrel.TimeInterface()
    before = t.constants_loaded
    if not before:
        t.load_constants(str(ASSETS / "time_constants.dat"))
    yield
    if not before:
        t.clear_constants()


@pytest.fixture(scope="module")
def nat():
    return native.exports


def out6(fn, *args):
    o = darr(6)
    fn(*args, o)
    return o[:]


def pv_call(fn, *lead, pv):
    """A native call taking position and velocity arrays, giving two arrays."""
    p, v = darr(3), darr(3)
    fn(*lead, darr(pv[:3]), darr(pv[3:]), p, v)
    return p[:] + v[:]


def same(a, b):
    return all(x == y or (x != x and y != y) for x, y in zip(a, b)) and len(a) == len(b)


# ---- element sets ------------------------------------------------------------

@pytest.mark.parametrize("method,native", [
    ("keplerian_to_equinoctial", "KepToEqnx"), ("equinoctial_to_keplerian", "EqnxToKep"),
    ("osculating_to_mean", "KepOscToMean")])
def test_six_to_six_equals_the_native_call(nat, method, native):
    arg = KEP if method != "equinoctial_to_keplerian" else A.keplerian_to_equinoctial(KEP)
    got = getattr(A, method)(arg)
    assert type(got) is list and all(type(v) is float for v in got)
    assert got == out6(getattr(nat, native), darr(arg))


def test_state_conversions_equal_the_native_calls(nat):
    p, v = darr(3), darr(3)
    nat.KepToPosVel(darr(KEP), p, v)
    assert A.keplerian_to_cartesian(KEP) == p[:] + v[:]
    assert A.cartesian_to_keplerian(PV) == out6(nat.PosVelToKep, darr(PV[:3]), darr(PV[3:]))
    assert A.position_velocity_to_equinoctial(PV) == out6(nat.PosVelToEqnx, darr(PV[:3]),
                                                          darr(PV[3:]))
    assert A.position_velocity_mu_to_equinoctial(PV, 398600.4418) == out6(
        nat.PosVelMuToEqnx, darr(PV[:3]), darr(PV[3:]), 398600.4418)


def test_scalar_conversions_equal_the_native_calls(nat):
    assert A.mean_motion_to_sma(15.5) == nat.NToA(15.5)
    assert A.sma_to_mean_motion(7000.0) == nat.AToN(7000.0)
    assert A.kozai_to_brouwer(0.01, 51.6, 15.5) == nat.KozaiToBrouwer(0.01, 51.6, 15.5)
    assert A.brouwer_to_kozai(eccentricity=0.01, inclination=51.6, mean_motion=15.5) == \
        nat.BrouwerToKozai(0.01, 51.6, 15.5)
    assert type(A.sma_to_mean_motion(7000)) is float


def test_element_round_trips():
    np.testing.assert_allclose(A.cartesian_to_keplerian(A.keplerian_to_cartesian(KEP)), KEP,
                               rtol=1e-10, atol=1e-9)
    np.testing.assert_allclose(A.equinoctial_to_keplerian(A.keplerian_to_equinoctial(KEP)), KEP,
                               rtol=1e-12, atol=1e-10)
    n = A.sma_to_mean_motion(7000.0)
    assert A.mean_motion_to_sma(n) == pytest.approx(7000.0, rel=1e-13)
    b = A.kozai_to_brouwer(0.01, 51.6, 15.5)
    assert A.brouwer_to_kozai(0.01, 51.6, b) == pytest.approx(15.5, rel=1e-12)


# ---- frame chains --------------------------------------------------------------

def chain(nat, t, pv, legs):
    """Runs legs ("J2D", "D2J" or a native Time rotation) in order."""
    for name in legs:
        if name in ("J2D", "D2J"):
            fn = nat.RotJ2KToDate if name == "J2D" else nat.RotDateToJ2K
            pv = pv_call(fn, 0, 106, nat.UTCToTAI(t), pv=pv)
        else:
            pv = pv_call(getattr(nat, name), t, pv=pv)
    return pv


CHAINS = [
    ("j2000_to_teme", ["J2D"]),
    ("j2000_to_efg", ["J2D", "ECIToEFGTime"]),
    ("j2000_to_ecr", ["J2D", "ECIToEFGTime", "EFGToECRTime"]),
    ("teme_to_j2000", ["D2J"]),
    ("teme_to_efg", ["ECIToEFGTime"]),
    ("teme_to_ecr", ["ECIToEFGTime", "EFGToECRTime"]),
    ("efg_to_teme", ["EFGToECITime"]),
    ("efg_to_ecr", ["EFGToECRTime"]),
    ("efg_to_j2000", ["EFGToECITime", "D2J"]),
    ("ecr_to_efg", ["ECRToEFGTime"]),
    ("ecr_to_teme", ["ECRToEFGTime", "EFGToECITime"]),
    ("ecr_to_j2000", ["ECRToEFGTime", "EFGToECITime", "D2J"]),
]


@pytest.mark.parametrize("method,legs", CHAINS)
@pytest.mark.parametrize("t", [T, 18263.5, -5000.0])
def test_chains_equal_their_native_legs(nat, method, legs, t):
    got = getattr(A, method)(t, tuple(PV))
    assert type(got) is list and len(got) == 6
    assert same(got, chain(nat, t, PV, legs))


def test_j2000_legs_rotate_at_tai(nat):
    """The J2000 rotation runs at UTCToTAI(t), which differs from t by the
    leap seconds; the Earth-fixed leg of j2000_to_efg uses t itself."""
    at_utc = pv_call(nat.RotJ2KToDate, 0, 106, T, pv=PV)
    assert A.j2000_to_teme(T, PV) != at_utc
    date = pv_call(nat.RotJ2KToDate, 0, 106, nat.UTCToTAI(T), pv=PV)
    assert A.j2000_to_efg(T, PV) == pv_call(nat.ECIToEFGTime, T, pv=date)
    assert A.j2000_to_efg(T, PV) != pv_call(nat.ECIToEFGTime, nat.UTCToTAI(T), pv=date)


@pytest.mark.parametrize("there,back", [
    ("teme_to_j2000", "j2000_to_teme"), ("teme_to_efg", "efg_to_teme"),
    ("teme_to_ecr", "ecr_to_teme"), ("efg_to_ecr", "ecr_to_efg"), ("efg_to_j2000", "j2000_to_efg"),
    ("ecr_to_j2000", "j2000_to_ecr")])
def test_frame_round_trips(there, back):
    out = getattr(A, there)(T, PV)
    if not any(out):
        pytest.skip("no polar motion tabulated at this time")
    np.testing.assert_allclose(getattr(A, back)(T, out), PV, rtol=1e-12, atol=1e-9)


def no_polar_motion_time():
    for t in (-20000.0, 90000.0, 1.0e6):
        if not any(A.efg_to_ecr(t, PV)):
            return t
    pytest.skip("the time-constants table gives polar motion at every probed time")


@pytest.mark.parametrize("method", ["efg_to_ecr", "ecr_to_efg", "teme_to_ecr", "j2000_to_ecr"])
def test_ecr_without_polar_motion_returns_zeros(method):
    t = no_polar_motion_time()
    assert getattr(A, method)(t, PV) == [0.0] * 6


# ---- geodetic positions ----------------------------------------------------------

def test_geodetic_methods_equal_the_native_calls(nat):
    o = darr(3)
    nat.LLHToXYZTime(T, darr(LLA), o)
    assert A.lla_to_teme(T, LLA) == o[:]
    nat.LLHToEFGPos(darr(LLA), o)
    efg = o[:]
    assert A.lla_to_efg(LLA) == efg
    nat.EFGPosToLLH(darr(efg), o)
    assert A.efg_to_lla(efg) == o[:]
    nat.XYZToLLH(1.25, darr(PV[:3]), o)
    assert A.gst_teme_to_lla(1.25, PV[:3]) == o[:]
    nat.XYZToLLHTime(T, darr(PV[:3]), o)
    assert A.time_teme_to_lla(T, PV[:3]) == o[:]


def test_geodetic_round_trip():
    lat, lon, h = A.efg_to_lla(A.lla_to_efg(LLA))
    # the closed-form inverse is good to a few 1e-6 degrees in latitude
    np.testing.assert_allclose([lat, lon - 360.0, h], LLA, rtol=0, atol=5e-6)


def test_efg_to_lla_refuses_the_zero_vector(nat):
    nat.tracelogerror(b"sentinel", 8)
    for zero in ([0, 0, 0], (0.0, -0.0, 0.0)):
        with pytest.raises(RuntimeError) as err:
            A.efg_to_lla(zero)
        assert str(err.value) == "Input EFG position is zero vector."
    got = A.efg_to_lla([0.0, 0.0, math.nan])  # NaN is not zero: handed to the library
    o = darr(3)
    nat.EFGPosToLLH(darr([0.0, 0.0, math.nan]), o)
    assert same(got, o[:])


# ---- right ascension and declination ---------------------------------------------------

@pytest.mark.parametrize("method,native", [("topo_meme_to_teme", "RotRADec_EqnxToDate"),
                                           ("topo_teme_to_meme", "RotRADec_DateToEqnx")])
@pytest.mark.parametrize("yoe", [1, 2, 3])
def test_ra_dec_rotations_equal_the_native_call(nat, method, native, yoe):
    ra, dec = D(), D()
    getattr(nat, native)(106, yoe, T, 123.4, -22.5, ctypes.byref(ra), ctypes.byref(dec))
    got = getattr(A, method)(yoe, T, 123.4, -22.5)
    assert type(got) is tuple and got == (ra.value, dec.value)


@pytest.mark.parametrize("yoe", [0, 4, -1])
def test_refused_ra_dec_rotation_returns_zeros(yoe):
    assert A.topo_meme_to_teme(yoe, T, 123.4, -22.5) == (0.0, 0.0)
    assert A.topo_teme_to_meme(yoe, T, 123.4, -22.5) == (0.0, 0.0)


def test_ra_dec_round_trip_and_year_type():
    ra, dec = A.topo_meme_to_teme(2, T, 123.4, -22.5)
    assert A.topo_teme_to_meme(2, T, ra, dec) == pytest.approx((123.4, -22.5), abs=1e-9)
    with pytest.raises(TypeError, match="argument 'yr_of_equinox'"):
        A.topo_meme_to_teme(2.0, T, 1.0, 1.0)


# ---- covariance ----------------------------------------------------------------------

C = [[float(1 + i * 6 + j) * (1.0 if i <= j else 0.5) for j in range(6)] for i in range(6)]


def uvw_rotation(pv):
    r, v = np.array(pv[:3]), np.array(pv[3:])
    u = r / np.linalg.norm(r)
    w = np.cross(r, v)
    w /= np.linalg.norm(w)
    m = np.column_stack([u, np.cross(w, u), w])
    return np.block([[m, np.zeros((3, 3))], [np.zeros((3, 3)), m]])


def test_uvw_to_teme_is_r_c_rt_of_the_matrix_passed():
    got = A.covariance_uvw_to_teme(tuple(PV), tuple(tuple(row) for row in C))
    assert type(got) is list and len(got) == 6
    assert all(type(row) is list and len(row) == 6 and all(type(x) is float for x in row)
               for row in got)
    r = uvw_rotation(PV)
    np.testing.assert_allclose(got, r @ np.array(C) @ r.T, rtol=1e-12, atol=1e-10)


@pytest.mark.parametrize("method,native", [("covariance_equinoctial_to_uvw", "CovMtxEqnxToUVW"),
                                           ("covariance_uvw_to_teme", "CovMtxUVWToECI")])
def test_covariance_rows_cross_the_boundary_row_after_row(nat, method, native):
    flat = [x for row in C for x in row]
    o = darr(36)
    getattr(nat, native)(darr(PV[:3]), darr(PV[3:]), darr(flat), o)
    got = getattr(A, method)(PV, C)
    assert got == [o[i * 6:(i + 1) * 6] for i in range(6)]


# ---- sensor geometry -----------------------------------------------------------------

def test_az_el_equal_the_native_calls(nat):
    az, el = D(), D()
    nat.RaDecToAzEl(1.1, LLA[0], LLA[1], 200.0, 30.0, ctypes.byref(az), ctypes.byref(el))
    assert A.gst_ra_dec_to_az_el(1.1, LLA, 200.0, 30.0) == [az.value, el.value]
    nat.RaDecToAzElTime(T, LLA[0], LLA[1], 200.0, 30.0, ctypes.byref(az), ctypes.byref(el))
    assert A.time_ra_dec_to_az_el(T, LLA, 200.0, 30.0) == [az.value, el.value]
    # the height is not used
    assert A.time_ra_dec_to_az_el(T, LLA[:2] + [1e6], 200.0, 30.0) == [az.value, el.value]


SENSOR = [1130.0, -4830.0, 3994.0]
RAE = [1500.0, 45.0, 30.0, 1.5, 0.01, -0.02]


def test_horizon_and_topo_equal_the_native_calls_and_invert(nat):
    p, v = darr(3), darr(3)
    nat.RAEToECI(0.7, 39.0, darr(RAE), darr(SENSOR), p, v)
    state = A.horizon_to_teme(0.7, 39.0, SENSOR, RAE)
    assert state == p[:] + v[:]
    o = darr(10)
    nat.ECIToTopoComps(0.7, 39.0, darr(SENSOR), darr(state[:3]), darr(state[3:]), o)
    topo = A.teme_to_topo(0.7, 39.0, SENSOR, state)
    assert len(topo) == 10 and topo == o[:]
    # range, azimuth, elevation and their rates come back
    np.testing.assert_allclose([topo[4], topo[2], topo[3], topo[9], topo[7], topo[8]], RAE,
                               rtol=1e-9, atol=1e-9)


def last_error(nat):
    b = buf()
    nat.GetLastErrMsg(b)
    return text(b)


@pytest.mark.parametrize("call,message", [
    (lambda: A.teme_to_topo(0.7, 39.0, SENSOR, SENSOR + [0.0, 0.0, 0.0]),
     "ECIToTopoComps: satellite and sensor positions coincide"),
    (lambda: A.horizon_to_teme(0.0, 0.0, [0.0, 0.0, 0.0], [0.0] * 6),
     "RAEToECI: range, angles and rates from the sensor give the zero state"),
    (lambda: A.efg_to_lla([1e-9, 0.0, 0.0]),
     "EFGPosToLLH: position is at the Earth's centre (no latitude)"),
    (lambda: A.efg_to_lla([0.0, -1e-12, 1e-11]),
     "EFGPosToLLH: position is at the Earth's centre (no latitude)"),
])
def test_all_zero_raises_the_calls_own_message(nat, call, message):
    # an unrelated earlier failure is not what these report
    nat.tracelogerror(b"JplSetParameters: cannot open file", 34)
    with pytest.raises(RuntimeError) as err:
        call()
    assert str(err.value) == message == last_error(nat)


def test_a_checked_success_keeps_the_earlier_message(nat):
    nat.tracelogerror(b"sentinel", 8)
    A.efg_to_lla(A.lla_to_efg(LLA))
    A.teme_to_topo(0.7, 39.0, SENSOR, PV)
    assert last_error(nat) == "sentinel"


HOOK = r"""
void ECIToTopoComps(double t, double l, const double* a, const double* b, const double* c,
                    double* out) {
  for (int i = 0; i < 10; ++i) out[i] = 0.0;
  if (t > 0.0) out[9] = 1e-300;
}
void EFGPosToLLH(const double* a, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = 0.0;
  if (a[0] > 0.0) out[1] = 1e-300;
}
void RAEToECI(double t, double l, const double* a, const double* b, double* p, double* v) {
  for (int i = 0; i < 3; ++i) p[i] = v[i] = 0.0;
  if (t > 0.0) v[2] = -1e-300;
}
"""


def test_one_non_zero_output_is_a_result(tmp_path):
    """With the library calls replaced: one non-zero output among all zeros is
    a result, all zeros are a failure (topo, horizon and geodetic checks),
    named by the call when it records no message."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        pytest.skip("no C compiler to build the preloaded stand-in")
    (tmp_path / "hook.c").write_text(HOOK)
    lib = tmp_path / "libhook.so"
    subprocess.run([cc, "-shared", "-fPIC", "-o", str(lib), str(tmp_path / "hook.c")], check=True)
    got = run_python("""
        import _wendrel
        a = _wendrel.AstroInterface()
        res = [a.teme_to_topo(1.0, 0.0, [1, 2, 3], [1, 2, 3, 4, 5, 6]),
               a.horizon_to_teme(1.0, 0.0, [1, 2, 3], [1, 2, 3, 4, 5, 6])]
        res.append(a.efg_to_lla([1.0, 2.0, 3.0]))
        for call in (lambda: a.teme_to_topo(-1.0, 0.0, [1, 2, 3], [1, 2, 3, 4, 5, 6]),
                     lambda: a.horizon_to_teme(-1.0, 0.0, [1, 2, 3], [1, 2, 3, 4, 5, 6]),
                     lambda: a.efg_to_lla([-1.0, 2.0, 3.0])):
            try:
                call()
                res.append("no error")
            except RuntimeError as e:
                res.append(str(e))
        out(res)
    """, preload=lib)
    assert got[0] == [0.0] * 9 + [1e-300]
    assert got[1] == [0.0] * 5 + [-1e-300]
    assert got[2] == [0.0, 1e-300, 0.0]
    # the stand-ins record nothing: the failure is named, not an earlier text
    assert got[3:] == [f"{name}: all outputs are zero"
                       for name in ("ECIToTopoComps", "RAEToECI", "EFGPosToLLH")]


def test_earth_obstruction_angles_take_the_limb_on_the_ellipsoid(nat):
    """Sensor and satellite in the equatorial plane: the limb point lies on
    the equator (height 0) in the direction of the line of sight's closest
    approach to the centre; a limb raised by one Earth radius would lie far
    off it."""
    radius = native.ulmeth.EnvGetGeoConst(6)
    sensor = np.array([radius + 1000.0, 0.0, 0.0])
    sat = np.array([0.0, 20000.0, 0.0])
    limb, sat_angle, sep = A.get_earth_obstruction_angles(list(sat), list(sensor))
    d = sat - sensor
    closest = sensor - (sensor @ d) / (d @ d) * d
    q = radius * closest / np.linalg.norm(closest)

    def at_sensor(a, b):
        return math.degrees(math.acos(a @ b / np.linalg.norm(a) / np.linalg.norm(b)))

    assert limb == pytest.approx(at_sensor(q - sensor, -sensor), abs=1e-6)
    assert sat_angle == pytest.approx(at_sensor(d, -sensor), abs=1e-9)
    assert sep == pytest.approx(90.0, abs=1e-9)
    a, b, c = D(), D(), D()
    nat.EarthObstructionAngles(0.0, darr(sat), darr(sensor), ctypes.byref(a), ctypes.byref(b),
                               ctypes.byref(c))
    assert (limb, sat_angle, sep) == (a.value, b.value, c.value)


# ---- sun and moon --------------------------------------------------------------------

def test_jpl_sun_and_moon_equal_the_native_call(nat):
    s, m = darr(3), darr(3)
    nat.JplCompSunMoonPos(T, s, m)
    got = A.get_jpl_sun_and_moon_position(ds50utc=T)
    assert type(got) is tuple and got == (s[:], m[:])
    with pytest.raises(TypeError):
        A.get_jpl_sun_and_moon_position(ds50_utc=T)


def test_set_jpl_ephemeris_file_path_names_the_file_and_window(nat):
    name, start, stop = ctypes.create_string_buffer(513), D(), D()
    nat.JplGetParameters(name, ctypes.byref(start), ctypes.byref(stop))
    saved = (name.raw, start.value, stop.value)
    try:
        path = "/nonexistent/" + "x" * 487  # 500 bytes: named as given
        A.set_jpl_ephemeris_file_path(path)
        nat.JplGetParameters(name, ctypes.byref(start), ctypes.byref(stop))
        assert name.raw[:512].rstrip(b" \0") == path.encode()
        assert (start.value, stop.value) == (3653.0, 36526.0)
        # A longer path is refused, never cut to another file's name: the
        # parameters stay as they were.
        with pytest.raises(RuntimeError, match="600 bytes long, more than the 512 bytes"):
            A.set_jpl_ephemeris_file_path("/nonexistent/" + "x" * 587)
        nat.JplGetParameters(name, ctypes.byref(start), ctypes.byref(stop))
        assert name.raw[:512].rstrip(b" \0") == path.encode()
    finally:
        nat.JplSetParameters(saved[0][:512].rstrip(b" \0") + b"\0", saved[1], saved[2])


def test_a_jpl_file_named_after_first_use_is_the_one_read(tmp_path):
    # In a child: the ephemeris of this process is shared by every test.
    small = pathlib.Path(__file__).resolve().parent / "data" / "jpl_small.405"
    copy = tmp_path / "copy.405"
    shutil.copyfile(small, copy)
    result = run_python(f"""
        import os
        import _wendrel
        A = _wendrel.AstroInterface()
        at = lambda: A.get_jpl_sun_and_moon_position(18280.0)  # 2000 January 19
        A.set_jpl_ephemeris_file_path({str(small)!r})
        first = at()
        A.set_jpl_ephemeris_file_path("/nonexistent/other.405")
        missing = at()
        A.set_jpl_ephemeris_file_path({str(copy)!r})
        copied = at()
        # The same file named again keeps what was read from it.
        A.set_jpl_ephemeris_file_path({str(copy)!r})
        os.remove({str(copy)!r})
        kept = at()
        out([first, missing, copied, kept])
    """)
    first, missing, copied, kept = result
    assert first[0] != [0.0] * 3 and first[1] != [0.0] * 3
    assert missing == [[0.0] * 3, [0.0] * 3]
    assert copied == first and kept == first


@pytest.mark.parametrize("point", [[7000.0, 0.0, 0.0], [0.0, -7000.0, 100.0], [0.0, 0.0, 7000.0],
                                   [-7000.0, 0.0, 0.0], [0.0, 7000.0, 0.0]])
def test_point_is_sunlit_is_the_native_value_one(nat, point):
    got = A.point_is_sunlit(T, point)
    assert type(got) is bool and got == (nat.IsPointSunlit(T, darr(point)) == 1)


def test_point_is_sunlit_sees_both_sides():
    results = {A.point_is_sunlit(T, [7000.0 * math.cos(k), 7000.0 * math.sin(k), 0.0])
               for k in np.linspace(0, 2 * math.pi, 16, endpoint=False)}
    assert results == {True, False}


# ---- arguments and signatures ----------------------------------------------------------

SIGNATURES = {
    "keplerian_to_equinoctial": "(kep)", "equinoctial_to_keplerian": "(eqnx)",
    "keplerian_to_cartesian": "(kep)", "cartesian_to_keplerian": "(posvel)",
    "mean_motion_to_sma": "(mean_motion)", "sma_to_mean_motion": "(semi_major_axis)",
    "kozai_to_brouwer": "(eccentricity, inclination, mean_motion)",
    "brouwer_to_kozai": "(eccentricity, inclination, mean_motion)",
    "osculating_to_mean": "(osc)", "position_velocity_to_equinoctial": "(posvel)",
    "position_velocity_mu_to_equinoctial": "(posvel, mu)",
    "set_jpl_ephemeris_file_path": "(file_path)",
    **{name: f"(ds50_utc, {name.split('_to_')[0]}_posvel)" for name, _ in CHAINS},
    "lla_to_teme": "(ds50_utc, pos_lla)", "lla_to_efg": "(pos_lla)", "efg_to_lla": "(efg_pos)",
    "gst_teme_to_lla": "(gst, teme_pos)", "time_teme_to_lla": "(ds50_utc, teme_pos)",
    "topo_meme_to_teme": "(yr_of_equinox, ds50_utc, ra, dec)",
    "topo_teme_to_meme": "(yr_of_equinox, ds50_utc, ra, dec)",
    "covariance_equinoctial_to_uvw": "(teme_posvel, cov_eqnx)",
    "covariance_uvw_to_teme": "(teme_posvel, cov_uvw)",
    "gst_ra_dec_to_az_el": "(gst, lla, ra, dec)", "time_ra_dec_to_az_el": "(ds50_utc, lla, ra, dec)",
    "horizon_to_teme": "(lst, lat, sensor_teme, xa_rae)",
    "teme_to_topo": "(lst, lat, sen_teme_pos, sat_teme_posvel)",
    "get_jpl_sun_and_moon_position": "(ds50utc)", "point_is_sunlit": "(ds50_tt, teme_pos)",
    "get_earth_obstruction_angles": "(sat_teme_pos, sensor_teme_pos)",
}


def test_methods_and_signatures():
    public = sorted(n for n in dir(_wendrel.AstroInterface) if not n.startswith("_"))
    assert public == sorted(list(SIGNATURES) + ["info", "XF_CONV_SGP42SGP"])
    for name, sig in SIGNATURES.items():
        assert str(inspect.signature(getattr(A, name))) == sig, name
    assert str(inspect.signature(_wendrel.AstroInterface)) == "()"
    assert _wendrel.AstroInterface.XF_CONV_SGP42SGP == 101
    assert "9.6" in A.info


def test_array_arguments():
    assert A.cartesian_to_keplerian(tuple(PV)) == A.cartesian_to_keplerian(PV)
    with pytest.raises(ValueError, match=r"expected a sequence of length 6 \(got 5\)"):
        A.cartesian_to_keplerian(PV[:5])
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 4\)"):
        A.lla_to_efg(LLA + [1.0])
    with pytest.raises(TypeError, match="argument 'posvel'"):
        A.cartesian_to_keplerian(5.0)
    with pytest.raises(TypeError, match="argument 'ds50_utc'"):
        A.teme_to_efg("now", PV)
    with pytest.raises(TypeError):
        A.teme_to_efg(T)
    with pytest.raises(TypeError, match="argument 'file_path'"):
        A.set_jpl_ephemeris_file_path(None)
    with pytest.raises(ValueError):  # a matrix row of the wrong length
        A.covariance_uvw_to_teme(PV, [[1.0] * 6] * 5 + [[1.0] * 5])


def test_argument_errors_come_before_any_native_call(nat):
    """A refused second argument leaves the last error as it was (a failing
    native call would have written it)."""
    nat.tracelogerror(b"untouched", 9)
    with pytest.raises(ValueError):
        A.teme_to_topo(0.7, 39.0, SENSOR, SENSOR)
    with pytest.raises(ValueError):
        A.efg_to_lla([0.0, 0.0])
    assert last_error(nat) == "untouched"
