"""Precession, nutation and the J2000 / of-date rotations of libcorvane,
checked against ERFA (pyerfa) and closed identities.

The internal procedures are reached through their C++ symbols (the library
exports them for the propagator); the flat exports through their C names.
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
J2000_DS50 = 18263.5
AS2R = 4.84813681109536e-6
TIMES = np.linspace(0.0, 36525.0, 23)  # 1950 .. 2050


def cent(ds50):
    return (ds50 - J2000_DS50) / 36525.0


def mat(arr):
    """3x3 numpy matrix of a column-major array of nine doubles."""
    return np.array(list(arr)).reshape(3, 3, order="F")


@pytest.fixture(scope="module")
def fr(corvane):
    c = corvane
    ns = native.Namespace()
    # C++ internals, which no C header declares: their prototypes are local.
    ns.fundargs = declare(c, "_ZN7corvane8fundargsEdRdS0_S0_S0_S0_", None, D, P, P, P, P, P)
    ns.prec = declare(c, "_ZN7corvane4precERSt5arrayIdLm9EEd", None, P, D)
    ns.precfull = declare(c, "_ZN7corvane8precfullERSt5arrayIdLm9EEdd", None, P, D, D)
    ns.nutate = declare(c, "_ZN7corvane6nutateERSt5arrayIdLm9EEiid", None, P, I, I, D)
    ns.nutangles = declare(c, "_ZN7corvane14nutationanglesEidRdS0_", None, I, D, P, P)
    ns.getpn = declare(c, "_ZN7corvane11getpnmatrixERSt5arrayIdLm9EEiid", None, P, I, I, D)
    ns.computepn = declare(c, "_ZN7corvane15computepnmatrixERSt5arrayIdLm9EEidd", None, P, I, D, D)
    ns.renorm = declare(c, "_ZN7corvane6renormERSt5arrayIdLm3EERKS1_S4_", None, P, P, P)
    rot = (I, I, D, P, P, P, P)
    ns.date2j2k = native.corvane.RotDateToJ2K
    ns.j2k2date = native.corvane.RotJ2KToDate
    ns.teme = native.corvane.TemeEpochToDate
    radec = (I, I, D, D, D, P, P)
    ns.d2e = native.corvane.RotRADec_DateToEqnx
    ns.e2d = native.corvane.RotRADec_EqnxToDate
    ns.radecl = native.corvane.RotRADecl
    return ns


def matrix_of(fn, *args):
    m = darr(9)
    fn(m, *args)
    return mat(m)


def angles(fr, nterms, t):
    dpsi, deps = D(), D()
    fr.nutangles(nterms, t, ctypes.byref(dpsi), ctypes.byref(deps))
    return dpsi.value, deps.value


def rotation_matrix(fn, mode, nterms, ds50):
    """Matrix of an export rotating (pos, vel), column by column."""
    cols = []
    for k in range(3):
        e = [0.0, 0.0, 0.0]
        e[k] = 1.0
        p, v = darr(3), darr(3)
        fn(mode, nterms, ds50, darr(e), darr(3), p, v)
        cols.append(list(p))
    return np.array(cols).T


def erfa_teme_of_date(jd):
    """ERFA's J2000 -> true equator, mean equinox of date (IAU 1976/1980)."""
    dpsi, deps = erfa.nut80(jd, 0.0)
    epsa = erfa.obl80(jd, 0.0)
    return erfa.rz(dpsi * math.cos(epsa), erfa.numat(epsa, dpsi, deps)) @ erfa.pmat76(jd, 0.0)


# ---- precession -------------------------------------------------------------


@pytest.mark.parametrize("ds50", TIMES)
def test_prec_equals_pmat76(fr, ds50):
    m = matrix_of(fr.prec, cent(ds50))
    assert np.abs(m - erfa.pmat76(ds50 + DS50_TO_JD, 0.0)).max() < 1e-15


@pytest.mark.parametrize("ds50a, ds50b", [(0.0, 36525.0), (5000.0, 20000.5), (30000.0, 12000.0)])
def test_precfull_equals_prec76(fr, ds50a, ds50b):
    t0, t = cent(ds50a), (ds50b - ds50a) / 36525.0
    m = matrix_of(fr.precfull, t0, t)
    zeta, z, theta = erfa.prec76(ds50a + DS50_TO_JD, 0.0, ds50b + DS50_TO_JD, 0.0)
    ref = erfa.rz(-z, erfa.ry(theta, erfa.rz(-zeta, np.eye(3))))
    assert np.abs(m - ref).max() < 1e-15


def test_precfull_from_j2000_is_prec(fr):
    t = cent(30000.0)
    assert np.abs(matrix_of(fr.precfull, 0.0, t) - matrix_of(fr.prec, t)).max() < 1e-15


# ---- nutation ---------------------------------------------------------------


@pytest.mark.parametrize("ds50", TIMES)
def test_fundargs_order_and_values(fr, ds50):
    t = cent(ds50)
    out = [D() for _ in range(5)]
    fr.fundargs(t, *[ctypes.byref(x) for x in out])
    d, f, l, lp, node = (x.value for x in out)
    # Close to the IERS 2003 Delaunay arguments (four coefficients here
    # differ: l' by a few mas, the node by up to 0.14 arcsec over 1950-2050),
    # given as D, F, l, l', node.
    tol = 2e-8 + 2e-6 * abs(t)
    for mine, ref in [(d, erfa.fad03(t)), (f, erfa.faf03(t)), (l, erfa.fal03(t)),
                      (lp, erfa.falp03(t)), (node, erfa.faom03(t))]:
        assert abs(math.remainder(mine - ref, 2 * math.pi)) < tol


@pytest.mark.parametrize("ds50", TIMES)
def test_106_terms_against_nut80(fr, ds50):
    dpsi, deps = angles(fr, 106, cent(ds50))
    rpsi, reps = erfa.nut80(ds50 + DS50_TO_JD, 0.0)
    assert abs(dpsi - rpsi) < 5e-10
    assert abs(deps - reps) < 5e-10


@pytest.mark.parametrize("ds50", [0.0, 18263.5, 27000.25])
def test_four_largest_terms_come_first(fr, ds50):
    """Counts 1 to 4 (and 0) use exactly the four largest rows: node,
    2F-2D+2node, 2F+2node and 2node (IAU 1980 coefficients)."""
    t = cent(ds50)
    out = [D() for _ in range(5)]
    fr.fundargs(t, *[ctypes.byref(x) for x in out])
    d, f, l, lp, om = (x.value for x in out)
    rows = [(om, -171996.0, -174.2, 92025.0, 8.9),
            (2 * f - 2 * d + 2 * om, -13187.0, -1.6, 5736.0, -3.1),
            (2 * f + 2 * om, -2274.0, -0.2, 977.0, -0.5),
            (2 * om, 2062.0, 0.2, -895.0, 0.5)]
    k = AS2R * 1e-4
    rpsi = sum((a + at * t) * math.sin(x) for x, a, at, _, _ in rows) * k
    reps = sum((b + bt * t) * math.cos(x) for x, _, _, b, bt in rows) * k
    for n in (0, 1, 2, 3, 4):
        dpsi, deps = angles(fr, n, t)
        assert dpsi == pytest.approx(rpsi, abs=1e-15)
        assert deps == pytest.approx(reps, abs=1e-15)
    # the fifth row is l' (1426), the sixth l (712)
    d5 = angles(fr, 5, t)[0] - angles(fr, 4, t)[0]
    d6 = angles(fr, 6, t)[0] - angles(fr, 5, t)[0]
    assert d5 == pytest.approx((1426.0 - 3.4 * t) * math.sin(lp) * k, abs=1e-16)
    assert d6 == pytest.approx((712.0 + 0.1 * t) * math.sin(l) * k, abs=1e-16)


def test_more_terms_converge_on_the_full_series(fr):
    t = cent(26000.0)
    full = angles(fr, 106, t)
    errs = [abs(angles(fr, n, t)[0] - full[0]) for n in (4, 20, 60)]
    assert errs[0] > errs[2]
    assert errs[2] < 1e-8


@pytest.mark.parametrize("count", [107, 200, 10**6, 2**31 - 1])
def test_count_above_table_uses_whole_table(fr, count):
    """A count above 106 never reads past the table: it is the whole table."""
    t = cent(25000.0)
    assert angles(fr, count, t) == angles(fr, 106, t)
    m = rotation_matrix(fr.j2k2date, 1, count, 25000.0)
    assert np.array_equal(m, rotation_matrix(fr.j2k2date, 1, 106, 25000.0))


@pytest.mark.parametrize("ds50", TIMES[::4])
def test_nutation_matrix_form(fr, ds50):
    """The matrix is R_y(dpsi sin eps) R_x(deps): no rotation about the pole."""
    t = cent(ds50)
    dpsi, deps = angles(fr, 106, t)
    n = matrix_of(fr.nutate, 1, 106, t)
    eps = (84381.448 - 46.815 * t - 0.00059 * t * t + 0.001813 * t**3) * AS2R + deps
    phi = dpsi * math.sin(eps)
    ry = np.array([[math.cos(phi), 0, -math.sin(phi)], [0, 1, 0], [math.sin(phi), 0, math.cos(phi)]])
    rx = np.array([[1, 0, 0], [0, math.cos(deps), -math.sin(deps)], [0, math.sin(deps), math.cos(deps)]])
    assert np.abs(n - ry @ rx).max() < 1e-16
    assert n[1, 0] == 0.0


@pytest.mark.parametrize("ds50", TIMES[::3])
def test_closed_four_term_series(fr, ds50):
    """Count 0 with mode 0: the closed series, within about 1" of ERFA;
    count 0 with mode 1: four table rows."""
    t = cent(ds50)
    jd = ds50 + DS50_TO_JD
    ref = erfa_teme_of_date(jd) @ erfa.pmat76(jd, 0.0).T
    closed = matrix_of(fr.nutate, 0, 0, t)
    assert np.abs(closed - ref).max() < 1.5 * AS2R
    assert not np.array_equal(closed, matrix_of(fr.nutate, 1, 0, t))
    assert np.array_equal(matrix_of(fr.nutate, 1, 0, t), matrix_of(fr.nutate, 1, 4, t))


# ---- the J2000 / date matrix --------------------------------------------------


@pytest.mark.parametrize("ds50", TIMES)
def test_j2000_to_date_mode1_against_erfa(fr, ds50):
    m = rotation_matrix(fr.j2k2date, 1, 106, ds50)
    assert np.abs(m - erfa_teme_of_date(ds50 + DS50_TO_JD)).max() < 4e-9
    assert np.abs(m - matrix_of(fr.getpn, 1, 106, cent(ds50))).max() < 1e-16


def test_getpnmatrix_modes(fr):
    t = cent(23000.0)
    p = matrix_of(fr.prec, t)
    n = matrix_of(fr.nutate, 1, 106, t)
    assert np.array_equal(matrix_of(fr.getpn, 2, 106, t), p)
    assert np.array_equal(matrix_of(fr.getpn, 2, 4, t), p)  # count ignored
    assert np.array_equal(matrix_of(fr.getpn, 3, 106, t), n)
    assert np.abs(matrix_of(fr.getpn, 1, 106, t) - n @ p).max() < 3e-16


def test_computepnmatrix_either_order(fr):
    a, b = 10000.0, 26000.0
    m1 = matrix_of(fr.computepn, 106, a, b)
    m2 = matrix_of(fr.computepn, 106, b, a)
    assert np.array_equal(m1, m2)
    ref = matrix_of(fr.nutate, 1, 106, cent(b)) @ matrix_of(fr.precfull, cent(a), (b - a) / 36525)
    assert np.abs(m1 - ref).max() < 1e-16


STATE = ([-1520.2, 6720.9, 812.35], [-4.51, -1.23, 5.98])


@pytest.mark.parametrize("mode", [0, 1, 2, 3])
@pytest.mark.parametrize("nterms", [4, 106])
def test_date_j2000_round_trip(fr, mode, nterms):
    ds50 = 27123.75
    p, v = darr(3), darr(3)
    fr.date2j2k(mode, nterms, ds50, darr(STATE[0]), darr(STATE[1]), p, v)
    p2, v2 = darr(3), darr(3)
    fr.j2k2date(mode, nterms, ds50, p, v, p2, v2)
    assert np.allclose(list(p2), STATE[0], rtol=0, atol=1e-9)
    assert np.allclose(list(v2), STATE[1], rtol=0, atol=1e-12)
    if mode == 0:
        assert np.linalg.norm(list(p)) == pytest.approx(np.linalg.norm(STATE[0]), rel=4e-16, abs=0)
        assert np.linalg.norm(list(v)) == pytest.approx(np.linalg.norm(STATE[1]), rel=4e-16, abs=0)


@pytest.mark.parametrize("fn", ["date2j2k", "j2k2date"])
def test_mode0_zero_velocity_stays_zero(fr, fn):
    """A position-only state (zero velocity) keeps a zero velocity."""
    p, v = darr(3), darr(3, fill=7.0)
    getattr(fr, fn)(0, 106, 25000.0, darr(STATE[0]), darr(3), p, v)
    assert list(v) == [0.0, 0.0, 0.0]
    assert all(math.isfinite(x) for x in p)
    assert np.linalg.norm(list(p)) == pytest.approx(np.linalg.norm(STATE[0]), rel=1e-15)


def test_renorm(fr):
    out = darr(3)
    fr.renorm(out, darr([3.0, 0.0, 4.0]), darr([0.0, 10.0, 0.0]))
    assert list(out) == pytest.approx([6.0, 0.0, 8.0], abs=1e-15)
    for v, ref in [([0.0] * 3, [1.0, 2.0, 2.0]), ([1.0, 2.0, 2.0], [0.0] * 3)]:
        out = darr(3, fill=9.0)
        fr.renorm(out, darr(v), darr(ref))
        assert list(out) == [0.0, 0.0, 0.0]


def test_teme_epoch_to_date(fr):
    a, b = 21000.0, 26000.5
    p, v = darr(3), darr(3)
    fr.teme(106, a, b, darr(STATE[0]), darr(STATE[1]), p, v)
    ref = erfa_teme_of_date(b + DS50_TO_JD) @ erfa_teme_of_date(a + DS50_TO_JD).T
    assert np.abs(np.array(list(p)) - ref @ STATE[0]).max() < 1e-7 * 7000
    assert np.abs(np.array(list(v)) - ref @ STATE[1]).max() < 1e-7 * 8
    back_p, back_v = darr(3), darr(3)
    fr.teme(106, b, a, p, v, back_p, back_v)
    assert np.allclose(list(back_p), STATE[0], atol=1e-9)
    assert np.allclose(list(back_v), STATE[1], atol=1e-12)


# ---- right ascension and declination -----------------------------------------


def radec_of(v):
    v = np.asarray(v, dtype=float)
    return math.degrees(math.atan2(v[1], v[0])) % 360.0, math.degrees(math.asin(v[2] / np.linalg.norm(v)))


def unit(ra, dec):
    ra, dec = math.radians(ra), math.radians(dec)
    return np.array([math.cos(dec) * math.cos(ra), math.cos(dec) * math.sin(ra), math.sin(dec)])


def close_angles(a, b, tol):
    return abs((a[0] - b[0] + 180) % 360 - 180) < tol and abs(a[1] - b[1]) < tol


def call_radec(fn, *args):
    ra, dec = D(11.0), D(12.0)
    rc = fn(*args, ctypes.byref(ra), ctypes.byref(dec))
    return rc, (ra.value, dec.value)


@pytest.mark.parametrize("ra, dec", [(10.0, 20.0), (250.5, -63.2), (359.9, 0.1)])
def test_radec_date_to_equinox(fr, ra, dec):
    ds50 = 26130.4  # 2021
    date = unit(ra, dec)
    rc, j2k = call_radec(fr.d2e, 106, 2, ds50, ra, dec)
    assert rc == 0
    m = rotation_matrix(fr.j2k2date, 1, 106, ds50)
    assert close_angles(j2k, radec_of(m.T @ date), 1e-10)
    # ds50 0.0 (1950 January 0.0) and the start of 2021 (ds50 25934 = 2021 Jan 1 0h)
    for year, epoch in [(3, 0.0), (1, 25934.0)]:
        rc, got = call_radec(fr.d2e, 106, year, ds50, ra, dec)
        assert rc == 0
        ref = erfa.pmat76(epoch + DS50_TO_JD, 0.0) @ (m.T @ date)
        assert close_angles(got, radec_of(ref), 1e-10)
        assert not close_angles(got, j2k, 1e-4)
        rc, back = call_radec(fr.e2d, 106, year, ds50, *got)
        assert rc == 0 and close_angles(back, (ra, dec), 1e-9)


@pytest.mark.parametrize("fn, name", [("d2e", "RotRADec_DateToEqnx"), ("e2d", "RotRADec_EqnxToDate")])
@pytest.mark.parametrize("nterms, year, what", [
    (3, 1, "nutation terms is outside of its valid range (4-106)"),
    (107, 2, "nutation terms is outside of its valid range (4-106)"),
    (106, 0, "year of equinox is outside of its valid range (1-3)"),
    (106, 4, "year of equinox is outside of its valid range (1-3)"),
    (2, 9, "nutation terms is outside of its valid range (4-106)"),
])
def test_radec_refusals(fr, fn, name, nterms, year, what):
    rc, out = call_radec(getattr(fr, fn), nterms, year, 25000.0, 30.0, 40.0)
    assert rc == 2
    assert out == (0.0, 0.0)
    assert last_error() == f"{name}: {what}"


def test_radec_counts_at_the_limits(fr):
    for n in (4, 106):
        rc, _ = call_radec(fr.d2e, n, 2, 25000.0, 30.0, 40.0)
        assert rc == 0


@pytest.mark.parametrize("ra, dec", [(45.0, 30.0), (300.0, -80.0)])
def test_rotradecl_against_erfa(fr, ra, dec):
    a, b = 0.0, 26000.0  # mean of 1950 Jan 0.0 -> of date 2021
    _, got = call_radec(fr.radecl, 106, 2, a, ra, dec, b)
    ja, jb = a + DS50_TO_JD, b + DS50_TO_JD
    zeta, z, theta = erfa.prec76(ja, 0.0, jb, 0.0)
    p = erfa.rz(-z, erfa.ry(theta, erfa.rz(-zeta, np.eye(3))))
    ref = erfa_teme_of_date(jb) @ erfa.pmat76(jb, 0.0).T @ p
    assert close_angles(got, radec_of(ref @ unit(ra, dec)), 4e-9 * 57.3 * 2)
    # direction 1 undoes direction 2 with the times swapped
    _, back = call_radec(fr.radecl, 106, 1, b, *got, a)
    assert close_angles(back, (ra, dec), 1e-10)


@pytest.mark.parametrize("direction", [0, 3, -1, 99])
def test_rotradecl_other_directions_give_zeros(fr, direction):
    _, out = call_radec(fr.radecl, 106, direction, 0.0, 45.0, 30.0, 26000.0)
    assert out == (0.0, 0.0)
