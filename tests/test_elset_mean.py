"""Osculating-to-mean conversion of libcorvane against a numerical
integration of the zonal J2..J5 problem: over a few revolutions the
osculating semi-major axis swings by kilometres while the mean one stays put,
mean e and i stay constant and the mean angles drift linearly at the J2
secular rates."""
import ctypes
import math

import numpy as np
import pytest

from nativelib import darr, declare
import native_api as native

MU = 398600.8
RE = 6378.135
J = {2: 0.001082616, 3: -2.53881e-6, 4: -1.65597e-6, 5: -2.184827e-7}


class Kep(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in ("a", "e", "incli", "ma", "node", "omega")]


@pytest.fixture(scope="module")
def lib(corvane, ulmeth):
    f = {
        "KepOscToMean": native.corvane.KepOscToMean,
        # C++ internals, which no C header declares: their prototypes are local.
        "keposc2mean": declare(corvane, "_ZN7corvane11keposc2meanERNS_13KeplerianeltsERKS0_", None,
                               ctypes.POINTER(Kep), ctypes.POINTER(Kep)),
        "set": native.ulmeth.EnvSetGeoIdx,
        "get": native.ulmeth.EnvGetGeoIdx,
    }
    before = f["get"]()
    f["set"](72)
    yield f
    f["set"](before)


def mean_of(lib, kep):
    out = darr(6)
    lib["KepOscToMean"](darr(kep), out)
    return list(out)


# ------------------------------------------------ the zonal problem, by hand


def accel(r):
    x, y, z = r
    rr = math.sqrt(x * x + y * y + z * z)
    u = z / rr
    acc = -MU * r / rr ** 3
    p = [1.0, u]
    dp = [0.0, 1.0]
    for n in range(2, 6):
        p.append(((2 * n - 1) * u * p[n - 1] - (n - 1) * p[n - 2]) / n)
        dp.append(dp[n - 2] + (2 * n - 1) * p[n - 1])
    gradu = np.array([0.0, 0.0, 1.0 / rr]) - z * r / rr ** 3
    for n in range(2, 6):
        c = -MU * J[n] * RE ** n
        acc = acc + c * (-(n + 1) * rr ** (-(n + 3)) * p[n] * r + rr ** (-(n + 1)) * dp[n] * gradu)
    return acc


def integrate(r, v, span, step, every):
    """RK4 of the zonal problem; states every `every` steps."""
    y = np.concatenate([r, v])

    def f(y):
        return np.concatenate([y[3:], accel(y[:3])])

    out = [(0.0, y.copy())]
    nsteps = int(round(span / step))
    for k in range(1, nsteps + 1):
        k1 = f(y)
        k2 = f(y + 0.5 * step * k1)
        k3 = f(y + 0.5 * step * k2)
        k4 = f(y + step * k3)
        y = y + step / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
        if k % every == 0:
            out.append((k * step, y.copy()))
    return out


def osculating(y):
    """Keplerian elements (km, degrees) of a state, two-body."""
    r, v = y[:3], y[3:]
    rm = np.linalg.norm(r)
    h = np.cross(r, v)
    ev = np.cross(v, h) / MU - r / rm
    e = np.linalg.norm(ev)
    a = 1 / (2 / rm - v @ v / MU)
    i = math.acos(h[2] / np.linalg.norm(h))
    node = math.atan2(h[0], -h[1])
    nvec = np.array([math.cos(node), math.sin(node), 0.0])
    w = h / np.linalg.norm(h)
    om = math.atan2(ev @ np.cross(w, nvec), ev @ nvec)
    nu = math.atan2(r @ np.cross(w, ev) / e, r @ ev / e)
    ecc = 2 * math.atan2(math.sqrt(1 - e) * math.sin(nu / 2), math.sqrt(1 + e) * math.cos(nu / 2))
    m = ecc - e * math.sin(ecc)
    return [a, e, math.degrees(i), math.degrees(m) % 360, math.degrees(node) % 360, math.degrees(om) % 360]


def initial_state(a, e, i, m, node, om):
    i, m, node, om = map(math.radians, (i, m, node, om))
    ecc = m
    for _ in range(50):
        ecc -= (ecc - e * math.sin(ecc) - m) / (1 - e * math.cos(ecc))
    nu = 2 * math.atan2(math.sqrt(1 + e) * math.sin(ecc / 2), math.sqrt(1 - e) * math.cos(ecc / 2))
    p = a * (1 - e * e)
    rr = p / (1 + e * math.cos(nu))
    cu, su = math.cos(om + nu), math.sin(om + nu)
    cn, sn, ci, si = math.cos(node), math.sin(node), math.cos(i), math.sin(i)
    rhat = np.array([cn * cu - sn * su * ci, sn * cu + cn * su * ci, su * si])
    that = np.array([-cn * su - sn * cu * ci, -sn * su + cn * cu * ci, cu * si])
    vr = math.sqrt(MU / p) * e * math.sin(nu)
    vt = math.sqrt(MU / p) * (1 + e * math.cos(nu))
    return rr * rhat, vr * rhat + vt * that


ORBITS = {
    # a km, e, i deg, M, node, omega
    "leo": (7000.0, 0.01, 50.0, 0.0, 30.0, 60.0),
    "sun-synchronous": (7200.0, 0.05, 98.0, 300.0, 120.0, 250.0),
    "near-critical": (7500.0, 0.02, 63.0, 10.0, 200.0, 90.0),
}


@pytest.fixture(scope="module", params=sorted(ORBITS))
def track(request, lib):
    a, e, i, m, node, om = ORBITS[request.param]
    r, v = initial_state(a, e, i, m, node, om)
    period = 2 * math.pi * math.sqrt(a ** 3 / MU)
    states = integrate(r, v, 3 * period, 5.0, 6)
    times = np.array([t for t, _ in states])
    osc = np.array([osculating(y) for _, y in states])
    mean = np.array([mean_of(lib, list(k)) for k in osc])
    return request.param, times, osc, mean


def unwrap_deg(x):
    return np.degrees(np.unwrap(np.radians(x)))


def linear_residual(t, x):
    coef = np.polyfit(t, x, 1)
    return np.max(np.abs(x - np.polyval(coef, t))), coef[0]


class TestAgainstIntegration:
    def test_semi_major_axis(self, track):
        name, t, osc, mean = track
        assert np.ptp(osc[:, 0]) > 5.0  # the osculating a swings by kilometres
        assert np.ptp(mean[:, 0]) < 0.08, name  # the mean a stays within tens of metres

    def test_eccentricity_and_inclination(self, track):
        name, t, osc, mean = track
        assert np.ptp(osc[:, 1]) > 3e-4
        assert np.ptp(mean[:, 1]) < 3e-5, name
        assert np.ptp(osc[:, 2]) > 5e-3
        assert np.ptp(mean[:, 2]) < 2e-4, name

    def test_angles_drift_linearly_at_the_secular_rates(self, track):
        name, t, osc, mean = track
        a, e, i = mean[0, 0], mean[0, 1], math.radians(mean[0, 2])
        n = math.sqrt(MU / a ** 3)
        fac = 1.5 * J[2] * (RE / (a * (1 - e * e))) ** 2 * n
        node_rate = -fac * math.cos(i)
        omega_rate = 0.5 * fac * (5 * math.cos(i) ** 2 - 1)

        res, rate = linear_residual(t, unwrap_deg(mean[:, 4]))
        assert res < 2e-3, name
        assert math.radians(rate) == pytest.approx(node_rate, rel=0.02)

        lon = unwrap_deg(mean[:, 3] + mean[:, 4] + mean[:, 5])
        res, rate = linear_residual(t, lon)
        assert res < 5e-3, name  # no jumps at perigee passages
        res_osc, _ = linear_residual(t, unwrap_deg(osc[:, 3] + osc[:, 4] + osc[:, 5]))
        assert res_osc > 10 * res

        res, rate = linear_residual(t, unwrap_deg(mean[:, 5]))
        assert res < 0.1, name
        assert math.radians(rate) == pytest.approx(omega_rate, abs=0.1 * abs(fac))


class TestEdgeCases:
    def test_circular_orbit(self, lib):
        m = mean_of(lib, [7000.0, 0.0, 50.0, 40.0, 30.0, 0.0])
        assert all(math.isfinite(x) for x in m)
        assert 0 < m[1] < 2e-3  # from the short-period terms alone
        lon = (m[3] + m[4] + m[5]) % 360
        assert abs((lon - 70.0 + 180) % 360 - 180) < 0.5

    def test_critical_inclination_is_finite(self, lib):
        crit = math.degrees(math.acos(math.sqrt(0.2)))
        for i in (crit - 1e-9, crit, crit + 1e-9):
            m = mean_of(lib, [7200.0, 0.01, i, 10.0, 20.0, 30.0])
            assert all(math.isfinite(x) for x in m)
            assert m[2] == pytest.approx(i, abs=0.05)

    def test_angles_in_range(self, lib):
        rng = np.random.default_rng(5)
        for _ in range(200):
            kep = [rng.uniform(6700, 40000), rng.uniform(0, 0.3), rng.uniform(1, 179),
                   rng.uniform(0, 360), rng.uniform(0, 360), rng.uniform(0, 360)]
            m = mean_of(lib, kep)
            assert all(0 <= x < 360 for x in m[3:]), kep
            assert abs(m[0] - kep[0]) < 30 and abs(m[1] - kep[1]) < 0.01

    def test_perigee_crossing_is_smooth(self, lib):
        # Mean anomaly just before and just after perigee: the mean elements
        # move by a hair, not by a turn of the equation of the centre.
        before = mean_of(lib, [7000.0, 0.05, 50.0, 359.999, 30.0, 60.0])
        after = mean_of(lib, [7000.0, 0.05, 50.0, 0.001, 30.0, 60.0])
        assert abs(before[0] - after[0]) < 1e-3
        lon_b = before[3] + before[4] + before[5]
        lon_a = after[3] + after[4] + after[5]
        assert abs((lon_a - lon_b + 180) % 360 - 180) < 0.01

    def test_independent_of_the_current_model(self, lib):
        osc = Kep(1.1, 0.01, 0.9, 0.3, 0.2, 0.1)
        outs = []
        for idx in (72, 96):
            lib["set"](idx)
            m = Kep()
            lib["keposc2mean"](ctypes.byref(m), ctypes.byref(osc))
            outs.append([m.a, m.e, m.incli, m.ma, m.node, m.omega])
        lib["set"](72)
        assert outs[0] == outs[1]

    def test_equatorial_orbit_is_not_finite(self, lib):
        m = mean_of(lib, [7000.0, 0.01, 0.0, 10.0, 0.0, 0.0])
        assert not all(math.isfinite(x) for x in m)
