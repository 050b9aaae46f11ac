"""Numeric helpers of libhestal: angles, vectors, tolerant comparison,
matrices and the mean-element factor."""
import math

import numpy as np
import pytest

from nativelib import darr, last_error

TWO_PI = 2 * math.pi


@pytest.fixture(scope="module")
def h(hestal):
    return hestal


@pytest.mark.parametrize("angle,expected", [
    (0.0, 0.0), (-math.pi / 2, 1.5 * math.pi), (TWO_PI, 0.0), (-TWO_PI, 0.0),
    (7 * math.pi, math.pi), (-1e-20, 0.0), (1e6, math.fmod(1e6, TWO_PI)), (-5e-17, 0.0),
])
def test_mod2pi_range(h, angle, expected):
    r = h.mod2pi(angle)
    assert 0.0 <= r < TWO_PI
    assert math.copysign(1, r) == 1
    assert r == pytest.approx(expected, abs=1e-12)


def test_mod2pi_nonfinite_is_nan(h):
    assert math.isnan(h.mod2pi(math.inf)) and math.isnan(h.mod2pi(math.nan))


@pytest.mark.parametrize("y,x,expected", [
    (0.0, 1.0, 0.0), (1.0, 0.0, math.pi / 2), (0.0, -1.0, math.pi), (-1.0, 0.0, 1.5 * math.pi),
    (-0.0, -1.0, math.pi), (-0.0, 1.0, 0.0), (0.0, 0.0, 0.0), (-1e-300, 1.0, 0.0),
])
def test_actan_full_circle_y_first(h, y, x, expected):
    r = h.actan(y, x)
    assert 0.0 <= r < TWO_PI and math.copysign(1, r) == 1
    assert r == pytest.approx(expected, abs=1e-15)


def test_vectors_against_numpy(h):
    rng = np.random.default_rng(7)
    for _ in range(50):
        a, b = rng.normal(size=3) * 1e3, rng.normal(size=3)
        out = darr(3)
        h.cross(darr(a), darr(b), out)
        np.testing.assert_allclose(list(out), np.cross(a, b), rtol=1e-14, atol=1e-12)
        assert h.mag(darr(a)) == pytest.approx(np.linalg.norm(a), rel=1e-15)
        h.unitvec(darr(a), out)
        np.testing.assert_allclose(list(out), a / np.linalg.norm(a), rtol=1e-14)
        cosang = np.dot(a, b) / np.linalg.norm(a) / np.linalg.norm(b)
        assert h.angleof2vecs(darr(a), darr(b)) == pytest.approx(math.acos(cosang), abs=1e-12)


def test_vector_edge_cases(h):
    out = darr([9, 9, 9])
    h.unitvec(darr(3), out)
    assert list(out) == [0, 0, 0]
    # cross product may write over an input
    a = darr([1, 0, 0])
    h.cross(a, darr([0, 1, 0]), a)
    assert list(a) == [0, 0, 1]
    # parallel and anti-parallel vectors: exactly 0 and pi, no NaN from rounding
    v = darr([1e-3, 2e-3, 3e-3])
    assert h.angleof2vecs(v, darr([2e-3, 4e-3, 6e-3])) == pytest.approx(0.0, abs=1e-15)
    assert h.angleof2vecs(v, darr([-1e-3, -2e-3, -3e-3])) == pytest.approx(math.pi, abs=1e-15)
    assert h.angleof2vecs(darr(3), v) == 0.0
    assert h.angleof2vecs(darr([1, 0, 0]), darr([1, 1e-9, 0])) == pytest.approx(1e-9, rel=1e-12)


@pytest.mark.parametrize("x,expected", [(-8.0, -2.0), (27.0, 3.0), (0.0, 0.0), (-1e-30, -1e-10)])
def test_cubert_negative_arguments(h, x, expected):
    assert h.cubert(x) == pytest.approx(expected, rel=1e-15)


@pytest.mark.parametrize("a,b,equal", [
    (1.0, 1.0, True), (0.0, 0.0, True), (0.0, -0.0, True),
    (0.0, 1e-13, True), (0.0, 1e-11, False),
    (2433281.5, 2433281.5 + 1e-7, True), (2433281.5, 2433281.5 + 1e-5, False),
    (1e20, 1e20 * (1 + 1e-13), True), (1e20, 1e20 * (1 + 1e-11), False),
    (math.inf, math.inf, True), (math.inf, 1e308, False), (math.nan, math.nan, False),
    (5e-324, 0.0, True),
])
def test_eqr_tolerance(h, a, b, equal):
    assert bool(h.eqr(a, b)) is equal and bool(h.eqr(b, a)) is equal
    assert bool(h.neqr(a, b)) is not equal


def _random_cov(rng, scales):
    a = rng.normal(size=(6, 6)) * np.array(scales)[:, None]
    return a @ a.T


def test_invmtx_inverse_badly_scaled(h):
    rng = np.random.default_rng(3)
    for scales in ([1, 1, 1, 1, 1, 1], [1e3, 1e3, 1e3, 1e-6, 1e-6, 1e-6], [1e-8, 1, 1e4, 1e-3, 10, 1e-12]):
        m = _random_cov(rng, scales)
        out = darr(36)
        h.invmtx(out, darr(m.flatten(order="F")))
        inv = np.array(list(out)).reshape(6, 6, order="F")
        np.testing.assert_allclose(inv, np.linalg.inv(m), rtol=1e-8, atol=0)
        # residual of inv m = I, relative to the size of the summed products
        resid = np.abs(inv @ m - np.eye(6))
        assert np.all(resid <= 1e-9 * (np.abs(inv) @ np.abs(m)))


def test_invmtx_general_and_in_place(h):
    rng = np.random.default_rng(11)
    m = rng.normal(size=(6, 6))
    buf = darr(m.flatten(order="F"))
    h.invmtx(buf, buf)
    np.testing.assert_allclose(np.array(list(buf)).reshape(6, 6, order="F"), np.linalg.inv(m), rtol=1e-10, atol=1e-12)


@pytest.mark.parametrize("kind", ["zero", "rank5", "rank5_rounded", "nan", "inf"])
def test_invmtx_singular_gives_zeros(h, kind):
    rng = np.random.default_rng(5)
    m = rng.normal(size=(6, 6))
    if kind == "zero":
        m[:] = 0
    elif kind == "rank5":
        m[5] = m[0] + m[1]
    elif kind == "rank5_rounded":
        m[5] = 0.1 * m[0] + 0.7 * m[1]   # dependence only up to rounding
    elif kind == "nan":
        m[2, 3] = math.nan
    else:
        m[2, 3] = math.inf
    out = darr(36, fill=7.0)
    h.invmtx(out, darr(m.flatten(order="F")))
    assert list(out) == [0.0] * 36


@pytest.mark.parametrize("n", [6, 9])
def test_lower_triangle_round_trip(h, n):
    m = n * (n + 1) // 2
    lta = darr([float(k + 1) for k in range(m)])
    sq = darr(n * n)
    h.lta2sqrmtx(sq, lta, n)
    s = np.array(list(sq)).reshape(n, n, order="F")
    assert np.array_equal(s, s.T)
    # packed row by row: a11, a21, a22, a31, ...
    assert s[0, 0] == 1 and s[1, 0] == 2 and s[1, 1] == 3 and s[2, 0] == 4 and s[n - 1, n - 1] == m
    back = darr(m)
    h.sqrmtx2lta(back, sq, n)
    assert list(back) == list(lta)


def test_lower_triangle_bad_order_refused(h):
    sq = darr(36, fill=5.0)
    h.lta2sqrmtx(sq, darr(21), 7)
    assert list(sq) == [5.0] * 36
    assert "lta2sqrmtx" in last_error()


def test_serexp_is_inverse_away_from_zero_and_finite_at_zero(h):
    for x in (-4.0, -1.0, -0.7, -0.61, 0.61, 0.9, 1.0):
        assert h.serexp(x) == pytest.approx(1.0 / x, rel=2e-16)
    xs = np.linspace(-0.2, 0.2, 4001)
    vals = [h.serexp(float(x)) for x in xs]
    assert all(math.isfinite(v) and abs(v) < 7 for v in vals)
    assert h.serexp(0.0) == 0.0
    # odd and continuous through 0 (slope 100)
    assert h.serexp(1e-9) == pytest.approx(1e-7, rel=1e-6)
    assert h.serexp(-0.3) == -h.serexp(0.3)
