"""SGP4 B* to SGP mean-motion derivatives (AstroConvFrTo and the procedures
behind it), against python-sgp4's own drag terms under WGS-72, an
independent equioscillation solve of the fit and the dual form of the
minimax problem.

Internal procedures are reached through their C++ symbols."""
import ctypes
import itertools
import math

import numpy as np
import pytest
from sgp4.api import WGS72
from sgp4.model import Satrec

from nativelib import darr, declare, last_error
import native_api as native

D = ctypes.c_double
P = ctypes.POINTER(D)
I = ctypes.c_int
IP = ctypes.POINTER(I)
A4 = D * 4
A25 = D * 25

TWOPI = 6.283185307179586
RAD2REVDAY2 = 1440.0**2 / TWOPI
RAD2REVDAY3 = 1440.0**3 / TWOPI


@pytest.fixture(scope="module")
def lib(corvane, ulmeth, hestal):
    ns = native.Namespace()
    ns.conv = native.corvane.AstroConvFrTo
    # C++ internals, which no C header declares: their prototypes are local.
    ns.sgp42sgp = declare(corvane, "_ZN7corvane8sgp42sgpEddddRdS0_", None, D, D, D, D, P, P)
    ns.meth13 = declare(corvane, "_ZN7corvane6meth13EddddRSt5arrayIdLm4EERS0_IdLm25EE", None,
                        D, D, D, D, ctypes.POINTER(A4), ctypes.POINTER(A25))
    ns.meth15 = declare(corvane, "_ZN7corvane6meth15ERKSt5arrayIdLm25EERKS0_IdLm4EERdS7_", None,
                        ctypes.POINTER(A25), ctypes.POINTER(A4), P, P)
    ns.odie = declare(corvane, "_ZN7corvane4odieEdd", D, D, D)
    ns.cheb = declare(corvane, "_ZN7corvane4chebEiiiiPKdS1_ddPdRiRdS3_S3_", None,
                      I, I, I, I, P, P, D, D, P, IP, P, IP, IP)
    ns.set_geo = native.ulmeth.EnvSetGeoIdx
    ns.get_geo = native.ulmeth.EnvGetGeoIdx
    ns.radius = native.ulmeth.EnvGetGeoConst
    return ns


@pytest.fixture
def wgs72(lib):
    """WGS-72 as the current model for the test, the previous one after it."""
    before = lib.get_geo()
    lib.set_geo(72)
    yield lib
    lib.set_geo(before)


def satrec(perigee_km, e, incl_deg, bstar):
    """A python-sgp4 satellite whose Brouwer mean perigee height is given."""
    radius = 6378.135
    a_er = (1.0 + perigee_km / radius) / (1.0 - e)
    xke = 60.0 / math.sqrt(radius**3 / 398600.8)
    no = xke / a_er**1.5  # a first guess in Kozai mean motion, refined below
    for _ in range(50):
        s = Satrec()
        s.sgp4init(WGS72, "i", 1, 20000.0, bstar, 0.0, 0.0, e, 1.0, math.radians(incl_deg),
                   0.5, no, 0.3)
        no *= (s.a / a_er) ** 1.5
    return s


def drag_terms(s, t):
    """SGP4's secular drag terms of the mean longitude at times t (minutes):
    its own coefficients, or, where sgp4 keeps only the t^2 term (perigee at
    or below 220 km, deep space), the same series with D2 = D3 = D4 = 0."""
    if s.isimp:
        c1 = s.cc1
        t3, t4, t5 = 2 * c1**2, 2.5 * c1**3, 3 * c1**4
    else:
        t3, t4, t5 = s.t3cof, s.t4cof, s.t5cof
    return s.no_unkozai * (s.t2cof * t**2 + t3 * t**3 + t4 * t**4 + t5 * t**5)


def meth13(lib, a_er, e, incl_rad, bstar):
    values, design = A4(), A25()
    lib.meth13(a_er, e, incl_rad, bstar, ctypes.byref(values), ctypes.byref(design))
    return np.array(values[:]), np.array(design[:]).reshape(5, 5, order="F")


# perigee (km), e, inclination (deg), B*: the atmosphere branches of 98,
# 98-156 and above 156 km, perigee at or below 220 km (no D terms), a
# 12-hour orbit and a negative B*.
CASES = [
    (50.0, 0.001, 51.6, 2e-4),
    (120.0, 0.02, 28.5, 1e-4),
    (180.0, 0.01, 97.0, 3e-4),
    (219.0, 0.005, 65.0, 1e-4),
    (400.0, 0.0005, 51.6, 3.5e-5),
    (700.0, 0.12, 63.4, 1e-3),
    (1500.0, 0.05, 10.0, -2e-4),
]
# A 10-hour orbit: sgp4 drops the D terms of deep-space orbits, the
# conversion keeps them, so it joins only the fit test.
DEEP = [(600.0, 0.7, 63.4, 1e-4)]


@pytest.mark.parametrize("perigee,e,incl,bstar", CASES)
def test_drag_terms_are_sgp4s_mean_longitude_terms(wgs72, perigee, e, incl, bstar):
    s = satrec(perigee, e, incl, bstar)
    assert s.method == "n"
    values, design = meth13(wgs72, s.a, e, math.radians(incl), bstar)
    t = np.sqrt(design[0, :4])
    np.testing.assert_allclose(design[1, :4], t**3, rtol=1e-15)
    assert t[0] == 0.0 and values[0] == 0.0
    np.testing.assert_allclose(np.diff(t), t[1], rtol=1e-12)  # t_k = k T / 3
    assert not design[2:].any() and not design[:, 4].any()
    np.testing.assert_allclose(values, drag_terms(s, t), rtol=1e-11, atol=0)
    # the D terms are dropped exactly when sgp4 drops them (perigee <= 220 km)
    if s.method == "n":
        assert bool(s.isimp) == (perigee <= 220.0 + 1e-6)


def equioscillation(design, values):
    """The minimax fit of the four rows: t = 0 fits exactly, and the best
    fit of the other three alternates its residual +h, -h, +h."""
    rows = [[design[0, k], design[1, k], (-1.0) ** k] for k in (1, 2, 3)]
    x1, x2, h = np.linalg.solve(np.array(rows), values[1:])
    return x1, x2, abs(h)


@pytest.mark.parametrize("perigee,e,incl,bstar", CASES + DEEP)
def test_fit_is_the_minimax_fit(wgs72, perigee, e, incl, bstar):
    s = satrec(perigee, e, incl, bstar)
    values, design = meth13(wgs72, s.a, e, math.radians(incl), bstar)
    n2, n6 = D(), D()
    d, v = A25(*design.flatten(order="F")), A4(*values)
    wgs72.meth15(ctypes.byref(d), ctypes.byref(v), ctypes.byref(n2), ctypes.byref(n6))
    x1, x2, h = equioscillation(design, values)
    assert n2.value == pytest.approx(x1, rel=1e-9)
    assert n6.value == pytest.approx(x2, rel=1e-8, abs=1e-9 * abs(x1) / design[0, 3] ** 0.5)
    # and the export converts that fit to rev/day^2 and rev/day^3
    kep = darr([s.a * 6378.135, e, incl, bstar])
    out = darr(2)
    wgs72.conv(101, kep, out)
    assert out[0] == pytest.approx(x1 * RAD2REVDAY2, rel=1e-9)
    assert out[1] == pytest.approx(x2 * RAD2REVDAY3, rel=1e-8, abs=1e-9 * abs(out[0]))
    # ndot/2 carries the sign of B* unless the decay is fast
    if perigee > 150.0:
        assert math.copysign(1.0, out[0]) == math.copysign(1.0, bstar)


def test_low_earth_orbit_figures(wgs72):
    """A 400 km station-like orbit: ndot/2 in the range of published element
    sets for B* 3.5e-5 (a few 1e-5 rev/day^2)."""
    out = darr(2)
    wgs72.conv(101, darr([6778.0, 0.0005, 51.6, 3.5e-5]), out)
    assert 5e-6 < out[0] < 1e-4
    assert abs(out[1]) < abs(out[0])


@pytest.mark.parametrize("ndot,period,span", [
    (0.0, 90.0, 14400.0),                     # negligible decay
    (1e-30, 90.0, 14400.0),
    (1e-3, 90.0, 720.0),                      # log term negative: exactly 720
    (None, 90.0, None),                       # the log term itself
    (1e-6, TWOPI / (TWOPI / 600.0), 21600.0),  # exactly 600 minutes
    (1e-6, 700.0, 21600.0),
    (1e-6, 800.000000001, 43200.0),
    (1e-6, 1436.0, 43200.0),
])
def test_fit_span(lib, ndot, period, span):
    n = TWOPI / period
    if ndot is None:
        ndot = 1e-7 * n  # r = 2e-7
        span = 720.0 + 1188.23 * (-11.51 - math.log(2e-7))
    assert lib.odie(ndot, n) == pytest.approx(span, rel=1e-14)


def test_period_boundaries_are_inclusive_above(lib):
    for limit, below, above in ((600.0, 14400.0, 21600.0), (800.0, 21600.0, 43200.0)):
        n = TWOPI / limit  # the largest n whose period is not below the limit
        while TWOPI / n < limit:
            n = math.nextafter(n, 0.0)
        while TWOPI / math.nextafter(n, 1.0) >= limit:
            n = math.nextafter(n, 1.0)
        assert lib.odie(0.0, n) == above
        assert lib.odie(0.0, math.nextafter(n, 1.0)) == below


def test_zero_bstar_gives_zeros(wgs72):
    out = darr([7.0, 8.0])
    wgs72.conv(101, darr([6778.0, 0.001, 51.6, 0.0]), out)
    assert out[:] == [0.0, 0.0]


@pytest.mark.parametrize("code", [0, 100, 102, -101])
def test_other_codes_leave_the_output(wgs72, code):
    out = darr([7.0, 8.0])
    wgs72.conv(code, darr([6778.0, 0.001, 51.6, 1e-4]), out)
    assert out[:] == [7.0, 8.0]


@pytest.mark.parametrize("elements", [
    [-6778.0, 0.001, 51.6, 1e-4],
    [0.0, 0.001, 51.6, 1e-4],
    [6778.0, 1.0, 51.6, 1e-4],
    [6778.0, -0.1, 51.6, 1e-4],
    [math.nan, 0.001, 51.6, 1e-4],
    [6778.0, 0.001, math.inf, 1e-4],
    [6778.0, 0.001, 51.6, math.nan],
])
def test_elements_without_a_conversion_are_refused(wgs72, elements):
    wgs72.tracelogerror(b"", 0)
    out = darr([7.0, 8.0])
    wgs72.conv(101, darr(elements), out)
    assert out[:] == [0.0, 0.0]
    assert last_error().startswith("sgp42sgp: Elements cannot be converted")


def test_perigee_below_the_atmosphere_parameter_stays_finite(wgs72):
    """Perigee 10 km: eta = e a xi exceeds 1; the C2 term takes |1 - eta^2|
    as sgp4 does and the conversion stays finite."""
    s = satrec(10.0, 0.01, 51.6, 1e-4)
    values, design = meth13(wgs72, s.a, 0.01, math.radians(51.6), 1e-4)
    t = np.sqrt(design[0, :4])
    np.testing.assert_allclose(values, drag_terms(s, t), rtol=1e-11)
    out = darr(2)
    wgs72.conv(101, darr([s.a * 6378.135, 0.01, 51.6, 1e-4]), out)
    assert all(math.isfinite(v) for v in out) and any(out)


def test_perigee_below_one_km_branch(wgs72):
    out = darr(2)
    wgs72.conv(101, darr([6378.135 + 0.5, 0.0, 51.6, 1e-4]), out)
    assert all(math.isfinite(v) for v in out) and out[0] > 0


def test_follows_the_current_model(lib):
    before = lib.get_geo()
    try:
        outs = []
        for model in (72, 84, 96):
            if lib.set_geo(model) != 0:
                continue
            out = darr(2)
            lib.conv(101, darr([6778.0, 0.001, 51.6, 1e-4]), out)
            outs.append(out[0])
        assert len(set(outs)) == len(outs) >= 2
    finally:
        lib.set_geo(before)


# ---- the minimax solver ----------------------------------------------------

def cheb(lib, a, b, rowdim=None, coldim=None, tol=1e-12):
    m, n = a.shape
    rowdim = rowdim or n + 3
    coldim = coldim or m + 1
    at = np.zeros((rowdim, coldim))
    at[:n, :m] = a.T
    x = darr(n)
    rank, resmax, it, ocode = I(), D(), I(), I()
    lib.cheb(m, n, rowdim, coldim, darr(at.flatten(order="F")), darr(b), tol, 0.0, x,
             ctypes.byref(rank), ctypes.byref(resmax), ctypes.byref(it), ctypes.byref(ocode))
    return np.array(x[:]), rank.value, resmax.value, ocode.value


def dual_minimax(a, b):
    """Optimal largest residual as the largest reference deviation: over every
    n + 1 rows, |lambda . b| / sum |lambda| with lambda spanning the null
    space of those rows' transpose (de la Vallee Poussin)."""
    m, n = a.shape
    best = 0.0
    for rows in itertools.combinations(range(m), n + 1):
        sub = a[list(rows)]
        lam = np.linalg.svd(sub.T)[2][-1]
        best = max(best, abs(lam @ b[list(rows)]) / np.abs(lam).sum())
    return best


@pytest.mark.parametrize("m,n,seed", [(4, 2, 1), (6, 3, 2), (8, 2, 3), (7, 4, 4), (5, 1, 5)])
def test_solver_reaches_the_minimax_optimum(lib, m, n, seed):
    rng = np.random.default_rng(seed)
    a = rng.normal(size=(m, n)) * 10.0 ** rng.integers(-3, 4, size=n)
    b = rng.normal(size=m)
    x, rank, resmax, ocode = cheb(lib, a, b)
    assert ocode == 0 and rank == n
    best = dual_minimax(a, b)
    assert resmax == pytest.approx(best, rel=1e-9)
    assert np.abs(a @ x - b).max() == pytest.approx(best, rel=1e-9)


def test_solver_consistent_system_fits_exactly(lib):
    a = np.array([[1.0, 2.0], [3.0, -1.0], [0.5, 0.25], [2.0, 2.0]])
    x_true = np.array([0.7, -1.3])
    x, rank, resmax, ocode = cheb(lib, a, a @ x_true)
    np.testing.assert_allclose(x, x_true, rtol=1e-12)
    assert ocode == 0 and resmax < 1e-14


def test_solver_refuses_degenerate_systems(lib):
    a = np.array([[1.0, 2.0], [2.0, 4.0], [3.0, 6.0]])  # rank 1
    x, rank, _, ocode = cheb(lib, a, np.array([1.0, 2.0, 4.0]))
    assert (ocode, rank) == (1, 1) and not x.any()
    x, _, _, ocode = cheb(lib, np.zeros((4, 2)), np.ones(4))  # all fit times equal to 0
    assert ocode == 1 and not x.any()
    # working rows and columns missing from the array dimensions
    _, _, _, ocode = cheb(lib, np.ones((4, 2)), np.ones(4), rowdim=4)
    assert ocode == 2
    _, _, _, ocode = cheb(lib, np.ones((4, 2)), np.ones(4), coldim=4)
    assert ocode == 2
