"""The whole SGP4-XP propagator against a numerical integration of the
forces it models. A Cowell integration (scipy's DOP853) starts from XP's own
epoch state and carries the EGM-96 zonals J2-J5, the tesseral terms of the
orbit's resonance, the sun and the moon as point masses at the places the
library's analytic series give, radiation pressure with a cylindrical shadow
and, for the low orbit, drag in an exponential atmosphere (the library's
atmosphere is not reachable from outside, so the drag orbit fits its
ballistic coefficient as well and has the looser bounds). XP's mean elements
are then fitted to the integration over the first day, and the radial,
along-track and cross-track differences are bounded over the days after."""
import ctypes
import math

import pytest

import nativelib as nl
import pelorin_helpers as ph

np = pytest.importorskip("numpy")
integrate = pytest.importorskip("scipy.integrate")

# EGM-96 constants of the theory (km, s).
MU = 398600.4415
RE = 6378.1363
J = {2: 0.00108262668355315, 3: -2.53265648533e-6, 4: -1.61962159137e-6, 5: -2.27296082869e-7}
EARTH_RATE = 0.0043752690880113 / 60.0  # rad/s, the rate of XP's resonance angle
MU_SUN = 332946.038 * MU
MU_MOON = 0.012300034 * MU
SRP_1AU = 4.5e-6 * 1e-3  # km/s^2 per (m^2/kg) at 1 AU
AU = 149597870.7
DEG = math.pi / 180.0
XPDOTP = 1440.0 / (2.0 * math.pi)

# Unnormalised EGM-96 tesseral coefficients (l, m): (C, S) of the terms the
# resonance table holds.
TESSERAL = {
    (2, 2): (1.574460374564035e-06, -9.03803806638557e-07),
    (3, 1): (2.1926385291685853e-06, 2.6842489029677887e-07),
    (3, 2): (3.0898920688051086e-07, -2.1143761243734292e-07),
    (3, 3): (1.0054877806438434e-07, 1.972225590059065e-07),
    (4, 1): (-5.087993604038327e-07, -4.491448728393361e-07),
    (4, 2): (7.841758598437623e-08, 1.4817786829561232e-07),
    (4, 3): (5.9209940262913216e-08, -1.2007766763362668e-08),
    (4, 4): (-3.984074117662744e-09, 6.525714253704298e-09),
    (5, 2): (1.0558716839089794e-07, -5.2329193621634195e-08),
    (5, 4): (-2.299300290126956e-09, 3.8671233585093787e-10),
}
RESONANT = {
    "one per day": [(2, 2), (3, 1), (3, 2), (3, 3), (4, 1), (4, 2), (4, 3), (4, 4)],
    "two per day": [(2, 2), (3, 2), (4, 2), (4, 4), (5, 2), (5, 4)],
    "none": [],
}

# Element-set array slots.
SATNUM, EPOCH, EPHTYPE = 0, 1, 5
INCLI, NODE, ECCEN, OMEGA, MNANOM, MNMOTN, REVNUM = 20, 21, 22, 23, 24, 25, 26
BTERM, AGOM = 32, 38


def gravity_terms(terms):
    """(C, S) by (l, m) for every l <= 5: the zonals and the given tesserals."""
    cs = {(l, 0): (-j, 0.0) for l, j in J.items()}
    cs.update({lm: TESSERAL[lm] for lm in terms})
    return cs


def harmonic_acceleration(xb, yb, zb, cs, nmax=5):
    """Acceleration (km/s^2, body-fixed) of the non-central terms cs, by the
    recursion of the V and W functions for unnormalised coefficients."""
    r2 = xb * xb + yb * yb + zb * zb
    rho = RE * RE / r2
    x0, y0, z0 = RE * xb / r2, RE * yb / r2, RE * zb / r2
    size = nmax + 2
    V = [[0.0] * (size + 1) for _ in range(size + 1)]
    W = [[0.0] * (size + 1) for _ in range(size + 1)]
    V[0][0] = RE / math.sqrt(r2)
    for m in range(size + 1):
        if m > 0:
            V[m][m] = (2 * m - 1) * (x0 * V[m - 1][m - 1] - y0 * W[m - 1][m - 1])
            W[m][m] = (2 * m - 1) * (x0 * W[m - 1][m - 1] + y0 * V[m - 1][m - 1])
        if m + 1 <= size:
            V[m + 1][m] = (2 * m + 1) * z0 * V[m][m]
            W[m + 1][m] = (2 * m + 1) * z0 * W[m][m]
        for n in range(m + 2, size + 1):
            V[n][m] = ((2 * n - 1) * z0 * V[n - 1][m] - (n + m - 1) * rho * V[n - 2][m]) / (n - m)
            W[n][m] = ((2 * n - 1) * z0 * W[n - 1][m] - (n + m - 1) * rho * W[n - 2][m]) / (n - m)
    ax = ay = az = 0.0
    for (n, m), (c, s) in cs.items():
        if m == 0:
            ax -= c * V[n + 1][1]
            ay -= c * W[n + 1][1]
            az += (n + 1) * (-c * V[n + 1][0])
        else:
            f = 0.5 * (n - m + 2) * (n - m + 1)
            ax += 0.5 * (-c * V[n + 1][m + 1] - s * W[n + 1][m + 1]) + f * (c * V[n + 1][m - 1] + s * W[n + 1][m - 1])
            ay += 0.5 * (-c * W[n + 1][m + 1] + s * V[n + 1][m + 1]) + f * (-c * W[n + 1][m - 1] + s * V[n + 1][m - 1])
            az += (n - m + 1) * (-c * V[n + 1][m] - s * W[n + 1][m])
    k = MU / (RE * RE)
    return ax * k, ay * k, az * k


class Bodies:
    """Sun and moon (km, equator and equinox of date) from the library's
    analytic series, as XP takes them: at the UTC time, unit vectors and
    distances."""

    def __init__(self):
        cor = nl.load("corvane")
        dp = nl.c_double_p
        self.fn = nl.declare(cor, "CompSunMoonPos", None, ctypes.c_double, dp, dp, dp, dp)
        self.su, self.sd, self.mu, self.md = nl.darr(3), ctypes.c_double(), nl.darr(3), ctypes.c_double()

    def at(self, ds50):
        self.fn(ds50, self.su, ctypes.byref(self.sd), self.mu, ctypes.byref(self.md))
        return list(self.su), self.sd.value, list(self.mu), self.md.value


def third_body(r, unit, dist, mu):
    rb = [u * dist for u in unit]
    d = [rb[k] - r[k] for k in range(3)]
    dd3 = math.sqrt(d[0] ** 2 + d[1] ** 2 + d[2] ** 2) ** 3
    return [mu * (d[k] / dd3 - rb[k] / dist ** 3) for k in range(3)]


class Forces:
    """Right-hand side of the Cowell integration (km, km/s, s since epoch)."""

    def __init__(self, epoch, theta0, resonance, agom=0.0, drag=None):
        self.epoch, self.theta0 = epoch, theta0
        self.cs = gravity_terms(RESONANT[resonance])
        self.agom, self.drag = agom, drag  # drag: (bterm m^2/kg, rho0 kg/m^3, h0 km, scale km)
        self.bodies = Bodies()

    def __call__(self, t, y):
        x, yy, z, vx, vy, vz = y
        r2 = x * x + yy * yy + z * z
        r = math.sqrt(r2)
        k = -MU / (r2 * r)
        acc = [k * x, k * yy, k * z]
        th = self.theta0 + EARTH_RATE * t
        c, s = math.cos(th), math.sin(th)
        gx, gy, gz = harmonic_acceleration(c * x + s * yy, -s * x + c * yy, z, self.cs)
        acc[0] += c * gx - s * gy
        acc[1] += s * gx + c * gy
        acc[2] += gz
        su, sd, mu, md = self.bodies.at(self.epoch + t / 86400.0)
        pos = (x, yy, z)
        for body in (third_body(pos, su, sd, MU_SUN), third_body(pos, mu, md, MU_MOON)):
            for j in range(3):
                acc[j] += body[j]
        if self.agom:
            along = x * su[0] + yy * su[1] + z * su[2]
            lit = along >= 0.0 or r2 - along * along >= RE * RE
            if lit:
                p = self.agom * SRP_1AU / (sd / AU) ** 2
                for j in range(3):
                    acc[j] -= p * su[j]
        if self.drag:
            bterm, rho0, h0, scale = self.drag
            rho = rho0 * math.exp(-(r - RE - h0) / scale)
            w = EARTH_RATE
            rel = (vx + w * yy, vy - w * x, vz)
            vr = math.sqrt(rel[0] ** 2 + rel[1] ** 2 + rel[2] ** 2)
            f = -0.5 * bterm * rho * 1e3 * vr  # rho in kg/m^3 -> per km: 1e3
            for j in range(3):
                acc[j] += f * rel[j]
        return [vx, vy, vz, acc[0], acc[1], acc[2]]


def cowell(forces, state0, times_s, rtol=1e-11):
    sol = integrate.solve_ivp(forces, (0.0, times_s[-1]), state0, method="DOP853", t_eval=times_s, rtol=rtol,
                              atol=1e-9)
    assert sol.success, sol.message
    return sol.y.T


# ---------------------------------------------------------------- XP side


def equinoctial(o):
    """(af, ag, chi, psi, L, n rev/day, I) of array elements (degrees), in the
    retrograde form (I = -1) above 90 degrees."""
    I = -1 if o["incli"] > 90.0 else 1
    i, node, e, w, ma = o["incli"] * DEG, o["node"] * DEG, o["e"], o["omega"] * DEG, o["ma"] * DEG
    t = math.tan(i / 2) ** I
    return [e * math.cos(w + I * node), e * math.sin(w + I * node), t * math.sin(node), t * math.cos(node),
            ma + w + I * node, o["revday"], I]


def from_equinoctial(q):
    af, ag, chi, psi, L, revday, I = q
    e = math.hypot(af, ag)
    varpi = math.atan2(ag, af)
    node = math.atan2(chi, psi)
    i = 2 * math.atan(math.hypot(chi, psi))
    if I < 0:
        i = math.pi - i
    return dict(incli=i / DEG, node=(node / DEG) % 360, e=e, omega=((varpi - I * node) / DEG) % 360,
                ma=((L - varpi) / DEG) % 360, revday=revday)


class Xp(ph.PelorinApi):
    def __init__(self):
        super().__init__()
        self.add_array = nl.declare(self.tes, "TleAddSatFrArray", ctypes.c_int64, nl.c_double_p, ctypes.c_char_p)
        self.sequence = 0

    def positions(self, o, times_min, *, epoch, bterm=0.0, agom=0.0):
        """XP positions (km) at the times of a fresh satellite of elements o."""
        self.sequence += 1
        xa = [0.0] * 64
        for k, v in {SATNUM: 90000 + self.sequence % 9000, EPOCH: epoch, EPHTYPE: 4, INCLI: o["incli"],
                     NODE: o["node"], ECCEN: o["e"], OMEGA: o["omega"], MNANOM: o["ma"], MNMOTN: o["revday"],
                     REVNUM: 1, BTERM: bterm, AGOM: agom}.items():
            xa[k] = v
        key = self.add_array(nl.darr(xa), nl.buf("U" + " " * 8))
        assert key > 0, nl.last_error()
        try:
            assert self.init(key) == 0, nl.last_error()
            out = []
            for t in times_min:
                rc, pos, vel, _ = self.mse(key, t)
                assert rc == 0, (t, nl.last_error())
                out.append(pos + vel)
            return np.array(out)
        finally:
            self.remove(key)
            self.tle_remove(key)


@pytest.fixture(scope="module")
def xp():
    api = Xp()
    yield api
    api.close()


def rtn(ref, other):
    """Radial, along-track and cross-track parts of other - ref (km)."""
    out = []
    for s, p in zip(ref, other):
        r, v = s[:3], s[3:]
        ur = r / np.linalg.norm(r)
        h = np.cross(r, v)
        un = h / np.linalg.norm(h)
        ut = np.cross(un, ur)
        d = p[:3] - r
        out.append((d @ ur, d @ ut, d @ un))
    return np.array(out)


def fit(xp, o, times_min, truth, *, epoch, bterm, agom, fit_drag):
    """XP's elements (and ballistic coefficient) fitted to the truth
    positions by Gauss-Newton with finite differences."""
    *q, I = equinoctial(o)
    q = np.array(q)
    params = np.append(q, bterm) if fit_drag else q
    steps = np.array([1e-7, 1e-7, 1e-7, 1e-7, 1e-7, 1e-8 * o["revday"], 1e-3 * max(bterm, 1e-6)])[: len(params)]

    def residual(p):
        b = p[6] if fit_drag else bterm
        pos = xp.positions(from_equinoctial([*p[:6], I]), times_min, epoch=epoch, bterm=b, agom=agom)[:, :3]
        return (pos - truth).ravel()

    for _ in range(4):
        r0 = residual(params)
        jac = np.column_stack([(residual(params + np.eye(len(params))[k] * steps[k]) - r0) / steps[k]
                               for k in range(len(params))])
        delta = np.linalg.lstsq(jac, -r0, rcond=None)[0]
        params = params + delta
        if np.max(np.abs(delta / steps)) < 1e-2:
            break
    b = params[6] if fit_drag else bterm
    return from_equinoctial([*params[:6], I]), b


EPOCH_DS50 = 26000.25  # 2021 March 8, 6h UTC


# name: elements, resonance, radiation coefficient, drag (bterm, exponential
# atmosphere: density at a height, scale height), sampling step (min),
# epoch; bounds (radial, along-track, cross-track km) over the three days
# and (radial, along-track) over the first. The figures measured: Molniya
# 0.071/0.090/0.036 and 0.035/0.031 km (at the later epoch 0.036/0.065/0.115
# and 0.011/0.021), GEO 0.002/0.012/0.001, the drag orbit 0.099/0.51/0.014,
# and a retrograde Molniya orbit just outside the refused band below 180
# degrees 0.16/0.42/0.035 and 0.10/0.075 (its error grows as the inclination
# nears 180 degrees: 0.28 km along track at 179.5).
# With the mean of the lunar-solar periodic mean motion left in, the
# Molniya's first day is 0.099/0.058 km off (later epoch 0.097/0.074) and its
# three days 0.172/0.172.
CASES = {
    "drag leo": (dict(incli=51.6, node=30.0, e=0.0008, omega=40.0, ma=50.0, revday=15.3), "none", 0.02,
                 (0.02, 3.0e-12, 420.0, 60.0), 10.0, EPOCH_DS50, (0.15, 0.8, 0.03), (0.05, 0.08)),
    "molniya": (dict(incli=63.4, node=300.0, e=0.70, omega=270.0, ma=0.0, revday=2.006), "two per day", 0.0,
                None, 20.0, EPOCH_DS50, (0.1, 0.13, 0.06), (0.05, 0.05)),
    "molniya later": (dict(incli=63.4, node=300.0, e=0.70, omega=270.0, ma=0.0, revday=2.006), "two per day", 0.0,
                      None, 20.0, EPOCH_DS50 + 17.75, (0.06, 0.1, 0.15), (0.03, 0.04)),
    "retrograde molniya": (dict(incli=179.7, node=300.0, e=0.70, omega=270.0, ma=0.0, revday=2.006), "two per day",
                           0.0, None, 20.0, EPOCH_DS50, (0.25, 0.6, 0.06), (0.15, 0.12)),
    "geo": (dict(incli=0.05, node=80.0, e=0.0003, omega=10.0, ma=200.0, revday=1.0027), "one per day", 0.03,
            None, 40.0, EPOCH_DS50, (0.01, 0.03, 0.005), (0.01, 0.03)),
}
DAYS = 3


def measured(xp, name):
    o, resonance, agom, drag, step, epoch = CASES[name][:6]
    bterm = drag[0] if drag else 0.0
    times = np.arange(0.0, DAYS * 1440.0 + step / 2, step)
    start = xp.positions(o, [0.0], epoch=epoch, bterm=bterm, agom=agom)[0]
    theta0 = nl.declare(nl.load("horvik"), "ThetaGrnwchFK5", ctypes.c_double, ctypes.c_double)(epoch)
    forces = Forces(epoch, theta0, resonance, agom=agom, drag=drag)
    truth = cowell(forces, list(start), times * 60.0)
    first = times <= 1440.0
    fitted, b = fit(xp, o, times[first], truth[first, :3], epoch=epoch, bterm=bterm, agom=agom,
                    fit_drag=drag is not None)
    return times, rtn(truth, xp.positions(fitted, times, epoch=epoch, bterm=b, agom=agom))


@pytest.mark.parametrize("name", CASES)
def test_xp_follows_the_integration_of_its_forces(xp, name):
    times, d = measured(xp, name)
    span, first = CASES[name][6:]
    worst = np.max(np.abs(d), axis=0)
    worst_first = np.max(np.abs(d[times <= 1440.0]), axis=0)
    for k, label in enumerate(("radial", "along-track", "cross-track")):
        assert worst[k] < span[k], (name, label, worst[k])
    for k, label in enumerate(("radial", "along-track")):
        assert worst_first[k] < first[k], (name, "first day", label, worst_first[k])
