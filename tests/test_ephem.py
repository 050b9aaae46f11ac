"""Ephemerides of libpelorin: Sgp4GenEphems (registered satellite) and
Sgp4GenEphems_OS (temporary satellite from an element-set array).

Row counts and times of fixed and dynamic runs, the step and frame checks,
the capacity limit, propagation failures in mid-run, and the states of the
rows against single propagations, python-sgp4 and the J2000 rotation.
"""
import ctypes
import math
import threading

import erfa
import numpy as np
import pytest
from sgp4.api import WGS72, Satrec

from header_helpers import pelorin_h as H
from nativelib import buf, c_double_p, c_int_p, darr, declare, last_error
from pelorin_helpers import registered

D, I32, I64 = ctypes.c_double, ctypes.c_int32, ctypes.c_int64
DS50_TO_JD = 2433281.5
FULL = "Sgp4GenEphems: Number of actual ephemeris points has reached the input arrSize."

# Verification sets of SGP4-VER.TLE: an eccentric near-Earth orbit, a low one
# that decays within the hour, a geostationary one, and one whose
# propagation fails at 25 minutes (e**2 too large).
SETS = {
    "00005": ("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"),
    "28872": ("1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
              "2 28872  96.4736 157.9986 0303955 244.0492 110.6523 16.46015938 10708"),
    "28626": ("1 28626U 05008A   06176.46683397 -.00000205  00000-0  10000-3 0  2190",
              "2 28626   0.0019 286.9433 0000335  13.7918  55.6504  1.00270176  4891"),
    # Deep space: every propagation rewrites terms inside the satellite.
    "04632": ("1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955",
              "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145"),
    "33333": ("1 33333U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
              "2 33333  96.4736 157.9986 9950000 244.0492 110.6523  4.00004038 10708"),
}


class Api:
    def __init__(self, pel, tes, cor):
        self.add = declare(tes, "TleAddSatFrLines", I64, ctypes.c_char_p, ctypes.c_char_p)
        self.remove_elset = declare(tes, "TleRemoveSat", ctypes.c_int, I64)
        self.to_array = declare(tes, "TleDataToArray", ctypes.c_int, I64, c_double_p, ctypes.c_char_p)
        self.init = declare(pel, "Sgp4InitSat", I32, I64)
        self.remove = declare(pel, "Sgp4RemoveSat", I32, I64)
        self.posvel = declare(pel, "PelorinDs50UtcPosVel", I32, I64, D, c_double_p, c_double_p)
        self.gen = declare(pel, "Sgp4GenEphems", I32, I64, D, D, D, I32, I32, c_double_p, c_int_p)
        self.gen_os = declare(pel, "Sgp4GenEphems_OS", I32, c_double_p, D, D, D, I32, I32, c_double_p, c_int_p)
        self.date2j2k = declare(cor, "RotDateToJ2K", None, ctypes.c_int, ctypes.c_int, D,
                                c_double_p, c_double_p, c_double_p, c_double_p)


@pytest.fixture(scope="module")
def api(pelorin, tessaly, corvane):
    return Api(pelorin, tessaly, corvane)


@pytest.fixture(scope="module")
def sats(api):
    """name -> (key, epoch ds50 UTC, xa_tle) of every set, registered."""
    with registered(api, SETS) as keys:
        out = {}
        for name, key in keys.items():
            xa = darr(64)
            assert api.to_array(key, xa, buf()) == 0
            out[name] = (key, xa[1], xa)
        yield out


def run(api, who, start, stop, step, frame=1, size=2000, fill=0.0):
    """(status, rows as an array of shape (n, 7), the whole output array)."""
    arr = darr(7 * max(size, 0) + 7, fill=fill)
    n = ctypes.c_int(-99)
    if isinstance(who, int):
        st = api.gen(who, start, stop, step, frame, size, arr, ctypes.byref(n))
    else:
        st = api.gen_os(who, start, stop, step, frame, size, arr, ctypes.byref(n))
    rows = np.array(arr[: 7 * max(n.value, 0)]).reshape(-1, 7)
    return st, n.value, rows, arr


# ---- fixed step: row counts and times ------------------------------------------


@pytest.mark.parametrize("span_min, step, expected", [
    (0.0, 10.0, 1),        # start = stop: one row
    (360.0, 60.0, 7),      # stop included: 0, 60, ..., 360
    (1440.0, 7.0, 206),    # 1440 / 7 = 205.7
    (1440.0, 60.0, 25),
    (59.999, 60.0, 1),
    (-1.0, 10.0, 0),       # stop before start: no row, status 0
])
def test_fixed_step_row_count_and_times(api, sats, span_min, step, expected):
    key, epoch, _ = sats["00005"]
    start = 18441.5  # a binary-exact time near the epoch
    stop = start + span_min / 1440.0
    st, n, rows, _ = run(api, key, start, stop, step)
    assert (st, n) == (0, expected), last_error()
    # Times are start + i step / 1440, not accumulated sums.
    assert list(rows[:, 0]) == [start + i * step / 1440.0 for i in range(expected)]


def test_rows_equal_single_propagations_and_python_sgp4(api, sats):
    key, epoch, _ = sats["00005"]
    st, n, rows, _ = run(api, key, epoch, epoch + 0.5, 37.0)
    assert st == 0 and n == 20
    ref = Satrec.twoline2rv(*SETS["00005"], WGS72)
    for row in rows:
        p, v = darr(3), darr(3)
        assert api.posvel(key, row[0], p, v) == 0
        assert list(row[1:4]) == list(p) and list(row[4:7]) == list(v)
        e, rp, rv = ref.sgp4_tsince((row[0] - epoch) * 1440.0)
        assert e == 0
        assert np.abs(row[1:4] - rp).max() < 1e-5
        assert np.abs(row[4:7] - rv).max() < 1e-8


# ---- capacity --------------------------------------------------------------------


def test_exact_capacity_fits_and_one_more_row_is_refused(api, sats):
    key, _, _ = sats["00005"]
    start = 18441.5
    stop = start + 600.0 / 1440.0  # 11 rows at 60 min
    st, n, _, _ = run(api, key, start, stop, 60.0, size=11)
    assert (st, n) == (0, 11)
    st, n, rows, arr = run(api, key, start, stop, 60.0, size=10, fill=-7.0)
    assert (st, n) == (1, 10)
    assert last_error() == FULL
    assert rows[-1, 0] == start + 9 * 60.0 / 1440.0
    assert list(arr[70:77]) == [-7.0] * 7  # the row that did not fit is not stored


@pytest.mark.parametrize("size", [0, -1, -2**31])
def test_no_room_writes_nothing(api, sats, size):
    """arrSize 0 (or below) with a valid request: status 1, no row, nothing written."""
    key, _, _ = sats["00005"]
    arr = darr(7, fill=-7.0)
    n = ctypes.c_int(-99)
    st = api.gen(key, 18441.5, 18442.0, 10.0, 1, size, arr, ctypes.byref(n))
    assert (st, n.value) == (1, 0)
    assert list(arr) == [-7.0] * 7
    assert last_error() == FULL


# ---- step and frame checks ---------------------------------------------------------


@pytest.mark.parametrize("step", [0.0, -0.5, -2.0, -3.0, -0.0, float("nan"), float("-inf")])
@pytest.mark.parametrize("entry", ["key", "array"])
def test_invalid_step_is_refused(api, sats, step, entry):
    key, _, xa = sats["00005"]
    who, name = (key, "Sgp4GenEphems") if entry == "key" else (xa, "Sgp4GenEphems_OS")
    st, n, _, arr = run(api, who, 18441.5, 18442.0, step, fill=-7.0)
    assert (st, n) == (2, 0)
    assert last_error() == f"{name}: Invalid input step size"
    assert arr[0] == -7.0


@pytest.mark.parametrize("frame", [0, 3, -1])
@pytest.mark.parametrize("entry", ["key", "array"])
def test_invalid_frame_is_refused(api, sats, frame, entry):
    key, _, xa = sats["00005"]
    who, name = (key, "Sgp4GenEphems") if entry == "key" else (xa, "Sgp4GenEphems_OS")
    st, n, _, _ = run(api, who, 18441.5, 18442.0, 10.0, frame=frame)
    assert (st, n) == (2, 0)
    assert last_error() == f"{name}: Invalid output ephemeris type"


def test_step_is_checked_before_frame_and_key(api):
    st, n, _, _ = run(api, 987654321, 18441.5, 18442.0, 0.0, frame=9)
    assert (st, n) == (2, 0) and last_error() == "Sgp4GenEphems: Invalid input step size"
    st, n, _, _ = run(api, 987654321, 18441.5, 18442.0, 10.0, frame=9)
    assert last_error() == "Sgp4GenEphems: Invalid output ephemeris type"


def test_unknown_key_gives_the_lookup_message(api):
    st, n, _, _ = run(api, 987654321, 18441.5, 18442.0, 10.0)
    assert (st, n) == (2, 0)
    assert last_error().startswith("FindRecPtr:")


@pytest.mark.parametrize("start, stop", [(float("nan"), 18442.0), (18441.5, float("nan")),
                                         (float("inf"), float("inf")), (float("-inf"), 18442.0),
                                         (18441.5, float("inf"))])
def test_times_that_are_not_numbers_are_refused(api, sats, start, stop):
    key, _, _ = sats["00005"]
    st, n, _, _ = run(api, key, start, stop, 10.0)
    assert (st, n) == (2, 0)
    assert last_error() == "Sgp4GenEphems: Invalid input start or stop time"


# ---- dynamic step ---------------------------------------------------------------


def dynamic_step_s(pos):
    return min(max(float(np.dot(pos, pos)) * 2.31097068208356e-07, 10.0), 60.0)


@pytest.mark.parametrize("name, clamp", [
    ("28872", 10.0),   # dips below |r| = 6578 km: some steps at the 10 s floor
    ("28626", 60.0),   # geostationary: every step at the 60 s ceiling
    ("00005", None),   # 7000 .. 10000 km: every step between the two
])
@pytest.mark.parametrize("step", [-1.0, -1.5, -1.9999])
def test_dynamic_step_follows_the_distance(api, sats, name, clamp, step):
    key, epoch, _ = sats[name]
    stop = epoch + 1.0 / 24.0
    st, n, rows, _ = run(api, key, epoch, stop, step)
    assert st == 0, last_error()
    assert rows[0, 0] == epoch and rows[-1, 0] <= stop
    steps = []
    for prev, row in zip(rows[:-1], rows[1:]):
        s = dynamic_step_s(prev[1:4])
        assert row[0] == prev[0] + s / 86400.0
        steps.append(s)
    # The run ends at the first time past stop.
    assert rows[-1, 0] + dynamic_step_s(rows[-1, 1:4]) / 86400.0 > stop
    if clamp == 10.0:
        assert steps.count(10.0) > 10 and max(steps) > 10.0
    elif clamp == 60.0:
        assert steps and all(s == 60.0 for s in steps)
    else:
        assert all(10.0 < s < 60.0 for s in steps)


# ---- frames ----------------------------------------------------------------------


def test_j2000_rows_are_the_rotation_of_eci_rows(api, sats):
    key, epoch, _ = sats["00005"]
    st1, n1, eci, _ = run(api, key, epoch, epoch + 1.0, 90.0, frame=1)
    st2, n2, j2k, _ = run(api, key, epoch, epoch + 1.0, 90.0, frame=2)
    assert (st1, st2) == (0, 0) and n1 == n2 == 17
    assert list(eci[:, 0]) == list(j2k[:, 0])
    for a, b in zip(eci, j2k):
        p, v = darr(3), darr(3)
        api.date2j2k(0, 4, a[0], darr(a[1:4]), darr(a[4:7]), p, v)
        assert list(b[1:4]) == list(p) and list(b[4:7]) == list(v)
        # Independently: ERFA's IAU 1976/1980 precession-nutation to the true
        # equator and mean equinox of date; four nutation terms leave metres.
        jd = a[0] + DS50_TO_JD
        dpsi, deps = erfa.nut80(jd, 0.0)
        epsa = erfa.obl80(jd, 0.0)
        m = erfa.rz(dpsi * math.cos(epsa), erfa.numat(epsa, dpsi, deps)) @ erfa.pmat76(jd, 0.0)
        assert np.abs(m.T @ a[1:4] - b[1:4]).max() < 0.02  # km
        assert np.linalg.norm(b[1:4]) == pytest.approx(np.linalg.norm(a[1:4]), rel=1e-14)


# ---- failures during a run ---------------------------------------------------------


def test_propagation_failure_keeps_earlier_rows(api, sats):
    """33333 propagates at 0, 10 and 20 min and fails at 30 min with code 7."""
    key, epoch, _ = sats["33333"]
    st, n, rows, _ = run(api, key, epoch, epoch + 1.0, 10.0)
    assert (st, n) == (H.GP_ERR_E2TOOLARGE, 3)
    assert last_error().startswith("Sgp4Update: e**2 is too large")
    assert list(rows[:, 0]) == [epoch + i * 10.0 / 1440.0 for i in range(3)]


# ---- the temporary satellite ---------------------------------------------------------


@pytest.mark.parametrize("step, frame", [(15.0, 1), (-1.0, 1), (45.0, 2)])
def test_array_entry_gives_the_rows_of_the_key_entry(api, sats, step, frame):
    key, epoch, xa = sats["00005"]
    a = run(api, key, epoch - 0.1, epoch + 0.2, step, frame=frame)
    b = run(api, xa, epoch - 0.1, epoch + 0.2, step, frame=frame)
    assert a[0] == b[0] == 0 and a[1] == b[1] > 0
    assert np.array_equal(a[2], b[2])


@pytest.mark.parametrize("type_", [1.0, 5.0, 6.0, -1.0])
def test_array_of_another_element_type_is_refused(api, sats, type_):
    _, epoch, xa = sats["00005"]
    xb = darr(list(xa))
    xb[5] = type_
    st, n, _, _ = run(api, xb, epoch, epoch + 0.1, 10.0)
    assert (st, n) == (2, 0)
    assert last_error() == f"Sgp4GenEphems_OS: Element set of type {int(type_)} is not of GP type."


def test_array_set_up_failure_is_its_code(api, sats):
    _, epoch, xa = sats["00005"]
    xb = darr(list(xa))
    xb[22] = 1.2  # eccentricity
    st, n, _, _ = run(api, xb, epoch, epoch + 0.1, 10.0)
    assert (st, n) == (H.GP_ERR_EHYPERPOLIC, 0)


def test_array_capacity_message_names_the_key_entry(api, sats):
    _, epoch, xa = sats["00005"]
    st, n, _, _ = run(api, xa, epoch, epoch + 1.0, 10.0, size=3)
    assert (st, n) == (1, 3)
    assert last_error() == FULL


# ---- threads -------------------------------------------------------------------------


def test_concurrent_runs_on_one_satellite_match_sequential_runs(api, sats):
    """ctypes releases the interpreter lock during the calls, so these runs
    share the satellite natively. The geostationary set is resonant: its
    integrator state lives in the satellite, and runs at different times
    would corrupt one another if a run did not hold the satellite's lock."""
    key, epoch, _ = sats["28626"]
    starts = [epoch + 37.0 * k for k in range(6)]
    expected = [run(api, key, s, s + 20.0, 2.0, size=15000)[2] for s in starts]
    results = [None] * len(starts)
    barrier = threading.Barrier(len(starts))

    def work(k):
        barrier.wait()
        for _ in range(3):
            out = run(api, key, starts[k], starts[k] + 20.0, 2.0, size=15000)
            if out[0] != 0 or not np.array_equal(out[2], expected[k]):
                results[k] = out
                return
        results[k] = "ok"

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(starts))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == ["ok"] * len(starts)
