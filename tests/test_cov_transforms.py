"""Covariance frame transforms of libcorvane and the Jacobian of a state by
its equinoctial elements.

Truth: central finite differences of the element-to-state conversion for
the Jacobian, rotation matrices built independently with numpy, the state
rotations of the frame exports (ECIToEFG, EFGToECR, RotJ2KToDate), and
round trips. Internal procedures are reached through their C++ symbols.
"""
import ctypes
import math

import numpy as np
import pytest

from cov_helpers import blk, cm, npm, ptw_axes, spd, uvw_axes
from nativelib import darr, declare, last_error

D = ctypes.c_double
I = ctypes.c_int
B = ctypes.c_bool
P = ctypes.POINTER(ctypes.c_double)

M6 = "St5arrayIdLm36EE"
M9 = "St5arrayIdLm81EE"
STATE6 = f"_ZN7corvane{{}}ER{M6}RKS0_IdLm3EES5_RKS1_"  # (out, pos, vel, cov)


class OptDouble(ctypes.Structure):
    """std::optional<double> passed by value."""

    _fields_ = [("value", ctypes.c_double), ("engaged", ctypes.c_bool)]


@pytest.fixture(scope="module")
def cv(corvane, ulmeth):
    c = corvane
    ns = type("ns", (), {})()
    for name in ("covuvw2xyz", "covxyz2uvw", "covptw2xyz", "covxyz2ptw", "covuvw2eqnx",
                 "coveqnx2uvw"):
        setattr(ns, name, declare(c, STATE6.format(f"{len(name)}{name}"), None, P, P, P, P))
    ns.ptwuvw = declare(c, "_ZN7corvane16ptwuvwconversionERSt5arrayIdLm36EERKS0_IdLm3EES5_RKS1_i",
                        None, P, P, P, P, I)
    ns.uvwrot = declare(c, "_ZN7corvane13uvw2xyzrotmtxERSt5arrayIdLm9EERKS0_IdLm3EES5_", None, P, P, P)
    ns.ptwrot = declare(c, "_ZN7corvane13ptw2xyzrotmtxERSt5arrayIdLm9EERKS0_IdLm3EES5_", None, P, P, P)
    ns.rot6 = declare(c, "_ZN7corvane12get6x6rotmtxERSt5arrayIdLm36EERKS0_IdLm9EE", None, P, P)
    ns.ecirot = declare(c, "_ZN7corvane13eci2efgrotmtxERSt5arrayIdLm36EEd", None, P, D)
    ns.sezrot = declare(c, "_ZN7corvane13efg2sezrotmtxERSt5arrayIdLm36EEd", None, P, D)
    ns.rotatecov = declare(c, "_ZN7corvane9rotatecovERSt5arrayIdLm36EERKS1_S4_", None, P, P, P)
    ns.rotatecov9 = declare(c, "_ZN7corvane12rotatecov9x9ERSt5arrayIdLm81EERKS1_RKS0_IdLm36EE",
                            None, P, P, P)
    ns.eci2efg = declare(c, "_ZN7corvane10coveci2efgERSt5arrayIdLm36EERKS1_d", None, P, P, D)
    ns.efg2eci = declare(c, "_ZN7corvane10covefg2eciERSt5arrayIdLm36EERKS1_d", None, P, P, D)
    ns.efg2ecr = declare(c, "_ZN7corvane10covefg2ecrERSt5arrayIdLm36EEddRKS1_", None, P, D, D, P)
    ns.ecr2efg = declare(c, "_ZN7corvane10covecr2efgERSt5arrayIdLm36EEddRKS1_", None, P, D, D, P)
    ns.j2k2date = declare(c, "_ZN7corvane11covj2k2dateERSt5arrayIdLm81EEiidRKS1_", None, P, I, I, D, P)
    ns.date2j2k = declare(c, "_ZN7corvane11covdate2j2kERSt5arrayIdLm81EEiidRKS1_", None, P, I, I, D, P)
    ns.g1mat = declare(c, "_ZN7corvane5G1MatERSt5arrayIdLm36EERKS0_IdLm3EES5_St8optionalIdE",
                       B, P, P, P, OptDouble)
    ns.g1matvcm = declare(c, "_ZN7corvane8g1matvcmERSt5arrayIdLm36EERKS0_IdLm3EES5_", B, P, P, P)
    # Flat exports used as outside truth.
    ns.kep2pv = declare(c, "KepToPosVel", None, P, P, P)
    ns.pv2eqnx = declare(c, "PosVelToEqnx", None, P, P, P)
    ns.eqnx2pv = declare(c, "EqnxToPosVel", None, P, P, P)
    ns.ECIToEFG = declare(c, "ECIToEFG", None, D, P, P, P, P)
    ns.EFGToECR = declare(c, "EFGToECR", None, D, D, P, P, P, P)
    ns.RotJ2KToDate = declare(c, "RotJ2KToDate", None, I, I, D, P, P, P, P)
    for name in ("CovMtxUVWToEqnx", "CovMtxEqnxToUVW", "CovMtxEqnxToUVW9x9", "CovMtxEqnxToECI9x9",
                 "CovMtxECIToEqnx"):
        setattr(ns, name, declare(c, name, None, P, P, P, P))
    geo = ctypes.POINTER(ctypes.c_double * 13).in_dll(ulmeth, "genvgeo")
    ns.mu = lambda: geo.contents[12]
    return ns


# ---- helpers ----------------------------------------------------------------


def state_cov(n, seed):
    """A covariance with state-like scales: km^2, km^2/s, km^2/s^2."""
    d = np.ones(n)
    d[3:6] = 1e-3
    return spd(n, seed) * np.outer(d, d)


def call_state(fn, pos, vel, cov):
    n = cov.shape[0]
    out = darr(n * n)
    fn(darr(pos), darr(vel), cm(cov), out)
    return npm(out, n)


def call_internal(fn, pos, vel, cov, *extra):
    out = darr(36)
    fn(out, darr(pos), darr(vel), cm(cov), *extra)
    return npm(out, 6)


def state_of(cv, kep):
    p, v = darr(3), darr(3)
    cv.kep2pv(darr(kep), p, v)
    return np.array(list(p)), np.array(list(v))


def close(a, b, rel=1e-12):
    scale = max(1.0, float(np.max(np.abs(b))))
    np.testing.assert_allclose(a, b, rtol=0, atol=rel * scale)


def eqnx_cov(n, seed):
    """An equinoctial covariance of a well-determined orbit (af, ag, L, chi,
    psi ~ 1e-5, n relative ~ 1e-7), parameters 7-9 of order 1."""
    d = np.ones(n)
    d[:6] = [1e-5, 1e-5, 1e-5, 1e-7, 1e-5, 1e-5]
    return spd(n, seed) * np.outer(d, d)


def close_cov(a, b, rel):
    """Covariances equal to rel, entry (i, j) measured against
    sqrt(b_ii b_jj), so that small velocity entries count as much."""
    d = np.sqrt(np.diag(b))
    assert np.max(np.abs(a - b) / np.outer(d, d)) < rel


def circular_state(mu, r=7000.0, ang=2.5):
    u = np.array([math.cos(ang), math.sin(ang), 0.3])
    u /= np.linalg.norm(u)
    t = np.cross([0.1, -0.2, 1.0], u)
    t /= np.linalg.norm(t)
    return r * u, math.sqrt(mu / r) * t


# Keplerian sets: a km, e, i, M, node, omega (deg).
ORBITS = {
    "leo": [7000.0, 0.01, 51.6, 30.0, 40.0, 50.0],
    "molniya": [26560.0, 0.7, 63.4, 200.0, 100.0, 270.0],
    "geo-near-circular": [42164.0, 1e-4, 5.0, 10.0, 20.0, 30.0],
    "retrograde": [8000.0, 0.2, 120.0, 300.0, 10.0, 80.0],
    "near-parabolic": [30000.0, 0.95, 28.5, 5.0, 200.0, 10.0],
}


def orbit_state(cv, name):
    if name == "circular":
        return circular_state(cv.mu())
    return state_of(cv, ORBITS[name])


ALL_ORBITS = list(ORBITS) + ["circular"]


# ---- the Jacobian by the equinoctial elements -------------------------------

def fd_jacobian(cv, pos, vel, axes):
    """d(state)/d(af, ag, L, n, chi, psi), n relative, by central differences
    of EqnxToPosVel, components on the columns of `axes`."""
    e0 = darr(6)
    cv.pv2eqnx(darr(pos), darr(vel), e0)
    eq = np.array(list(e0))

    def state(q):
        p, v = darr(3), darr(3)
        cv.eqnx2pv(darr(q), p, v)
        return np.r_[list(p), list(v)]

    h = 1e-6
    jac = np.zeros((6, 6))
    # (af, ag, L, n, chi, psi) in the metric order af, ag, chi, psi, L deg, n rev/day.
    for col, idx in enumerate([0, 1, 4, 5, 2, 3]):
        step = {4: math.degrees(h), 5: h * eq[5]}.get(idx, h)
        qp, qm = eq.copy(), eq.copy()
        qp[idx] += step
        qm[idx] -= step
        ds = (state(qp) - state(qm)) / (2 * h)
        jac[:3, col] = axes.T @ ds[:3]
        jac[3:, col] = axes.T @ ds[3:]
    return jac


def columns_through_cross_block(cv, fn, pos, vel):
    """Columns of the 6x6 transform of a 9x9 export, read from the cross
    block: cov with (k, 7) = (7, k) = 1 maps to column k in rows 1-6 of
    column 7."""
    jac = np.zeros((6, 6))
    for k in range(6):
        c = np.zeros((9, 9))
        c[k, 6] = c[6, k] = 1.0
        jac[:, k] = call_state(fn, pos, vel, c)[:6, 6]
    return jac


@pytest.mark.parametrize("orbit", ALL_ORBITS)
def test_jacobian_matches_finite_differences(cv, orbit):
    pos, vel = orbit_state(cv, orbit)
    fd = fd_jacobian(cv, pos, vel, uvw_axes(pos, vel))
    g = darr(36)
    assert cv.g1matvcm(g, darr(pos), darr(vel))
    g = npm(g, 6)
    scale = np.abs(fd).max(axis=0)
    assert np.max(np.abs(g - fd) / scale) < 1e-7
    # The 9x9 exports apply the same Jacobian, in UVW and rotated to ECI.
    close(columns_through_cross_block(cv, cv.CovMtxEqnxToUVW9x9, pos, vel), g)
    fd_eci = fd_jacobian(cv, pos, vel, np.eye(3))
    j_eci = columns_through_cross_block(cv, cv.CovMtxEqnxToECI9x9, pos, vel)
    assert np.max(np.abs(j_eci - fd_eci) / scale) < 1e-7


def test_g1mat_column_order(cv):
    pos, vel = orbit_state(cv, "leo")
    g, gv = darr(36), darr(36)
    assert cv.g1mat(g, darr(pos), darr(vel), OptDouble(0.0, False))
    cv.g1matvcm(gv, darr(pos), darr(vel))
    # (L, n, chi, psi, af, ag) -> (af, ag, L, n, chi, psi).
    np.testing.assert_array_equal(npm(g, 6)[:, [4, 5, 0, 1, 2, 3]], npm(gv, 6))


def test_g1mat_uses_given_mu(cv):
    pos, vel = orbit_state(cv, "leo")
    g = darr(36, fill=1.0)
    # The same state is hyperbolic for a tenth of the Earth's mu.
    assert not cv.g1mat(g, darr(pos), darr(vel), OptDouble(cv.mu() / 10, True))
    assert list(g) == [0.0] * 36
    assert last_error() == "G1Mat: Hyperbolic"


def hyperbolic(cv):
    pos = np.array([7000.0, 0.0, 0.0])
    return pos, np.array([0.0, 1.1, 1.01]) * math.sqrt(2 * cv.mu() / 7000.0)


def parabolic(cv):
    # 2 mu / r = 4 exactly, so alpha = 2 mu / r - v^2 = 0 exactly.
    mu = cv.mu()
    return np.array([0.0, mu / 2, 0.0]), np.array([-2.0, 0.0, 0.0])


BAD_STATES = {
    "hyperbolic": (hyperbolic, "G1Mat: Hyperbolic"),
    "parabolic": (parabolic, "G1Mat: Hyperbolic"),
    "zero-position": (lambda cv: (np.zeros(3), np.array([0.0, 7.5, 0.0])), "G1Mat: Degenerate"),
    "zero-velocity": (lambda cv: (np.array([7000.0, 0, 0]), np.zeros(3)), "G1Mat: Degenerate"),
    "rectilinear": (lambda cv: (np.array([7000.0, 0, 0]), np.array([3.0, 0, 0])), "G1Mat: Degenerate"),
}


@pytest.mark.parametrize("case", list(BAD_STATES))
def test_unbound_state_gives_zeros_and_message(cv, case):
    make, message = BAD_STATES[case]
    pos, vel = make(cv)
    cov6 = spd(6, 1)
    for fn in (cv.CovMtxEqnxToUVW, cv.CovMtxUVWToEqnx):
        out = call_state(fn, pos, vel, cov6)
        assert np.all(out == 0.0), fn.__name__
        assert last_error().startswith(message)
    cov9 = spd(9, 2)
    for fn in (cv.CovMtxEqnxToUVW9x9, cv.CovMtxEqnxToECI9x9, cv.CovMtxECIToEqnx):
        out = call_state(fn, pos, vel, cov9)
        assert np.all(out[:6, :] == 0.0) and np.all(out[:, :6] == 0.0), fn.__name__
        np.testing.assert_array_equal(out[6:, 6:], cov9[6:, 6:])
        assert last_error().startswith(message)


@pytest.mark.parametrize("orbit", ALL_ORBITS)
def test_equinoctial_round_trips(cv, orbit):
    # The Jacobian's condition number reaches 3e5 (e = 0.95), which bounds
    # the accuracy of a trip through its inverse.
    pos, vel = orbit_state(cv, orbit)
    cov6 = state_cov(6, 3)
    eq = call_state(cv.CovMtxUVWToEqnx, pos, vel, cov6)
    close_cov(call_state(cv.CovMtxEqnxToUVW, pos, vel, eq), cov6, 1e-7)
    # The internal procedures are the exports' transforms.
    close(call_internal(cv.covuvw2eqnx, pos, vel, cov6), eq, 0)
    cov9 = eqnx_cov(9, 4)
    eci = call_state(cv.CovMtxEqnxToECI9x9, pos, vel, cov9)
    close_cov(call_state(cv.CovMtxECIToEqnx, pos, vel, eci), cov9, 1e-7)
    np.testing.assert_array_equal(eci[6:, 6:], cov9[6:, 6:])


def test_eqnx_to_eci_is_uvw_rotation_of_eqnx_to_uvw(cv):
    pos, vel = orbit_state(cv, "molniya")
    cov9 = spd(9, 5)
    uvw9 = call_state(cv.CovMtxEqnxToUVW9x9, pos, vel, cov9)
    eci9 = call_state(cv.CovMtxEqnxToECI9x9, pos, vel, cov9)
    r = blk(uvw_axes(pos, vel))
    close(eci9[:6, :6], r @ uvw9[:6, :6] @ r.T, 1e-11)
    close(eci9[:6, 6:], r @ uvw9[:6, 6:], 1e-11)
    # The 6x6 export agrees with the 9x9 one on the 6x6 block.
    close(call_state(cv.CovMtxEqnxToUVW, pos, vel, cov9[:6, :6]), uvw9[:6, :6], 1e-13)


# ---- rotations and frame pairs ----------------------------------------------

@pytest.mark.parametrize("orbit", ["leo", "molniya", "retrograde"])
def test_local_frame_rotations(cv, orbit):
    pos, vel = orbit_state(cv, orbit)
    for fn, axes in ((cv.uvwrot, uvw_axes), (cv.ptwrot, ptw_axes)):
        m = darr(9)
        fn(m, darr(pos), darr(vel))
        r = npm(m, 3)
        close(r, axes(pos, vel), 1e-15)
        close(r.T @ r, np.eye(3), 1e-15)
        assert np.linalg.det(r) == pytest.approx(1.0, abs=1e-14)
        r6 = darr(36)
        cv.rot6(r6, m)
        np.testing.assert_array_equal(npm(r6, 6), blk(r))


@pytest.mark.parametrize("orbit", ["leo", "molniya", "retrograde"])
@pytest.mark.parametrize("pair,axes", [(("covuvw2xyz", "covxyz2uvw"), uvw_axes),
                                       (("covptw2xyz", "covxyz2ptw"), ptw_axes)])
def test_local_frame_covariances(cv, orbit, pair, axes):
    pos, vel = orbit_state(cv, orbit)
    fwd, back = (getattr(cv, n) for n in pair)
    cov = spd(6, 6)
    r = blk(axes(pos, vel))
    out = call_internal(fwd, pos, vel, cov)
    close(out, r @ cov @ r.T, 1e-14)
    assert np.trace(out[:3, :3]) == pytest.approx(np.trace(cov[:3, :3]), rel=1e-14)
    close(call_internal(back, pos, vel, out), cov, 1e-13)


def test_eci2efg_rotation_at_theta_zero(cv):
    m = darr(36)
    cv.ecirot(m, 0.0)
    r = npm(m, 6)
    w = 0.0043752690880113 / 60.0
    want = np.eye(6)
    want[3, 1], want[4, 0] = w, -w
    np.testing.assert_array_equal(r, want)


@pytest.mark.parametrize("theta", [0.0, 0.7, 2.9, -1.3, 5.5])
def test_eci_efg_pair_matches_state_rotation(cv, theta):
    # The state rotation is linear: its columns are the images of unit states.
    jac = np.zeros((6, 6))
    for k in range(6):
        e = np.eye(6)[k]
        p, v = darr(3), darr(3)
        cv.ECIToEFG(theta, darr(e[:3]), darr(e[3:]), p, v)
        jac[:, k] = list(p) + list(v)
    cov = spd(6, 7)
    out = darr(36)
    cv.eci2efg(out, cm(cov), theta)
    efg = npm(out, 6)
    close(efg, jac @ cov @ jac.T, 1e-14)
    back = darr(36)
    cv.efg2eci(back, cm(efg), theta)
    # EFG to ECI applies the inverse Jacobian: the round trip returns the input.
    inv = np.linalg.inv(jac)
    close(npm(back, 6), inv @ efg @ inv.T, 1e-14)
    close(npm(back, 6), cov, 1e-13)


@pytest.mark.parametrize("xp,yp", [(0.0, 0.0), (0.12, 0.35), (-0.3, 0.05)])
def test_polar_motion_pair_matches_state_rotation(cv, xp, yp):
    jac = np.zeros((6, 6))
    for k in range(6):
        e = np.eye(6)[k]
        p, v = darr(3), darr(3)
        cv.EFGToECR(xp, yp, darr(e[:3]), darr(e[3:]), p, v)
        jac[:, k] = list(p) + list(v)
    cov = spd(6, 8)
    out = darr(36)
    cv.efg2ecr(out, xp, yp, cm(cov))
    ecr = npm(out, 6)
    close(ecr, jac @ cov @ jac.T, 1e-14)
    back = darr(36)
    cv.ecr2efg(back, xp, yp, cm(ecr))
    close(npm(back, 6), cov, 1e-13)


@pytest.mark.parametrize("ds50", [0.0, 18263.5, 27000.25, 36525.0])
def test_j2000_date_pair(cv, ds50):
    mode, nterms = 1, 106
    pn = np.zeros((3, 3))
    for k in range(3):
        p, v = darr(3), darr(3)
        cv.RotJ2KToDate(mode, nterms, ds50, darr(np.eye(3)[k]), darr(np.eye(3)[k]), p, v)
        pn[:, k] = list(p)
    b = np.eye(9)
    b[:6, :6] = blk(pn)
    cov = spd(9, 9)
    out = darr(81)
    cv.j2k2date(out, mode, nterms, ds50, cm(cov))
    date = npm(out, 9)
    close(date, b @ cov @ b.T, 1e-14)
    # 7-9 block copied, cross blocks rotated on one side only.
    np.testing.assert_array_equal(date[6:, 6:], cov[6:, 6:])
    close(date[:6, 6:], blk(pn) @ cov[:6, 6:], 1e-14)
    back = darr(81)
    cv.date2j2k(back, mode, nterms, ds50, out)
    close(npm(back, 9), cov, 1e-13)


def test_rotatecov_forms(cv):
    rot, cov6, cov9 = spd(6, 10), spd(6, 11), spd(9, 12)
    out = darr(36)
    cv.rotatecov(out, cm(cov6), cm(rot))
    close(npm(out, 6), rot @ cov6 @ rot.T, 1e-14)
    out9 = darr(81)
    cv.rotatecov9(out9, cm(cov9), cm(rot))
    b = np.eye(9)
    b[:6, :6] = rot
    close(npm(out9, 9), b @ cov9 @ b.T, 1e-14)


@pytest.mark.parametrize("phi", [0.0, 0.4, math.pi / 2, 2.0, -1.0])
def test_efg2sez_rotation(cv, phi):
    m = darr(36)
    cv.sezrot(m, phi)
    c, s = math.cos(phi - math.pi / 2), math.sin(phi - math.pi / 2)
    r3 = np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    np.testing.assert_array_equal(npm(m, 6), blk(r3))


# ---- UVW and PTW of one state ------------------------------------------------

@pytest.mark.parametrize("orbit", ["leo", "molniya", "retrograde", "near-parabolic"])
def test_ptw_uvw_conversion(cv, orbit):
    pos, vel = orbit_state(cv, orbit)
    cov = spd(6, 13)
    ptw = call_internal(cv.ptwuvw, pos, vel, cov, 0)
    # Through the inertial frame with independently built axes.
    ru, rp = blk(uvw_axes(pos, vel)), blk(ptw_axes(pos, vel))
    close(ptw, rp.T @ ru @ cov @ ru.T @ rp, 1e-13)
    for mode in (1, -7):
        close(call_internal(cv.ptwuvw, pos, vel, ptw, mode), cov, 1e-13)


def test_ptw_equals_uvw_on_circular_orbit(cv):
    pos, vel = circular_state(cv.mu())
    cov = spd(6, 14)
    close(call_internal(cv.ptwuvw, pos, vel, cov, 0), cov, 1e-15)


@pytest.mark.parametrize("pos,vel", [([0, 0, 0], [1, 2, 3]), ([7000, 0, 0], [0, 0, 0])])
def test_ptw_uvw_zero_state_gives_zeros(cv, pos, vel):
    out = call_internal(cv.ptwuvw, np.array(pos, float), np.array(vel, float), spd(6, 15), 0)
    assert np.all(out == 0.0)


@pytest.mark.parametrize("name", ["covuvw2xyz", "covxyz2uvw", "covptw2xyz", "covxyz2ptw"])
@pytest.mark.parametrize("pos,vel", [([0, 0, 0], [1, 2, 3]), ([7000, 0, 0], [0, 0, 0]),
                                     ([7000, 0, 0], [-2, 0, 0])])
def test_local_frame_without_orbit_plane(cv, name, pos, vel):
    out = call_internal(getattr(cv, name), np.array(pos, float), np.array(vel, float), spd(6, 16))
    assert np.all(out == 0.0)
    assert last_error() == f"{name}: Position and velocity define no orbit plane"
