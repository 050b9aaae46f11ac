"""Tropospheric slant delay (UNB3m zenith delays, Niell mapping functions):
closed limits, the elevation rate against central differences, the
latitude and season rules, a reference evaluation written from the
published model, and the refusals.

The procedures are reached through their C++ symbols."""
import ctypes
import math

import pytest

from nativelib import declare, last_error
import native_api as native

D = ctypes.c_double
P = ctypes.POINTER(D)
DEG = math.pi / 180.0


@pytest.fixture(scope="module")
def sd(corvane, hestal):
    ns = native.Namespace()
    f5 = (D, D, D, D, P, P, P, P, P)
    # C++ internals, which no C header declares: their prototypes are local.
    ns.unb3m_raw = declare(corvane, "_ZN7corvane5unb3mEddddRdS0_S0_S0_S0_", None, *f5)
    ns.unb3mr_raw = declare(corvane, "_ZN7corvane6unb3mrEddddRdS0_S0_S0_S0_", None, *f5)
    ns.slant_raw = declare(corvane, "_ZN7corvane14slantdelayunb3EddddRdS0_", None,
                           D, D, D, D, P, P)

    def five(fn):
        def call(lat, h, doy, el):
            out = [D() for _ in range(5)]
            fn(lat, h, doy, el, *[ctypes.byref(o) for o in out])
            return [o.value for o in out]
        return call

    ns.unb3m = five(ns.unb3m_raw)
    ns.unb3mr = five(ns.unb3mr_raw)

    def slant(lat, h, doy, el):
        d, r = D(), D()
        ns.slant_raw(lat, h, doy, el, ctypes.byref(d), ctypes.byref(r))
        return d.value, r.value

    ns.slant = slant
    return ns


# ---- reference evaluation from the published model -------------------------
# UNB3m (Leandro, Santos and Langley): P hPa, T K, RH %, beta K/km, lambda.
AVG = {15: (1013.25, 299.65, 75.0, 6.30, 2.77), 30: (1017.25, 294.15, 80.0, 6.05, 3.15),
       45: (1015.75, 283.15, 76.0, 5.58, 2.57), 60: (1011.75, 272.15, 77.5, 5.39, 1.81),
       75: (1013.00, 263.65, 82.5, 4.53, 1.55)}
AMP = {15: (0.0, 0.0, 0.0, 0.0, 0.0), 30: (-3.75, 7.0, 0.0, 0.25, 0.33),
       45: (-2.25, 11.0, -1.0, 0.32, 0.46), 60: (-1.75, 15.0, -2.5, 0.81, 0.74),
       75: (-0.50, 14.5, 2.5, 0.62, 0.30)}
# Niell (1996), hydrostatic averages and amplitudes, wet.
HA = {15: (1.2769934e-3, 2.9153695e-3, 62.610505e-3), 30: (1.2683230e-3, 2.9152299e-3, 62.837393e-3),
      45: (1.2465397e-3, 2.9288445e-3, 63.721774e-3), 60: (1.2196049e-3, 2.9022565e-3, 63.824265e-3),
      75: (1.2045996e-3, 2.9024912e-3, 64.258455e-3)}
HAMP = {15: (0.0, 0.0, 0.0), 30: (1.2709626e-5, 2.1414979e-5, 9.0128400e-5),
        45: (2.6523662e-5, 3.0160779e-5, 4.3497037e-5), 60: (3.4000452e-5, 7.2562722e-5, 84.795348e-5),
        75: (4.1202191e-5, 11.723375e-5, 170.37206e-5)}
WET = {15: (5.8021897e-4, 1.4275268e-3, 4.3472961e-2), 30: (5.6794847e-4, 1.5138625e-3, 4.6729510e-2),
       45: (5.8118019e-4, 1.4572752e-3, 4.3908931e-2), 60: (5.9727542e-4, 1.5007428e-3, 4.4626982e-2),
       75: (6.1641693e-4, 1.7599082e-3, 5.4736038e-2)}


def at_latitude(table, phi):
    lats = sorted(table)
    if phi <= lats[0]:
        return table[lats[0]]
    if phi >= lats[-1]:
        return table[lats[-1]]
    lo = max(l for l in lats if l <= phi)
    hi = lats[lats.index(lo) + 1]
    f = (phi - lo) / (hi - lo)
    return tuple(a + (b - a) * f for a, b in zip(table[lo], table[hi]))


def frac(a, b, c, x):
    return x + a / (x + b / (x + c))


def reference(lat, h, doy, el):
    """UNB3m slant delay as published, with the library's rounded constants
    (0.0022768 for 77.6e-6 Rd / 9.784, the year rate 0.017202423838958487)."""
    day = doy + 182.625 if lat < 0 else doy
    c = math.cos((day - 28.0) * 0.017202423838958487)
    phi = abs(lat) / DEG
    p, t, rh, beta, lam = (m - s * c for m, s in zip(at_latitude(AVG, phi), at_latitude(AMP, phi)))
    beta /= 1000.0
    lam += 1.0
    rd, gs = 287.0537625498888, 0.03416308429772796 * 287.0537625498888
    es = 0.01 * math.exp(1.2378847e-5 * t * t - 1.9121316e-2 * t + 33.93711047 - 6.3431645e3 / t)
    fw = 1.00062 + 3.14e-6 * p + 5.6e-7 * (t - 273.15) ** 2
    e = rh / 100.0 * es * fw
    gm = 1.0 - 0.00266 * math.cos(2.0 * math.atan(0.9933056200098587 * math.tan(lat))) - 2.8e-7 * h
    k = gs / (rd * beta)
    th = t - beta * h
    zhd = (th / t) ** k * p * 0.0022768 / gm
    g = 9.784 * gm * lam
    tm = th * (1.0 - beta * rd / g)
    zwd = (1e-6 * (16.522071757053496 + 377600.0 / tm) * rd / g) * e * (th / t) ** (k * lam)
    a, b, cc = (m - s * c for m, s in zip(at_latitude(HA, phi), at_latitude(HAMP, phi)))
    x = math.sin(el)
    mh = frac(a, b, cc, 1.0) / frac(a, b, cc, x)
    mh += (1.0 / x - frac(2.53e-5, 5.49e-3, 1.14e-3, 1.0) / frac(2.53e-5, 5.49e-3, 1.14e-3, x)) * h / 1000.0
    mw = frac(*at_latitude(WET, phi), 1.0) / frac(*at_latitude(WET, phi), x)
    return zhd, mh, zwd, mw, zhd * mh + zwd * mw


GRID = [(lat, h, doy, el)
        for lat in (0.0, 10.0, 15.0, 22.5, 30.0, 37.0, 45.0, 52.0, 60.0, 70.0, 75.0, 85.0, -33.0, -61.0)
        for h, doy, el in ((0.0, 28.0, 90.0), (350.0, 120.5, 30.0), (2200.0, 300.0, 5.0), (40.0, 200.0, 12.0))]


@pytest.mark.parametrize("lat,h,doy,el", GRID)
def test_agrees_with_the_published_model(sd, lat, h, doy, el):
    got = sd.unb3m(lat * DEG, h, doy, el * DEG)
    assert got == pytest.approx(reference(lat * DEG, h, doy, el * DEG), rel=1e-12)


def test_zenith_delays_have_their_physical_size(sd):
    zhd, mh, zwd, mw, delay = sd.unb3m(45 * DEG, 0.0, 100.0, math.pi / 2)
    assert 2.25 < zhd < 2.35 and 0.05 < zwd < 0.3
    # Niell mapping near 5 degrees is about 10
    _, mh5, _, mw5, _ = sd.unb3m(45 * DEG, 0.0, 100.0, 5 * DEG)
    assert 9.5 < mh5 < 10.5 and 9.5 < mw5 < 11.0


@pytest.mark.parametrize("lat,h", [(45.0, 0.0), (-20.0, 1500.0), (80.0, 3000.0)])
def test_zenith_gives_unit_mappings(sd, lat, h):
    zhd, mh, zwd, mw, delay = sd.unb3m(lat * DEG, h, 150.0, math.pi / 2)
    assert mh == pytest.approx(1.0, abs=1e-15) and mw == pytest.approx(1.0, abs=1e-15)
    assert delay == pytest.approx(zhd + zwd, rel=1e-15)
    # at the zenith the rate is zero
    _, dmh, _, dmw, rate = sd.unb3mr(lat * DEG, h, 150.0, math.pi / 2)
    assert abs(dmh) < 1e-15 and abs(dmw) < 1e-15 and abs(rate) < 1e-14


@pytest.mark.parametrize("lat,h,doy,el", [
    (45.0, 0.0, 10.0, 10.0), (45.0, 2500.0, 190.0, 7.0), (-12.0, 800.0, 60.0, 35.0),
    (63.0, 4000.0, 330.0, 3.0), (0.0, 100.0, 1.0, 70.0),
])
def test_rates_are_the_elevation_derivatives(sd, lat, h, doy, el):
    e = el * DEG
    step = 1e-5
    up, down = sd.unb3m(lat * DEG, h, doy, e + step), sd.unb3m(lat * DEG, h, doy, e - step)
    zhd, dmh, zwd, dmw, rate = sd.unb3mr(lat * DEG, h, doy, e)
    fd = [(u - d) / (2 * step) for u, d in zip(up, down)]
    assert dmh == pytest.approx(fd[1], rel=1e-7)
    assert dmw == pytest.approx(fd[3], rel=1e-7)
    assert rate == pytest.approx(fd[4], rel=1e-7)
    assert (zhd, zwd) == (up[0], up[2])
    # the combined procedure returns the last outputs of the two
    assert sd.slant(lat * DEG, h, doy, e) == (sd.unb3m(lat * DEG, h, doy, e)[4], rate)


def test_height_term_of_the_hydrostatic_rate(sd):
    """A wrong derivative of the height correction shows in the difference of
    two heights (the rest of the mapping does not depend on the height)."""
    e, step = 6 * DEG, 1e-5
    def mh(h, el):
        return sd.unb3m(45 * DEG, h, 80.0, el)[1]
    fd = ((mh(3000.0, e + step) - mh(0.0, e + step)) - (mh(3000.0, e - step) - mh(0.0, e - step))) / (2 * step)
    got = sd.unb3mr(45 * DEG, 3000.0, 80.0, e)[1] - sd.unb3mr(45 * DEG, 0.0, 80.0, e)[1]
    assert got == pytest.approx(fd, rel=1e-6)


def gm(lat, h):
    return 1.0 - 0.00266 * math.cos(2.0 * math.atan(0.9933056200098587 * math.tan(lat))) - 2.8e-7 * h


@pytest.mark.parametrize("first,second", [(0.0, 10.0), (-5.0, 15.0), (80.0, 90.0), (75.0, -88.0)])
def test_outer_latitudes_share_the_end_rows(sd, first, second):
    # a southern day is shifted by half a year: pass the day that lands on 100
    def day(lat):
        return 100.0 - 182.625 if lat < 0 else 100.0
    a = sd.unb3m(first * DEG, 500.0, day(first), 20 * DEG)
    b = sd.unb3m(second * DEG, 500.0, day(second), 20 * DEG)
    assert a[1] == pytest.approx(b[1], rel=1e-15) and a[3] == pytest.approx(b[3], rel=1e-15)
    # the zenith delays differ, but only through the gravity term
    assert a[0] != b[0]
    assert a[0] * gm(first * DEG, 500.0) == pytest.approx(b[0] * gm(second * DEG, 500.0), rel=1e-14)


def test_fifteen_degrees_has_no_season(sd):
    outs = {tuple(sd.unb3m(15 * DEG, 300.0, doy, 25 * DEG)) for doy in (1.0, 91.0, 183.0, 300.0)}
    assert len(outs) == 1
    assert sd.unb3m(45 * DEG, 300.0, 1.0, 25 * DEG) != sd.unb3m(45 * DEG, 300.0, 183.0, 25 * DEG)


@pytest.mark.parametrize("doy", [1.0, 77.0, 200.0])
def test_southern_season_is_shifted(sd, doy):
    assert sd.unb3m(-45 * DEG, 100.0, doy, 15 * DEG) == sd.unb3m(45 * DEG, 100.0, doy + 182.625, 15 * DEG)


def test_thirty_degrees_uses_its_row_unchanged(sd):
    """At 30 degrees the interpolation factor is 0: the value lies on the
    straight line of neither neighbouring pair but on the row itself, and
    approaches continuously from both sides."""
    at = sd.unb3m(30 * DEG, 0.0, 28.0 + 365.25 / 4, 10 * DEG)
    for eps in (1e-9, -1e-9):
        near = sd.unb3m((30 + eps) * DEG, 0.0, 28.0 + 365.25 / 4, 10 * DEG)
        assert near == pytest.approx(at, rel=1e-9)
    assert at == pytest.approx(reference(30 * DEG, 0.0, 28.0 + 365.25 / 4, 10 * DEG), rel=1e-12)


@pytest.mark.parametrize("args,text", [
    ((45 * DEG, 0.0, 100.0, 0.0), "unb3m: Elevation angle must be above the horizon."),
    ((45 * DEG, 0.0, 100.0, -0.1), "unb3m: Elevation angle must be above the horizon."),
    ((45 * DEG, 0.0, 100.0, 4.0), "unb3m: Elevation angle must be above the horizon."),
    ((45 * DEG, 0.0, 100.0, math.nan), "unb3m: Input is not a finite number."),
    ((math.nan, 0.0, 100.0, 0.5), "unb3m: Input is not a finite number."),
    ((45 * DEG, math.inf, 100.0, 0.5), "unb3m: Input is not a finite number."),
    ((45 * DEG, 60000.0, 100.0, 0.5), "unb3m: Height is outside the model atmosphere."),
])
def test_refused_inputs_give_zeros_and_a_message(sd, args, text):
    sd.tracelogerror(b"", 0)
    assert sd.unb3m(*args) == [0.0] * 5
    assert last_error() == text
    assert sd.unb3mr(*args) == [0.0] * 5
    assert last_error() == text.replace("unb3m:", "unb3mr:")
    assert sd.slant(*args) == (0.0, 0.0)
