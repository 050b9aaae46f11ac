"""Exported covariance functions of libcorvane: the covariance update in its
two sensitivity layouts (closed forms), lower-triangle packing, the frame
exports against numpy-built rotations, and missing arrays."""
import ctypes
import math

import numpy as np
import pytest

from cov_helpers import blk, cm, npm, spd, uvw_axes
from nativelib import darr, declare, last_error

D = ctypes.c_double
P = ctypes.POINTER(ctypes.c_double)

STATE_EXPORTS = ("CovMtxUVWToECI", "CovMtxECIToUVW", "CovMtxUVWToEqnx", "CovMtxEqnxToUVW",
                 "CovMtxUVWToPTW", "CovMtxPTWToUVW", "CovMtxEqnxToUVW9x9", "CovMtxEqnxToECI9x9",
                 "CovMtxECIToEqnx")


@pytest.fixture(scope="module")
def ex(corvane):
    c = corvane
    ns = type("ns", (), {})()
    for name in STATE_EXPORTS:
        setattr(ns, name, declare(c, name, None, P, P, P, P))
    ns.CovMtxEFGToECI = declare(c, "CovMtxEFGToECI", None, D, P, P)
    ns.CovMtxECIToEFG = declare(c, "CovMtxECIToEFG", None, D, P, P)
    ns.CovMtxUpdate = declare(c, "CovMtxUpdate", None, P, P, D, D, P)
    ns.PropCovFrState = declare(c, "PropCovFrState", None, P, P, D, D, P)
    for name in ("LTA45ToMtx9x9", "Mtx9x9ToLTA45", "LTA21ToMtx6x6", "Mtx6x6ToLTA21"):
        setattr(ns, name, declare(c, name, None, P, P))
    return ns


def close(a, b, rel=1e-13):
    np.testing.assert_allclose(a, b, rtol=0, atol=rel * max(1.0, float(np.max(np.abs(b)))))


# A LEO state, km and km/s.
POS = np.array([-4400.594, 1932.870, 4760.712])
VEL = np.array([-5.498856, -4.923654, -3.084406])


# ---- covariance update --------------------------------------------------------

SENS = np.random.default_rng(20).normal(size=(6, 9))
COV9 = spd(9, 21)


def update(ex, scale, increment, s=SENS, cov=COV9):
    """CovMtxUpdate with the sensitivity as nine groups of six values and
    PropCovFrState with it as six groups of nine."""
    a, b = darr(36), darr(36)
    ex.CovMtxUpdate(cm(cov), darr(s.T.ravel()), scale, increment, a)
    ex.PropCovFrState(darr(s.ravel()), cm(cov), scale, increment, b)
    return npm(a, 6), npm(b, 6)


E3 = np.outer(np.eye(9)[2], np.eye(9)[2])

UPDATE_CASES = [
    # scale, increment, closed form of the result
    (1.0, 0.0, lambda s, c: s @ c @ s.T),
    (0.5, 0.0, lambda s, c: s @ c @ s.T),
    (-3.0, 0.0, lambda s, c: s @ c @ s.T),
    (2.0, 0.0, lambda s, c: 4 * s @ c @ s.T),
    (2.0, 100.0, lambda s, c: s @ (4 * c + E3) @ s.T),
    (1.0, 30.0, lambda s, c: s @ (c + 0.09 * E3) @ s.T),
    (3.0, -50.0, lambda s, c: s @ (9 * c + 0.25 * E3) @ s.T),
]


@pytest.mark.parametrize("scale,increment,form", UPDATE_CASES)
def test_update_closed_forms(ex, scale, increment, form):
    want = form(SENS, COV9)
    a, b = update(ex, scale, increment)
    close(a, want)
    close(b, want)


def test_update_layouts_differ(ex):
    # The same 54 numbers read as [9][6] and as [6][9] are different matrices.
    flat = darr(SENS.ravel())
    a, b = darr(36), darr(36)
    ex.CovMtxUpdate(cm(COV9), flat, 1.0, 0.0, a)
    ex.PropCovFrState(flat, cm(COV9), 1.0, 0.0, b)
    assert np.max(np.abs(npm(a, 6) - npm(b, 6))) > 1.0


def test_update_leaves_inputs_alone(ex):
    cov, sens = cm(COV9), darr(SENS.T.ravel())
    before = (list(cov), list(sens))
    ex.CovMtxUpdate(cov, sens, 2.0, 100.0, darr(36))
    assert (list(cov), list(sens)) == before


# ---- packed lower triangles ----------------------------------------------------

@pytest.mark.parametrize("n,nl,pack,unpack", [(6, 21, "Mtx6x6ToLTA21", "LTA21ToMtx6x6"),
                                               (9, 45, "Mtx9x9ToLTA45", "LTA45ToMtx9x9")])
def test_lower_triangle_round_trip(ex, n, nl, pack, unpack):
    m = spd(n, n)
    lta = darr(nl)
    getattr(ex, pack)(cm(m), lta)
    # Row by row: a11, a21, a22, a31, ...
    assert list(lta) == [m[i, j] for i in range(n) for j in range(i + 1)]
    back = darr(n * n)
    getattr(ex, unpack)(lta, back)
    np.testing.assert_array_equal(npm(back, n), m)


# ---- frame exports -------------------------------------------------------------


def call(fn, cov, n=6):
    out = darr(n * n)
    fn(darr(POS), darr(VEL), cm(cov), out)
    return npm(out, n)


def test_uvw_eci_exports(ex):
    cov = spd(6, 30)
    r = blk(uvw_axes(POS, VEL))
    eci = call(ex.CovMtxUVWToECI, cov)
    close(eci, r @ cov @ r.T)
    close(call(ex.CovMtxECIToUVW, eci), cov, 1e-12)


def test_ptw_exports_round_trip(ex):
    cov = spd(6, 31)
    ptw = call(ex.CovMtxUVWToPTW, cov)
    t = VEL / np.linalg.norm(VEL)
    w = uvw_axes(POS, VEL)[:, 2]
    a = blk(uvw_axes(POS, VEL).T @ np.column_stack([np.cross(t, w), t, w]))
    close(ptw, a.T @ cov @ a, 1e-12)
    close(call(ex.CovMtxPTWToUVW, ptw), cov, 1e-12)


@pytest.mark.parametrize("theta", [0.0, 1.2, 4.0])
def test_efg_eci_exports(ex, theta):
    c, s = math.cos(theta), math.sin(theta)
    w = 0.0043752690880113 / 60.0
    r3 = np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])
    jac = blk(r3)
    jac[3:5, 0:2] = w * np.array([[-s, c], [-c, -s]])
    cov = spd(6, 32)
    out = darr(36)
    ex.CovMtxECIToEFG(theta, cm(cov), out)
    efg = npm(out, 6)
    close(efg, jac @ cov @ jac.T)
    back = darr(36)
    ex.CovMtxEFGToECI(theta, cm(efg), back)
    close(npm(back, 6), cov, 1e-12)


@pytest.mark.parametrize("theta", [0.0, 0.9, 3.7])
@pytest.mark.parametrize("sig_pos,sig_vel", [(10.0, 1e-3), (1.0, 1e-5), (0.01, 1e-2)])
def test_efg_to_eci_carries_earth_rate(ex, theta, sig_pos, sig_vel):
    # Isotropic EFG sigmas: the inertial velocity picks up w x r, so the two
    # equatorial velocity variances grow by (w sig_pos)^2 and the polar one
    # stays; EFG -> ECI -> EFG returns the input.
    w = 0.0043752690880113 / 60.0
    efg = np.diag([sig_pos**2] * 3 + [sig_vel**2] * 3)
    out = darr(36)
    ex.CovMtxEFGToECI(theta, cm(efg), out)
    eci = npm(out, 6)
    want = sig_vel**2 + (w * sig_pos) ** 2
    np.testing.assert_allclose(np.diag(eci)[3:], [want, want, sig_vel**2], rtol=1e-12)
    np.testing.assert_allclose(np.diag(eci)[:3], [sig_pos**2] * 3, rtol=1e-12)
    back = darr(36)
    ex.CovMtxECIToEFG(theta, cm(eci), back)
    d = np.sqrt(np.diag(efg))
    assert np.max(np.abs(npm(back, 6) - efg) / np.outer(d, d)) < 1e-12


def test_output_may_be_the_input(ex):
    cov = spd(6, 33)
    want = call(ex.CovMtxUVWToECI, cov)
    inout = cm(cov)
    ex.CovMtxUVWToECI(darr(POS), darr(VEL), inout, inout)
    np.testing.assert_array_equal(npm(inout, 6), want)


def test_nine_by_nine_carries_parameters(ex):
    d = np.r_[[1e-5] * 3, 1e-7, 1e-5, 1e-5, 1.0, 1.0, 1.0]
    cov = spd(9, 34) * np.outer(d, d)
    out = call(ex.CovMtxEqnxToUVW9x9, cov, 9)
    np.testing.assert_array_equal(out[6:, 6:], cov[6:, 6:])
    # Block 1-6 is G' C G'^T and the cross block G' X, so X^T C^-1 X is the
    # same before and after, whatever G' is.
    c6, x = cov[:6, :6], cov[:6, 6:]
    u6, y = out[:6, :6], out[:6, 6:]
    close(y.T @ np.linalg.solve(u6, y), x.T @ np.linalg.solve(c6, x), 1e-7)
    close(u6, call(ex.CovMtxEqnxToUVW, c6), 1e-13)


# ---- missing arrays ----------------------------------------------------------

@pytest.mark.parametrize("name", STATE_EXPORTS)
def test_missing_input_zeroes_output(ex, name):
    n = 9 if name.endswith("9x9") or name == "CovMtxECIToEqnx" else 6
    out = darr(n * n, fill=7.0)
    getattr(ex, name)(darr(POS), None, cm(np.eye(n)), out)
    assert list(out) == [0.0] * (n * n)
    assert last_error() == f"{name}: array argument is missing"


def test_missing_output_is_refused(ex):
    ex.CovMtxUpdate(cm(COV9), darr(54), 1.0, 0.0, None)
    assert last_error() == "CovMtxUpdate: array argument is missing"
    ex.LTA21ToMtx6x6(None, darr(36))
    assert last_error() == "LTA21ToMtx6x6: array argument is missing"


def test_uvw_export_without_orbit_plane(ex):
    out = darr(36, fill=7.0)
    ex.CovMtxUVWToECI(darr(POS), darr(2 * POS), cm(np.eye(6)), out)
    assert list(out) == [0.0] * 36
    assert last_error() == "covuvw2xyz: Position and velocity define no orbit plane"
