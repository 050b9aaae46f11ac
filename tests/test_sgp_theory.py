"""The SGP (PPT3) theory of libpelorin through the exports: type-3 element
sets set up and propagate, stay close to SGP4 for the same elements, carry
the theory's velocity scale, advance with the drag polynomial, are
independent of the order of requests, refuse bad times with a message and
survive a re-epoch."""
import ctypes
import math

import pytest

import nativelib as nl
import pelorin_helpers as ph
from header_helpers import pelorin_h as H

KE_TU = 0.07436691613317341 * 13.446893238333153  # ke x TU, 1.0000039817

LEO = ("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
       "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774")
ECC = ("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
       "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667")
GEO = ("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119")
MOLNIYA = ("1 26975U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809",
           "2 26975  68.4714 236.1303 5602877 123.7484 302.5767  2.05657553 67521")


def checksum(line):
    s = sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line[:68])
    return line[:68] + str(s % 10)


def as_type(lines, ephtype, *, ndot=None, bstar=None, satnum=None, ecc=None):
    """The element set with another ephemeris type (drag fields, number,
    eccentricity)."""
    l1, l2 = lines
    if satnum is not None:
        l1 = l1[:2] + f"{satnum:05d}" + l1[7:]
        l2 = checksum(l2[:2] + f"{satnum:05d}" + l2[7:])
    if ecc is not None:
        l2 = checksum(l2[:26] + ecc + l2[33:])
    if ndot is not None:
        l1 = l1[:33] + ndot + l1[43:]
    if bstar is not None:
        l1 = l1[:53] + bstar + l1[61:]
    l1 = l1[:62] + str(ephtype) + l1[63:]
    return checksum(l1), l2


class Api(ph.PelorinApi):
    def __init__(self):
        super().__init__()
        i64 = ctypes.c_int64
        d = ctypes.c_double
        self.add_lines = nl.declare(self.tes, "TleAddSatFrLines", i64, ctypes.c_char_p, ctypes.c_char_p)
        self.reepoch_fn = nl.declare(self.pel, "Sgp4ReepochTLE", ctypes.c_int32, i64, d, ctypes.c_char_p,
                                     ctypes.c_char_p)

    def sat(self, lines, expect=0):
        key = self.add_lines(nl.buf(lines[0]), nl.buf(lines[1]))
        assert key > 0, nl.last_error()
        self.keys.append(key)
        assert self.init(key) == expect, nl.last_error()
        return key


api = ph.api_fixture(Api)
dist = ph.dist


@pytest.mark.parametrize("lines, ten_days", [(LEO, 15.0), (ECC, 15.0), (GEO, 150.0), (MOLNIYA, 15.0)],
                         ids=["leo", "eccentric", "geo", "molniya"])
def test_type3_stays_close_to_sgp4_for_the_same_elements(api, lines, ten_days):
    # Same Kozai elements without drag: SGP4 and SGP share the secular J2 and
    # J3 structure and differ by second-order, J4/J5, lunar-solar periodic
    # and (deep space) resonance details, a few km over a day. Over ten days
    # the geostationary set drifts along-track by about 80 km: SDP4 adds the
    # lunar-solar mean-anomaly rate (1.3e-7 rad/min here) to the element
    # set's mean motion, while SGP takes that mean motion as the whole rate.
    sgp = api.sat(as_type(lines, 3, ndot=" .00000000"))
    sgp4 = api.sat(as_type(lines, 0, bstar=" 00000-0"))
    for t in (0.0, 47.0, 360.0, 1440.0, -1440.0, 14400.0):
        p3, v3 = api.state(sgp, t)
        p0, v0 = api.state(sgp4, t)
        assert dist(p3, p0) < (ten_days if abs(t) > 1440.0 else 15.0), t
        assert dist(v3, v0) < 0.01, t
        r = math.sqrt(sum(x * x for x in p3))
        assert 6400.0 < r < 50000.0


@pytest.mark.parametrize("lines, revday", [(LEO, 15.56387291), (ECC, 10.82419157)], ids=["leo", "eccentric"])
def test_velocity_is_ke_tu_times_the_position_rate(api, lines, revday):
    # The ER/TU velocity leaves with the km/s factor of ER per 1/ke minutes:
    # over whole orbits it is ke x TU = 1 + 4.0e-6 times the rate of the
    # position, up to the theory's second-order mismatch of about 2e-6 (SGP4
    # shows the same for this LEO set).
    key = api.sat(as_type(lines, 3, ndot=" .00000000"))
    period = 1440.0 / revday
    h = 1.0 / 60.0  # one second, a whole number of milliseconds
    ratios = []
    for k in range(60):
        t = period * k / 60.0
        pm, _ = api.state(key, t - h)
        pp, _ = api.state(key, t + h)
        _, v = api.state(key, t)
        fd = [(b - a) / (2.0 * h * 60.0) for a, b in zip(pm, pp)]
        ratios.append(sum(x * y for x, y in zip(v, fd)) / sum(y * y for y in fd))
    mean = sum(ratios) / len(ratios)
    assert mean == pytest.approx(KE_TU, abs=3e-6)


def test_drag_advances_the_mean_longitude_by_ndot_t_squared(api):
    ndot = 8.885e-5  # rev/day^2, half the first derivative
    drag = api.sat(as_type(LEO, 3))
    free = api.sat(as_type(LEO, 3, ndot=" .00000000", satnum=90001))
    t = 1440.0
    pd, _ = api.state(drag, t)
    pf, vf = api.state(free, t)
    rd = math.sqrt(sum(x * x for x in pd))
    rf = math.sqrt(sum(x * x for x in pf))
    cosang = sum(x * y for x, y in zip(pd, pf)) / (rd * rf)
    ahead = sum(x * y for x, y in zip([a - b for a, b in zip(pd, pf)], vf)) > 0
    expected = ndot * 2.0 * math.pi / 1440.0 ** 2 * t ** 2  # rad
    assert ahead
    assert math.acos(min(1.0, cosang)) == pytest.approx(expected, rel=0.05)
    # The orbit shrinks: -(4/3) ndot a / n per unit time in the mean a.
    assert rd < rf


@pytest.mark.parametrize("lines", [GEO, MOLNIYA], ids=["one-day", "half-day"])
def test_resonant_results_do_not_depend_on_the_order_of_requests(api, lines):
    key = api.sat(as_type(lines, 3))
    first = api.mse(key, 5000.0)
    for t in (100.0, -3000.0, 20000.0, 0.0):
        assert api.mse(key, t)[0] == 0
    assert api.mse(key, 5000.0) == first
    other = api.sat(as_type(lines, 3, satnum=90002))
    assert api.mse(other, 5000.0) == first
    # Forward and backward from epoch both work and stay on the orbit.
    for t in (-14400.0, 14400.0):
        p, _ = api.state(key, t)
        assert 6400.0 < math.sqrt(sum(x * x for x in p)) < 50000.0


def test_times_are_rounded_to_the_millisecond(api):
    key = api.sat(as_type(LEO, 3))
    a = api.mse(key, 250.0)
    b = api.mse(key, 250.0 + 1e-9)
    assert a[1] == b[1] and a[2] == b[2]
    assert a[3] != b[3] or 1e-9 / 1440.0 < 1e-16 * a[3]


@pytest.mark.parametrize("lines, t, code, text", [
    (LEO, float("nan"), H.GP_ERR_FAILED, "propppt3: Time is not a finite number."),
    (LEO, float("inf"), H.GP_ERR_FAILED, "propppt3: Time is not a finite number."),
    (GEO, 2e9, H.GP_ERR_FAILED, "propppt3: Time is too far from epoch for the resonance integration"),
    (as_type(LEO, 3, ecc="0000000"), 1e9, H.GP_ERR_ANEGATIVE, "propppt3: Mean semi-major axis is not positive"),
])
def test_bad_times_give_status_2_with_a_message(api, lines, t, code, text):
    # A circular orbit keeps e = 0 while its mean a decays through 0.
    key = api.sat(as_type(lines, 3))
    rc, pos, vel, _ = api.mse(key, t)
    assert rc == code
    assert nl.last_error().startswith(text), nl.last_error()
    assert pos == [0.0] * 3 and vel == [0.0] * 3


def with_inclination(lines, incl):
    l1, l2 = lines
    return l1, checksum(l2[:8] + incl + l2[16:])


@pytest.mark.parametrize("lines, t, code, text", [
    (with_inclination(LEO, "179.9990"), 0.0, H.GP_ERR_IUNDEFINED,
     "propppt3: Osculating inclination is undefined, cos i = "),
    (with_inclination(LEO, "180.0000"), 100.0, H.GP_ERR_IUNDEFINED,
     "propppt3: Osculating inclination is undefined, cos i = "),
    (as_type(GEO, 3, ecc="9990000"), 10.0, H.GP_ERR_IUNDEFINED,
     "propppt3: Osculating inclination is undefined, cos i = "),
])
def test_failure_codes_come_with_a_message(api, lines, t, code, text):
    key = api.sat(as_type(lines, 3))
    nl.load("hestal").tracelogerror(b"", 0)
    rc, pos, vel, _ = api.mse(key, t)
    assert rc == code
    assert nl.last_error().startswith(text) and "SatNum: " in nl.last_error(), nl.last_error()
    assert pos == [0.0] * 3 and vel == [0.0] * 3


@pytest.mark.parametrize("lines", [LEO, ECC, GEO, MOLNIYA], ids=["leo", "eccentric", "geo", "molniya"])
@pytest.mark.parametrize("days", [1.0, 5.0, -3.0])
def test_reepoched_set_reproduces_the_state(api, lines, days):
    # The re-epoch reports the Kozai mean motion advanced to the new epoch
    # (drag polynomial and resonance); the new set, read back from its text,
    # follows the old one to within the rounding of the text fields.
    key = api.sat(as_type(lines, 3))
    rc, _, _, ds50 = api.mse(key, 0.0)
    assert rc == 0
    l1, l2 = nl.buf(), nl.buf()
    assert api.reepoch_fn(key, ds50 + days, l1, l2) == 0, nl.last_error()
    new = (nl.text(l1)[:69], nl.text(l2)[:69])
    assert new[0][62] == "3"
    moved = api.sat(new)
    for t in (0.0, 300.0, 1440.0):
        p_old, _ = api.state(key, days * 1440.0 + t)
        p_new, _ = api.state(moved, t)
        assert dist(p_old, p_new) < 1.0, t


def test_fk4_catalogue_refuses_type3_as_well(api, ulmeth):
    setfk = nl.declare(ulmeth, "EnvSetFkIdx", ctypes.c_int, ctypes.c_int)
    key = api.sat(as_type(LEO, 3))
    setfk(4)
    try:
        rc, pos, _, _ = api.mse(key, 50.0)
    finally:
        setfk(5)
    assert rc == H.GP_ERR_BADFK
    assert nl.last_error() == "Sgp4Update: Error - FK model must be set to FK5 for SGP4 to work"
    assert pos == [0.0] * 3
    assert api.mse(key, 50.0)[0] == 0


# CBERS 2: near-circular (e = 8.84e-5), sun-synchronous.
CIRC = ("1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
        "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550")
A_KM = 7170.0  # its semi-major axis, near enough


class ArrayApi(Api):
    """Type-3 satellites from element arrays, so that e, perigee and mean
    anomaly can be changed by less than the text fields resolve."""

    def __init__(self):
        super().__init__()
        self.add_array = nl.declare(self.tes, "TleAddSatFrArray", ctypes.c_int64, nl.c_double_p, ctypes.c_char_p)
        self.to_array = nl.declare(self.tes, "TleDataToArray", ctypes.c_int, ctypes.c_int64, nl.c_double_p,
                                   ctypes.c_char_p)
        self.next_satnum = 91000

    def elements(self, lines):
        key = self.add_lines(nl.buf(lines[0]), nl.buf(lines[1]))
        assert key > 0, nl.last_error()
        xa, xs = nl.darr(64), nl.buf()
        assert self.to_array(key, xa, xs) == 0, nl.last_error()
        self.tle_remove(key)
        return list(xa), xs

    def position(self, xa, xs, t, *, ecc, domega):
        """Position at t of the set with eccentricity ecc and the perigee
        turned by domega degrees at a fixed mean longitude."""
        xa = list(xa)
        self.next_satnum += 1
        xa[0] = self.next_satnum
        xa[22] = ecc
        xa[23] += domega
        xa[24] -= domega
        key = self.add_array(nl.darr(xa), xs)
        assert key > 0, nl.last_error()
        self.keys.append(key)
        assert self.init(key) == 0, nl.last_error()
        return self.state(key, t)[0]


array_api = ph.api_fixture(ArrayApi)


def agstep(xa, ecc, dag):
    """(eccentricity, perigee turn in degrees) for ag = e sin(omega + node)
    moved by dag at a fixed af."""
    lp = math.radians(xa[23] + xa[21])
    af, ag = ecc * math.cos(lp), ecc * math.sin(lp) + dag
    turn = math.degrees(math.atan2(ag, af) - lp)
    return math.hypot(af, ag), (turn + 180.0) % 360.0 - 180.0


@pytest.mark.parametrize("ecc", [8.84e-5, 1e-5])
def test_near_circular_position_moves_with_the_eccentricity_vector_by_about_de_a(array_api, ecc):
    # Over a day a small change of (af, ag) at a fixed mean longitude moves
    # the position by a few a de, however small e is: nothing is divided by
    # e on the way to the position. (The theory's own a de scale is 2 a from
    # the equation of the centre.)
    xa, xs = array_api.elements(as_type(CIRC, 3, ndot=" .00000000"))
    de = 1e-6
    for t in (0.0, 1440.0):
        plus = array_api.position(xa, xs, t, ecc=ecc + de, domega=0.0)
        minus = array_api.position(xa, xs, t, ecc=ecc - de, domega=0.0)
        assert dist(plus, minus) / (2 * de) < 2.5 * A_KM, t
        ends = [array_api.position(xa, xs, t, ecc=e, domega=w) for e, w in (agstep(xa, ecc, s * de) for s in (1, -1))]
        assert dist(*ends) / (2 * de) < 2.5 * A_KM, t


def test_near_circular_mean_longitude_drifts_with_the_perigee_by_the_lunar_solar_rate(array_api):
    # The theory takes the element set's mean motion as the whole rate of
    # the mean anomaly and folds the lunar-solar mean-anomaly rate into a,
    # while the perigee keeps its lunar-solar rate. That rate depends on the
    # perigee itself at order e^0 (2.04e-5 rad/day per rad here), so at a
    # fixed mean longitude the position drifts by about a x 2.04e-5 per day
    # and per radian of perigee, whatever e is: bounded in the perigee, not
    # growing like 1/e.
    xa, xs = array_api.elements(as_type(CIRC, 3, ndot=" .00000000"))
    dw = 1e-3  # degrees
    drift = {}
    for ecc in (8.84e-5, 1e-5):
        t = 10 * 1440.0
        ends = [array_api.position(xa, xs, t, ecc=ecc, domega=s * dw) for s in (1, -1)]
        drift[ecc] = dist(*ends) / (2 * math.radians(dw))  # km per radian
        assert drift[ecc] < A_KM * 2.04e-5 * 10 * 2.0, ecc
    assert drift[1e-5] == pytest.approx(drift[8.84e-5], rel=0.3)
