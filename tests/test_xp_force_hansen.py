"""The eccentricity functions of the SGP4-XP resonance terms (the tabulated
Taylor series of the Hansen coefficients in libpelorin) against the Taylor
coefficients of the defining integral itself, taken by Cauchy's formula on a
circle of complex eccentricities with numpy."""
import ctypes

import numpy as np
import pytest

from nativelib import load_internals


class Hansenseries(ctypes.Structure):
    _fields_ = [("l", ctypes.c_int32), ("p", ctypes.c_int32), ("q", ctypes.c_int32),
                ("c", ctypes.c_double * 28)]


RHO = 0.5          # radius of the circle of eccentricities
N_E = 256          # points on the circle
N_ANOM = 128       # points in the eccentric anomaly


def hansen_on_circle(l, p, q):
    """G_lpq(e) = X^{-(l+1), l-2p}_{l-2p+q}(e) at e = RHO exp(2 pi i j / N_E):
    the mean over the eccentric anomaly of (r/a)^-l exp(i (m v - k M))."""
    m, k = l - 2 * p, l - 2 * p + q
    e = RHO * np.exp(2j * np.pi * np.arange(N_E) / N_E)[:, None]
    E = 2 * np.pi * np.arange(N_ANOM)[None, :] / N_ANOM
    x = np.exp(1j * E)
    beta = e / (1 + np.sqrt(1 - e * e))
    w = (x - beta) / (1 - beta * x)          # exp(i v)
    roa = 1 - e * np.cos(E)
    f = roa ** (-l) * w ** m * np.exp(-1j * k * (E - e * np.sin(E)))
    return f.mean(axis=1), np.abs(f).max()


def taylor(values):
    """Taylor coefficients 0..27 from the values on the circle."""
    c = np.fft.fft(values) / N_E
    return (c[:28] / RHO ** np.arange(28)).real


@pytest.fixture(scope="module")
def table():
    arr = (Hansenseries * 56).in_dll(load_internals("pelorin"), "_ZN7pelorin13kHansenseriesE")
    return [(s.l, s.p, s.q, np.array(s.c[:])) for s in arr]


def test_table_holds_every_resonance_series(table):
    keys = {(l, p, q) for l, p, q, _ in table}
    assert len(keys) == 56
    # a few of every resonance type
    for key in [(2, 0, 0), (4, 1, 0), (3, 0, -1), (5, 0, -4), (5, 5, 7), (6, 5, 5), (6, 0, -4)]:
        assert key in keys


def test_series_coefficients_are_those_of_the_hansen_integral(table):
    for l, p, q, coef in table:
        values, fmax = hansen_on_circle(l, p, q)
        ref = taylor(values)
        cut = 26 if q % 2 == 0 else 27
        j = np.arange(28)
        ref[j > cut] = 0.0
        # rounding of the circle values, magnified by RHO^-j
        tol = 1e-15 * fmax / RHO ** j + 1e-14 * np.abs(ref)
        bad = np.abs(coef - ref) > tol
        assert not bad.any(), (l, p, q, j[bad], coef[bad], ref[bad])


def test_functions_are_the_cut_series(table):
    fn = load_internals("pelorin")["_ZN7pelorin7eccfuncEiiidRdS0_"]
    fn.restype = ctypes.c_bool
    fn.argtypes = [ctypes.c_int32] * 3 + [ctypes.c_double, ctypes.POINTER(ctypes.c_double),
                                          ctypes.POINTER(ctypes.c_double)]
    g, dg = ctypes.c_double(), ctypes.c_double()
    for l, p, q, coef in table:
        for e in (0.0, 0.01, 0.3):
            assert fn(l, p, q, e, ctypes.byref(g), ctypes.byref(dg))
            powers = e ** np.arange(28)
            assert g.value == pytest.approx(float(coef @ powers), rel=1e-14, abs=1e-300)
            d = float(sum(j * coef[j] * e ** (j - 1) for j in range(1, 28)))
            assert dg.value == pytest.approx(d, rel=1e-13, abs=1e-300)
    assert not fn(7, 0, 0, 0.1, ctypes.byref(g), ctypes.byref(dg))
    assert g.value == 0.0 and dg.value == 0.0
