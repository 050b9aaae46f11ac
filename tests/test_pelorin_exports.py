"""The propagation exports of libpelorin: output shapes, time rules, status
codes and messages, set-up refusals and the guarded inputs."""
import ctypes
import math
import time

import pytest

sgp4 = pytest.importorskip("sgp4")
from sgp4.api import WGS72, Satrec  # noqa: E402

import nativelib as nl  # noqa: E402
from header_helpers import enum_constants, pelorin_h as H, slots  # noqa: E402
from pelorin_helpers import elset_key_mode  # noqa: E402
from test_sgp4_verification import CASES, Pelorin, maxdiff, reference  # noqa: E402
import native_api as native

MU = 398600.8
RE = 6378.135

# near-Earth, deep space one-day resonant, deep space half-day resonant
NEAR = ("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
        "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667")
GEO = ("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
       "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119")
MOLNIYA = ("1 26975U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809",
           "2 26975  68.4714 236.1303 5602877 123.7484 302.5767  2.05657553 67521")


@pytest.fixture(scope="module")
def pel(pelorin, tessaly, hestal):
    """The entries, with registry keys (not address keys) for the module."""
    with elset_key_mode(hestal, 0):
        yield Pelorin()


def elset_array(slots=None):
    """An element-set array of a near-Earth satellite, slots overridden."""
    xa = [0.0] * 64
    base = {0: 90001, 1: 20000.5, 4: 1e-4, 5: 0, 20: 51.6, 21: 100.0, 22: 0.001, 23: 90.0,
            24: 45.0, 25: 15.5, 26: 1234}
    base.update(slots or {})
    for k, v in base.items():
        xa[k] = v
    return xa


def add_array(pel, xa, add=None):
    key = (add or pel.add_array)(nl.darr(xa), nl.buf("U" + " " * 8))
    assert key > 0, nl.last_error()
    return key


def rv2coe(r, v):
    """Osculating a (km), e, i, M (deg) of a state, independently."""
    rm = math.sqrt(sum(x * x for x in r))
    v2 = sum(x * x for x in v)
    a = 1.0 / (2.0 / rm - v2 / MU)
    h = [r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]]
    hm = math.sqrt(sum(x * x for x in h))
    rv = sum(x * y for x, y in zip(r, v))
    ev = [((v2 - MU / rm) * r[j] - rv * v[j]) / MU for j in range(3)]
    e = math.sqrt(sum(x * x for x in ev))
    inc = math.degrees(math.acos(h[2] / hm))
    cosE = (1 - rm / a) / e
    sinE = rv / (e * math.sqrt(MU * a))
    E = math.atan2(sinE, cosE)
    M = math.degrees(E - e * math.sin(E)) % 360.0
    return a, e, inc, M


# ------------------------------------------------------------ output shapes

def test_full_state_agrees_with_the_single_entries(pel):
    with pel.satellite(*NEAR) as key:
        t = 1234.5
        st, x = pel.full(key, H.SGP4_TIMETYPE_MSE, t)
        assert st == 0, nl.last_error()
        st, ds50, pos, vel, llh = pel.mse(key, t)
        assert st == 0
        assert x[H.XA_FULLSTATE_DS50UTC] == ds50 and x[H.XA_FULLSTATE_MSE] == t
        assert maxdiff(slots(x, H.XA_FULLSTATE_POS), pos) < 1e-9
        assert maxdiff(slots(x, H.XA_FULLSTATE_VEL), vel) < 1e-12
        assert maxdiff(slots(x, H.XA_FULLSTATE_LLH), llh) < 1e-9
        rev = x[H.XA_FULLSTATE_REVNUM]
        assert rev == int(rev) and 0 <= rev < 100000
        mean, osc = slots(x, H.XA_FULLSTATE_MEANKEP, 6), slots(x, H.XA_FULLSTATE_OSCKEP, 6)
        a_mean, e_mean = mean[0], mean[1]
        assert x[H.XA_FULLSTATE_APOGEE] == pytest.approx(a_mean * (1 + e_mean), rel=1e-14)
        assert x[H.XA_FULLSTATE_PERIGEE] == pytest.approx(a_mean * (1 - e_mean), rel=1e-14)
        # nodal period close to the anomalistic one of the mean motion
        n = math.sqrt(MU / a_mean ** 3) * 60.0  # rad/min
        assert x[H.XA_FULLSTATE_NODALPER] == pytest.approx(2 * math.pi / n, rel=2e-3)
        # osculating elements of the same state, computed independently
        a, e, inc, M = rv2coe(pos, vel)
        assert osc[0] == pytest.approx(a, rel=1e-9)
        assert osc[1] == pytest.approx(e, abs=1e-9)
        assert osc[2] == pytest.approx(inc, abs=1e-8)
        assert osc[3] == pytest.approx(M, abs=1e-6)
        assert all(0 <= angle < 360 for angle in mean[3:] + osc[3:])  # M, node, omega
        assert x[H.XA_FULLSTATE_OSCKEP + 6:] == [0.0] * 37


def test_full_state_at_epoch_holds_the_element_set(pel):
    with pel.satellite(*NEAR) as key:
        st, x = pel.full(key, H.SGP4_TIMETYPE_MSE, 0.0)
        assert st == 0
        assert x[H.XA_FULLSTATE_MSE] == 0.0 and x[H.XA_FULLSTATE_DS50UTC] == pel.epoch(key)
        ref = Satrec.twoline2rv(*NEAR, WGS72)
        a, e, inc, ma, node, omega = slots(x, H.XA_FULLSTATE_MEANKEP, 6)
        assert e == pytest.approx(ref.ecco, abs=1e-15)
        assert inc == pytest.approx(34.2682, abs=1e-12)
        assert ma == pytest.approx(19.3264, abs=1e-12)
        assert node == pytest.approx(348.7242, abs=1e-12)
        assert omega == pytest.approx(331.7664, abs=1e-12)
        a_brouwer = (WGS72_KE / ref.no_kozai) ** (2.0 / 3.0)  # Kozai a, close to Brouwer's
        assert a == pytest.approx(a_brouwer * RE, rel=1e-3)
        # 41366 revolutions at epoch, and the satellite has just crossed the
        # ascending node (argument of latitude 1e-5 rad): the next one counts
        assert x[H.XA_FULLSTATE_REVNUM] == 41367


WGS72_KE = 60.0 / math.sqrt(RE ** 3 / MU)


def test_time_types_and_the_last_time_rule(pel):
    with pel.satellite(*NEAR) as key:
        st, x_t = pel.full(key, H.SGP4_TIMETYPE_MSE, 600.0)
        assert st == 0
        st, x_last = pel.full(key, H.SGP4_TIMETYPE_DS50UTC, 0.0)  # 0.0 = the last propagation time
        assert st == 0 and x_last == x_t
        st, mse, pos, vel, llh = pel.ds50(key, 0.0)
        assert st == 0 and mse == 600.0
        assert pos == slots(x_t, H.XA_FULLSTATE_POS) and llh == slots(x_t, H.XA_FULLSTATE_LLH)
        st, x = pel.full(key, 2, 600.0)  # no time type
        assert st == 2 and x == [0.0] * H.XA_FULLSTATE_SIZE
        assert nl.last_error() == "PelorinAll: The user entered an invalid time type"
        # a ds50 time of the first type gives the same state
        st, x_ds50 = pel.full(key, H.SGP4_TIMETYPE_DS50UTC, x_t[H.XA_FULLSTATE_DS50UTC])
        assert st == 0 and maxdiff(slots(x_ds50, H.XA_FULLSTATE_POS), slots(x_t, H.XA_FULLSTATE_POS)) < 1e-6


def test_prop_out_repropagates_to_the_last_time(pel):
    with pel.satellite(*NEAR) as key:
        st, x = pel.full(key, H.SGP4_TIMETYPE_MSE, 321.0)
        out = nl.darr(8, fill=-7.0)
        assert pel.propout_fn(key, 2, out) == 0  # nodal period, apogee, perigee
        assert list(out[:3]) == slots(x, H.XA_FULLSTATE_NODALPER) and list(out[3:]) == [-7.0] * 5
        assert pel.propout_fn(key, 1, out) == 0 and out[0] == x[H.XA_FULLSTATE_REVNUM]
        assert pel.propout_fn(key, 3, out) == 0 and list(out[:6]) == slots(x, H.XA_FULLSTATE_MEANKEP, 6)
        assert pel.propout_fn(key, 4, out) == 0 and list(out[:6]) == slots(x, H.XA_FULLSTATE_OSCKEP, 6)
        out = nl.darr(8, fill=-7.0)
        assert pel.propout_fn(key, 5, out) == 0 and list(out) == [-7.0] * 8


def geodetic(x, y, z, a=RE, f=1 / 298.26):
    """Latitude, longitude (deg) and height (km) by fixed-point iteration."""
    e2 = f * (2 - f)
    p = math.hypot(x, y)
    lat = math.atan2(z, p * (1 - e2))
    for _ in range(50):
        n = a / math.sqrt(1 - e2 * math.sin(lat) ** 2)
        h = p / math.cos(lat) - n
        lat = math.atan2(z, p * (1 - e2 * n / (n + h)))
    n = a / math.sqrt(1 - e2 * math.sin(lat) ** 2)
    return math.degrees(lat), math.degrees(math.atan2(y, x)), p / math.cos(lat) - n


def test_geodetic_output_against_an_iterative_conversion(pel, horvik):
    thgr = native.horvik.ThetaGrnwchFK5
    with pel.satellite(*NEAR) as key:
        for t in (0.0, 100.0, 777.0, 3000.0):
            st, ds50, pos, _, llh = pel.mse(key, t)
            assert st == 0
            th = thgr(ds50)
            x = pos[0] * math.cos(th) + pos[1] * math.sin(th)
            y = -pos[0] * math.sin(th) + pos[1] * math.cos(th)
            lat, lon, h = geodetic(x, y, pos[2])
            assert llh[0] == pytest.approx(lat, abs=1e-5)
            assert llh[1] == pytest.approx(lon % 360.0, abs=1e-7)
            assert llh[2] == pytest.approx(h, abs=1e-3)
            assert 0.0 <= llh[1] < 360.0


def test_revolution_number_steps_at_the_ascending_node(pel):
    with pel.satellite(*NEAR) as key:
        revs, zs = [], []
        for i in range(0, 2000):
            st, x = pel.full(key, H.SGP4_TIMETYPE_MSE, i * 1.0)
            revs.append(x[H.XA_FULLSTATE_REVNUM])
            zs.append(x[H.XA_FULLSTATE_POS + 2])
        crossings = [i for i in range(1, len(zs)) if zs[i - 1] < 0.0 <= zs[i]]
        assert len(crossings) >= 10
        for i in crossings:
            assert revs[i] == revs[i - 1] + 1
        steps = [i for i in range(1, len(revs)) if revs[i] != revs[i - 1]]
        assert steps == crossings


# --------------------------------------------------------- failures and codes

def test_header_names_keep_their_values():
    """Programs built against pelorin.h hold these values: the names may
    not move."""
    values = enum_constants("pelorin.h")
    assert {n: v for n, v in values.items() if n.startswith("GP_ERR_")} == {
        "GP_ERR_NONE": 0, "GP_ERR_BADFK": 1, "GP_ERR_ANEGATIVE": 2, "GP_ERR_FAILED": 2,
        "GP_ERR_ATOOLARGE": 3, "GP_ERR_EHYPERPOLIC": 4, "GP_ERR_ENEGATIVE": 5, "GP_ERR_MATOOLARGE": 6,
        "GP_ERR_E2TOOLARGE": 7, "GP_ERR_IUNDEFINED": 8, "GP_ERR_NNEGATIVE": 9, "GP_ERR_DRAGECCEN": 10,
        "GP_ERR_BADTHEORY": 99}
    assert (values["SGP4_TIMETYPE_MSE"], values["SGP4_TIMETYPE_DS50UTC"]) == (0, 1)
    assert {n: v for n, v in values.items() if n.startswith("XA_FULLSTATE_")} == {
        "XA_FULLSTATE_DS50UTC": 0, "XA_FULLSTATE_MSE": 1, "XA_FULLSTATE_POS": 2, "XA_FULLSTATE_VEL": 5,
        "XA_FULLSTATE_LLH": 8, "XA_FULLSTATE_REVNUM": 11, "XA_FULLSTATE_NODALPER": 12,
        "XA_FULLSTATE_APOGEE": 13, "XA_FULLSTATE_PERIGEE": 14, "XA_FULLSTATE_MEANKEP": 15,
        "XA_FULLSTATE_OSCKEP": 21, "XA_FULLSTATE_SIZE": 64}


def test_unknown_key_gives_the_lookup_message_and_zero_outputs(pel):
    st, ds50, pos, vel, llh = pel.mse(987654321, 10.0)
    assert st == 2 and ds50 == 0.0 and pos == vel == llh == [0.0] * 3
    assert nl.last_error().startswith("FindRecPtr: ")
    st, pos, vel = pel.posvel(987654321, 20000.0)
    assert st == 2 and pos == vel == [0.0] * 3
    assert pel.remove(987654321) == 2
    assert nl.last_error() == "RemoveNode: Unable to locate this key " + f"{987654321:19d}" + " in its binary tree."


def test_quick_entry_is_no_longer_supported(pel):
    ds50 = ctypes.c_double()
    pos, vel = nl.darr(3, fill=1.0), nl.darr(3, fill=1.0)
    assert pel.quick_fn(5, 1.0, ctypes.byref(ds50), pos, vel) == 2
    assert list(pos) == list(vel) == [0.0] * 3
    assert nl.last_error() == "PelorinMseQuick: This function is no longer supported."


def test_fk4_catalogue_refuses_every_propagation(pel, ulmeth):
    setfk = native.ulmeth.EnvSetFkIdx
    with pel.satellite(*NEAR) as key:
        setfk(4)
        try:
            st, *_ = pel.mse(key, 50.0)
            assert st == H.GP_ERR_BADFK
            assert nl.last_error() == "Sgp4Update: Error - FK model must be set to FK5 for SGP4 to work"
        finally:
            setfk(5)
        # the refused request still became the last time
        st, mse, *_ = pel.ds50(key, 0.0)
        assert st == 0 and mse == 50.0


@pytest.mark.parametrize("elset", [NEAR, GEO, MOLNIYA], ids=["near", "one-day", "half-day"])
@pytest.mark.parametrize("t", [math.inf, -math.inf, math.nan, 1e300, -1e300, 3e12])
def test_times_that_cannot_be_reached_are_refused_at_once(pel, elset, t):
    with pel.satellite(*elset) as key:
        start = time.monotonic()
        st, ds50, pos, vel, llh = pel.mse(key, t)
        assert st == H.GP_ERR_MATOOLARGE
        assert pos == vel == llh == [0.0] * 3
        assert nl.last_error().startswith("Sgp4Update: Mean anomaly is too large, M = ")
        assert len(nl.last_error()) <= 128
        assert time.monotonic() - start < 5.0  # generous: a hang would take hours
        # the satellite still works afterwards
        assert pel.mse(key, 10.0)[0] == 0


@pytest.mark.parametrize("elset", [GEO, MOLNIYA], ids=["one-day", "half-day"])
def test_resonance_integration_span_is_bounded(pel, elset):
    """Resonant satellites integrate two steps a day: a span past 1e9 minutes
    (about 1900 years) is refused rather than holding the satellite for
    minutes, even while the mean anomaly stays below its limit."""
    with pel.satellite(*elset) as key:
        # drag may end these orbits, but not the span rule
        assert pel.mse(key, 1e9)[0] != H.GP_ERR_MATOOLARGE
        assert pel.mse(key, -1e9)[0] != H.GP_ERR_MATOOLARGE
        start = time.monotonic()
        assert pel.mse(key, 1.5e9)[0] == H.GP_ERR_MATOOLARGE
        assert pel.mse(key, -5e11)[0] == H.GP_ERR_MATOOLARGE
        assert time.monotonic() - start < 1.0
        # the message names the time refused and the limit
        assert nl.last_error().startswith("Sgp4Update: Resonance span too long, t = -0.5000E+12 min, "
                                          "limit  0.1000E+10 min. SatNum:     ")


def test_revolutions_past_the_32_bit_range_stay_in_range(pel):
    with pel.satellite(*NEAR) as key:
        st, x = pel.full(key, H.SGP4_TIMETYPE_MSE, 1e9)  # about 7.5 million revolutions
        if st == 0:
            assert 0 <= x[H.XA_FULLSTATE_REVNUM] < 100000
        st, x = pel.full(key, H.SGP4_TIMETYPE_MSE, 3e11)  # past 2**31 revolutions
        assert st in (0, H.GP_ERR_ANEGATIVE, H.GP_ERR_EHYPERPOLIC, H.GP_ERR_ENEGATIVE, H.GP_ERR_MATOOLARGE,
                      H.GP_ERR_E2TOOLARGE)
        if st == 0:
            assert 0 <= x[H.XA_FULLSTATE_REVNUM] < 100000


# ------------------------------------------------------------- set-up checks

def test_init_refusals(pel):
    assert pel.init(123456789) == 2
    assert nl.last_error().startswith("GpSatInit:  Unable to locate satKey " + f"{123456789:19d}")
    key = add_array(pel, elset_array({5: 6}))
    try:
        assert pel.init(key) == 2
        assert "is not of GP type." in nl.last_error()
        assert pel.mse(key, 0.0)[0] == 2
    finally:
        pel.tle_remove(key)


def test_sgp_sets_enter_the_registry(pel):
    key = add_array(pel, elset_array({5: 3}))
    try:
        assert pel.init(key) == 0, nl.last_error()
        assert pel.mse(key, 0.0)[0] == 0, nl.last_error()
    finally:
        pel.remove(key)
        pel.tle_remove(key)


@pytest.mark.parametrize("slot, value, code", [
    (22, 1.2, 4), (22, -0.1, 5), (25, 0.0, 2), (25, -1.0, 2),
])
def test_bad_elements_are_refused_with_a_message(pel, slot, value, code):
    # The store refuses an eccentricity no line can carry: the test hook
    # stores it as it is, for the propagator's own check.
    key = add_array(pel, elset_array({slot: value}), native.tessaly.TessalyTestHookAddArray)
    try:
        native.hestal.tracelogerror(b"stale", -1)
        assert pel.init(key) == code
        msg = nl.last_error()
        assert msg != "stale" and msg.startswith("inittlegp: ")
        assert pel.mse(key, 0.0)[0] == 2
    finally:
        pel.remove(key)
        pel.tle_remove(key)


def test_init_twice_leaves_one_satellite(pel):
    before = pel.count()
    with pel.satellite(*NEAR) as key:
        assert pel.init(key) == 0
        assert pel.count() == before + 1
    assert pel.count() == before


def test_inclination_of_180_degrees_gives_a_finite_state(pel):
    l1 = "1 90002U 00000A   06176.00000000  .00000000  00000-0  10000-3 0  0001"
    l2 = "2 90002 180.0000  10.0000 0010000  20.0000  30.0000 14.00000000    10"
    with pel.satellite(l1, l2) as key:
        ref = reference(l1, l2, pel.epoch(key))
        for t in (0.0, 90.0, 1440.0):
            st, _, pos, vel, _ = pel.mse(key, t)
            assert st == 0, nl.last_error()
            assert all(math.isfinite(v) for v in pos + vel)
            e, r, v = ref.sgp4_tsince(t)
            assert e == 0
            assert maxdiff(pos, r) < 1e-6 and maxdiff(vel, v) < 1e-9


def test_brouwer_element_set_equals_its_kozai_twin(pel):
    """Type 2 takes the mean motion as Brouwer's; fed the Brouwer value of a
    type-0 set it propagates the same satellite."""
    _, l1, l2, _ = [c for c in CASES if c[0] == 5][0]
    ref = Satrec.twoline2rv(l1, l2, WGS72)
    with pel.satellite(l1, l2) as key0:
        xa, xs = nl.darr(64), nl.buf()
        assert pel.data_to_array(key0, xa, xs) == 0
        st, x0 = pel.full(key0, H.SGP4_TIMETYPE_MSE, 0.0)
        a_er = x0[H.XA_FULLSTATE_MEANKEP] / RE
        n_brouwer = WGS72_KE / a_er ** 1.5 * 1440.0 / (2 * math.pi)  # rev/day
        xa2 = list(xa)
        xa2[5] = 2
        xa2[25] = n_brouwer
        xa2[0] = 90005
        key2 = add_array(pel, xa2)
        try:
            assert pel.init(key2) == 0
            for t in (0.0, 360.0, 4320.0):
                p0 = pel.mse(key0, t)
                p2 = pel.mse(key2, t)
                assert maxdiff(p0[2], p2[2]) < 1e-7 and maxdiff(p0[3], p2[3]) < 1e-10
        finally:
            pel.remove(key2)
            pel.tle_remove(key2)
    assert ref.satnum == 5


def test_info_text(pelorin):
    fn = native.pelorin.Sgp4GetInfo
    b = nl.buf()
    fn(b)
    info = nl.text(b)
    assert "Pelorin" in info and "9.6" in info
    assert native.pelorin.Sgp4Init(0) == 0
    assert native.pelorin.Sgp4GetSatPtr(5) == 0
