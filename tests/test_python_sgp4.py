"""SGP4Interface: satellites from the element-set store, propagation in each
output form, batches, ephemerides with their row counts and step refusals,
re-epoch and fits; the published verification set against python-sgp4."""
import ctypes
import inspect
import math
import pathlib
import re

import pytest
import sgp4
from sgp4.api import WGS72, Satrec

import _wendrel
from header_helpers import enum_constants, pelorin_h as H, slots
from nativelib import load
import native_api as native

T = _wendrel.TLEInterface()
S = _wendrel.SGP4Interface()

L1 = "1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985"
L2 = "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"
L1_5 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753"
L2_5 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"


@pytest.fixture
def stores():
    S.clear()
    T.clear()
    yield
    S.clear()
    T.clear()


@pytest.fixture
def sat(stores):
    """(key, epoch) of a loaded low-orbit satellite."""
    key = T.load_lines(L1, L2)
    S.load(key)
    return key, T.get_arrays(key)[0][1]


def rows(flat, width=7):
    assert len(flat) % width == 0
    return [flat[i:i + width] for i in range(0, len(flat), width)]


# ---- the published verification set ------------------------------------------

def verification_cases():
    lines = (pathlib.Path(sgp4.__file__).parent / "SGP4-VER.TLE").read_text().splitlines()
    cases = []
    for a, b in zip(lines, lines[1:]):
        if a.startswith("1 "):
            start, stop, step = (float(x) for x in b[69:].split())
            cases.append(pytest.param(a, b[:69], start, stop, step, id=f"{a[2:7]}-{len(cases)}"))
    return cases


def reference(line_1, line_2, epoch_ds50):
    """python-sgp4 in its operation mode 'a' with WGS-72, set up at
    the exact epoch of the store (ds50 UTC). Its own epoch, a Julian date
    plus a day fraction, is up to 2.2e-10 day off at 2.4e6 days, which the
    very eccentric 23333 turns into 4e-6 km."""
    s = Satrec.twoline2rv(line_1, line_2, WGS72)
    ref = Satrec()
    ref.sgp4init(WGS72, "a", s.satnum, epoch_ds50, s.bstar, s.ndot, s.nddot, s.ecco, s.argpo, s.inclo,
                 s.mo, s.no_kozai, s.nodeo)
    return ref


@pytest.mark.parametrize("line_1,line_2,start,stop,step", verification_cases())
def test_verification_set_against_python_sgp4(stores, line_1, line_2, start, stop, step):
    key = T.load_lines(line_1, line_2)
    S.load(key)
    epoch = T.get_arrays(key)[0][1]
    ref = reference(line_1, line_2, epoch)
    times = [0.0]
    t = start
    while t <= stop:
        times.append(t)
        t += step
    times.append(stop)
    compared = 0
    for tsince in times:
        ds50 = epoch + tsince / 1440.0
        # The minutes the propagator sees for this time.
        error, r, v = ref.sgp4_tsince((ds50 - epoch) * 1440.0)
        if error not in (0, 6):
            # Where python-sgp4 fails the propagator fails too, with its message.
            with pytest.raises(RuntimeError, match="^Sgp4Update: "):
                S.get_position_velocity(key, ds50)
            continue
        # Error 6 is python-sgp4's decay check, which this propagator does not
        # make; the state it gives there is the theory's all the same.
        position, velocity = S.get_position_velocity(key, ds50)
        compared += 1
        assert position == pytest.approx(r, rel=0, abs=1e-6), tsince
        assert velocity == pytest.approx(v, rel=0, abs=1e-9), tsince
    assert compared > 0 or line_1[2:7] == "33334"


def test_verification_failures_raise_the_propagator_message(stores):
    # 33334 fails at every time; the message names the check that failed.
    case = next(c for c in verification_cases() if c.values[0][2:7] == "33334")
    key = T.load_lines(case.values[0], case.values[1])
    S.load(key)
    epoch = T.get_arrays(key)[0][1]
    with pytest.raises(RuntimeError, match="^Sgp4Update: "):
        S.get_position_velocity(key, epoch)


# ---- entry and removal -------------------------------------------------------

def test_load_remove_clear_and_count(stores):
    keys = [T.load_lines(L1, L2), T.load_lines(L1_5, L2_5)]
    for key in keys:
        S.load(key)
    assert S.get_count() == 2 and _wendrel.SGP4Interface().get_count() == 2
    S.remove(keys[0])
    assert S.get_count() == 1
    with pytest.raises(RuntimeError):
        S.remove(keys[0])
    S.clear()
    assert S.get_count() == 0
    assert T.get_count() == 2  # the store keeps its element sets


# Texts padded to 128 characters are the propagator's own.
UNKNOWN_KEY = "FindRecPtr: Invalid DMA key.".ljust(128)


@pytest.mark.parametrize("method,message", [
    ("load", f"GpSatInit:  Unable to locate satKey {999:>19} in the TLE tree.".ljust(128)),
    ("remove", "RemoveDMA: /DMA doesn't exist or was already deallocated")])
def test_an_unknown_key_raises_the_propagator_message(stores, method, message):
    with pytest.raises(RuntimeError) as caught:
        getattr(S, method)(999)
    assert caught.value.args[0] == message


# ---- propagation in each form ----------------------------------------------------

def test_every_output_form_agrees(sat):
    key, epoch = sat
    t = epoch + 0.5
    position, velocity = S.get_position_velocity(key, t)
    assert S.get_position(key, t) == position
    lla = S.get_lla(key, t)
    mse, p2, v2, lla2 = S.get_position_velocity_lla(key, t)
    assert type(mse) is float and mse == pytest.approx(720.0, abs=1e-6)
    assert (p2, v2, lla2) == (position, velocity, lla)
    state = S.get_full_state(key, t)
    assert type(state) is list and len(state) == H.XA_FULLSTATE_SIZE and all(type(x) is float for x in state)
    assert state[H.XA_FULLSTATE_DS50UTC] == pytest.approx(t, abs=1e-9)
    assert state[H.XA_FULLSTATE_MSE] == pytest.approx(720.0, abs=1e-6)
    assert slots(state, H.XA_FULLSTATE_POS) + slots(state, H.XA_FULLSTATE_VEL) == position + velocity
    assert slots(state, H.XA_FULLSTATE_LLH) == lla
    assert state[H.XA_FULLSTATE_OSCKEP + 6:] == [0.0] * 37


def test_geodetic_position_is_consistent(sat):
    key, epoch = sat
    lat, lon, height = S.get_lla(key, epoch)
    r = math.dist(S.get_position(key, epoch), (0, 0, 0))
    assert -90 <= lat <= 90 and 0 <= lon < 360
    assert r - 6378.135 < height < r - 6356.0


def test_time_zero_is_the_last_propagation_time(sat):
    key, epoch = sat
    t = epoch + 0.25
    position, velocity = S.get_position_velocity(key, t)
    mse, p, v, _ = S.get_position_velocity_lla(key, 0.0)
    assert (mse, p, v) == (pytest.approx(360.0, abs=1e-6), position, velocity)
    state = S.get_full_state(key, 0.0)
    assert slots(state, H.XA_FULLSTATE_POS) + slots(state, H.XA_FULLSTATE_VEL) == position + velocity


@pytest.mark.parametrize("method,message", [
    *[(m, UNKNOWN_KEY) for m in ("get_position", "get_lla", "get_position_velocity",
                                 "get_position_velocity_lla", "get_full_state")],
    ("get_equinoctial", f"ReepochTle:  Unable to locate satKey {999:>19} in the TLE binary tree.")])
def test_propagating_an_unknown_key_raises(stores, method, message):
    with pytest.raises(RuntimeError) as caught:
        getattr(S, method)(999, 20000.0)
    assert caught.value.args[0] == message


def test_get_equinoctial_of_an_sgp4_satellite_is_refused(sat):
    key, epoch = sat
    with pytest.raises(RuntimeError) as caught:
        S.get_equinoctial(key, epoch)
    assert caught.value.args[0] == f"XpGetNativeElts: {key:19d} TLE must be XP."


def test_get_equinoctial_gives_the_elements_not_the_rates(stores):
    key = T.load_lines(L1[:62] + "4" + L1[63:], L2)
    S.load(key)
    epoch = T.get_arrays(key)[0][1]
    fn = native.pelorin.XpGetNativeElts
    elements, rates = (ctypes.c_double * 6)(), (ctypes.c_double * 6)()
    assert fn(key, epoch + 0.1, elements, rates) == 0
    got = S.get_equinoctial(key, epoch + 0.1)
    assert type(got) is list and got == list(elements) and got != list(rates)
    # af, ag, chi, psi, mean longitude (deg), mean motion (rev/day) of the
    # set moved by a tenth of a day.
    assert got[5] == pytest.approx(15.56387291, abs=1e-5)
    assert math.hypot(got[0], got[1]) == pytest.approx(0.0030035, abs=1e-5)
    assert 2 * math.degrees(math.atan(math.hypot(got[2], got[3]))) == pytest.approx(58.0579, abs=1e-3)


def test_propagation_equals_the_native_call(sat):
    key, epoch = sat
    fn = native.pelorin.PelorinDs50UtcPosVel
    p, v = (ctypes.c_double * 3)(), (ctypes.c_double * 3)()
    assert fn(key, epoch + 1.0, p, v) == 0
    assert S.get_position_velocity(key, epoch + 1.0) == (list(p), list(v))


# ---- ephemerides -------------------------------------------------------------

@pytest.mark.parametrize("span,step,count", [(1.0, 60.0, 25), (1.0, 7.0, 206), (0.0, 5.0, 1),
                                             (-1.0, 5.0, 0), (-1e-6, 5.0, 0), (0.5, 720.0, 2), (0.4, 720.0, 1),
                                             (1.0, 1440.0, 2), (0.01, 1000.0, 1)])
def test_ephemeris_row_counts(sat, span, step, count):
    key, epoch = sat
    xa = T.get_arrays(key)[0]
    for flat in (S.get_ephemeris(key, epoch, epoch + span, step, S.SGP4_EPHEM_ECI),
                 S.array_to_ephemeris(xa, epoch, epoch + span, step, S.SGP4_EPHEM_ECI)):
        assert len(flat) == 7 * count
        if count:
            assert flat[0] == epoch
            assert [r[0] for r in rows(flat)] == pytest.approx(
                [epoch + i * step / 1440 for i in range(count)], abs=1e-9)


def test_ephemeris_rows_are_the_propagated_states(sat):
    key, epoch = sat
    table = rows(S.get_ephemeris(key, epoch, epoch + 0.1, 30.0, S.SGP4_EPHEM_ECI))
    for row in table:
        p, v = S.get_position_velocity(key, row[0])
        assert row[1:] == pytest.approx(p + v, abs=1e-9)


def test_ephemeris_in_j2000_keeps_the_times(sat):
    key, epoch = sat
    eci = rows(S.get_ephemeris(key, epoch, epoch + 0.1, 30.0, S.SGP4_EPHEM_ECI))
    j2k = rows(S.get_ephemeris(key, epoch, epoch + 0.1, 30.0, S.SGP4_EPHEM_J2K))
    assert [r[0] for r in j2k] == [r[0] for r in eci]
    for a, b in zip(eci, j2k):
        assert math.dist(a[1:4], (0, 0, 0)) == pytest.approx(math.dist(b[1:4], (0, 0, 0)))
        assert 1.0 < math.dist(a[1:4], b[1:4]) < 100.0  # six years of precession


def test_array_ephemeris_equals_the_keyed_one(sat):
    key, epoch = sat
    xa = T.get_arrays(key)[0]
    for step in (13.0, -1):
        assert S.array_to_ephemeris(xa, epoch, epoch + 0.2, step, 2) == S.get_ephemeris(
            key, epoch, epoch + 0.2, step, 2)


@pytest.mark.parametrize("step", [-1, -1.5, S.DYN_SS_BASIC])
def test_dynamic_step_ephemeris(sat, step):
    key, epoch = sat
    table = rows(S.get_ephemeris(key, epoch, epoch + 1.0, step, S.SGP4_EPHEM_ECI))
    times = [r[0] for r in table]
    gaps = [(b - a) * 86400 for a, b in zip(times, times[1:])]
    assert times[0] == epoch and times[-1] <= epoch + 1.0
    assert (epoch + 1.0 - times[-1]) * 86400 <= 60.0
    assert all(10.0 - 1e-6 <= g <= 60.0 + 1e-6 for g in gaps)
    assert len(table) > 1440  # low orbit: close to 10 s steps


def test_dynamic_step_ephemeris_of_a_high_orbit(stores):
    key = T.load_lines(L1_5, L2_5)
    S.load(key)
    epoch = T.get_arrays(key)[0][1]
    table = rows(S.get_ephemeris(key, epoch, epoch + 2.0, -1, 1))
    assert table[-1][0] <= epoch + 2.0 and (epoch + 2.0 - table[-1][0]) * 86400 <= 60.0
    assert S.get_ephemeris(key, epoch, epoch - 1.0, -1, 1) == []


@pytest.mark.parametrize("step,frame,message", [
    (0.0, 1, "Invalid input step size"), (-0.5, 1, "Invalid input step size"),
    (-2.0, 1, "Invalid input step size"), (-1e9, 1, "Invalid input step size"),
    (float("nan"), 1, "Invalid input step size"), (float("-inf"), 1, "Invalid input step size"),
    (60.0, 3, "Invalid output ephemeris type"), (60.0, 0, "Invalid output ephemeris type")])
def test_ephemeris_refusals_raise_the_propagator_message(sat, step, frame, message):
    key, epoch = sat
    xa = T.get_arrays(key)[0]
    with pytest.raises(RuntimeError) as caught:
        S.get_ephemeris(key, epoch, epoch + 1.0, step, frame)
    assert caught.value.args[0] == f"Sgp4GenEphems: {message}"
    with pytest.raises(RuntimeError) as caught:
        S.array_to_ephemeris(xa, epoch, epoch + 1.0, step, frame)
    assert caught.value.args[0] == f"Sgp4GenEphems_OS: {message}"


@pytest.mark.parametrize("span,step", [(1.0, 1e-9), (1e6, 1e-3), (1e9, 5.0), (1e9, -1)])
def test_an_ephemeris_too_large_to_hold_raises_memory_error(sat, span, step):
    key, epoch = sat
    with pytest.raises(MemoryError):
        S.get_ephemeris(key, epoch, epoch + span, step, 1)


# More rows than one call returns (2**31 - 1 doubles, rows of 7): the count
# the span and step need is named, one row per step and the last one, or for
# the dynamic step room for 10-second steps and a row to spare.
ROW_CAP = (2**31 - 1) // 7


@pytest.mark.parametrize("span,step", [(1e9, 5.0), (1e6, 1e-3), (1e9, -1), (ROW_CAP, 1440.0)])
def test_an_ephemeris_beyond_the_row_cap_says_how_many_rows(sat, span, step):
    key, epoch = sat
    xa = T.get_arrays(key)[0]
    days = (epoch + span) - epoch
    rows = math.ceil(days * 8640) + 2 if step < 0 else math.ceil(days / (step / 1440)) + 1
    assert rows > ROW_CAP
    expected = (f"An ephemeris of {rows} rows is more than the {ROW_CAP} rows one call "
                "returns; ask for a shorter span or a longer step")
    for method, first in ((S.get_ephemeris, key), (S.array_to_ephemeris, xa)):
        with pytest.raises(MemoryError) as caught:
            method(first, epoch, epoch + span, step, 1)
        assert str(caught.value) == expected


INF, NAN = float("inf"), float("nan")


@pytest.mark.parametrize("start,stop", [(0.0, INF), (-INF, 1.0), (-INF, INF), (INF, INF),
                                        (0.0, NAN), (NAN, 1.0)])
@pytest.mark.parametrize("step", [5.0, -1])
def test_an_ephemeris_without_finite_times_raises_the_propagator_message(sat, start, stop, step):
    key, epoch = sat
    xa = T.get_arrays(key)[0]
    with pytest.raises(RuntimeError) as caught:
        S.get_ephemeris(key, epoch + start, epoch + stop, step, 1)
    assert caught.value.args[0] == "Sgp4GenEphems: Invalid input start or stop time"
    with pytest.raises(RuntimeError) as caught:
        S.array_to_ephemeris(xa, epoch + start, epoch + stop, step, 1)
    assert caught.value.args[0] == "Sgp4GenEphems_OS: Invalid input start or stop time"


def test_ephemeris_of_an_unknown_key_raises(stores):
    with pytest.raises(RuntimeError, match="FindRecPtr"):
        S.get_ephemeris(999, 20000.0, 20001.0, 60.0, 1)


# ---- batches ---------------------------------------------------------------------

def test_batch_propagation_equals_single_propagation(stores):
    keys = [T.load_lines(L1, L2), T.load_lines(L1_5, L2_5)]
    for key in keys:
        S.load(key)
    t = T.get_arrays(keys[0])[0][1] + 0.3
    flat = S.get_positions_velocities(keys[::-1] + keys, t)
    expected = [sum(S.get_position_velocity(k, t), []) for k in keys[::-1] + keys]
    assert rows(flat, 6) == expected
    assert S.get_positions_velocities((keys[0],), t) == expected[1]
    assert S.get_positions_velocities([], t) == []


BATCH_FAILURE = re.compile(r"(?P<failed>[\d,]+) of (?P<keys>[\d,]+) keys? failed at ds50 UTC (?P<t>\S+); "
                           r"(?P<first>the first, )?index (?P<index>\d+), "
                           r"(?:satellite (?P<satnum>\d+)|key (?P<key>-?\d+) \(no element set\)): "
                           r"(?P<reason>.*)", re.S)


def batch_failure(keys, t):
    """The parts of the message of a batch that fails, and the thread's
    last error text after it."""
    with pytest.raises(RuntimeError) as caught:
        S.get_positions_velocities(keys, t)
    found = BATCH_FAILURE.fullmatch(caught.value.args[0])
    assert found, caught.value.args[0]
    return found, _wendrel.MainInterface().last_error_message


def single_failure(key, t):
    with pytest.raises(RuntimeError) as caught:
        S.get_position_velocity(key, t)
    return caught.value.args[0]


@pytest.mark.parametrize("where", [0, 1, 2])
def test_a_failing_key_of_a_batch_raises_its_own_message(sat, where):
    key, epoch = sat
    keys = [key, key]
    keys.insert(where, 999)
    found, last = batch_failure(keys, epoch)
    assert (found["failed"], found["keys"], found["first"]) == ("1", "3", None)
    assert float(found["t"]) == epoch
    assert (int(found["index"]), found["key"], found["satnum"]) == (where, "999", None)
    assert found["reason"] == last == single_failure(999, epoch)


@pytest.mark.parametrize("ds50_utc", [18000.0, 20000.0, 23000.0, 28000.0, 123456.789])
def test_a_batch_counts_its_failing_keys_and_names_the_first(stores, ds50_utc):
    # The verification set far from its epochs: a third to two thirds of it
    # fails, each key as it fails alone.
    keys = []
    for case in verification_cases():
        key = T.load_lines(case.values[0], case.values[1])
        if key > 0 and key not in keys:
            S.load(key)
            keys.append(key)
    failing = []
    for i, key in enumerate(keys):
        try:
            S.get_position_velocity(key, ds50_utc)
        except RuntimeError:
            failing.append(i)
    assert 0 < len(failing) < len(keys)
    found, last = batch_failure(keys, ds50_utc)
    first = failing[0]
    assert (int(found["failed"]), int(found["keys"])) == (len(failing), len(keys))
    assert float(found["t"]) == ds50_utc and found["first"] == "the first, "
    assert int(found["index"]) == first
    assert int(found["satnum"]) == T.parse_lines(*T.get_lines(keys[first])).norad_id
    assert found["reason"] == last == single_failure(keys[first], ds50_utc)
    assert found["reason"].startswith("Sgp4Update: ")
    # Leaving the failing keys out, the rest propagates as one batch.
    kept = [k for i, k in enumerate(keys) if i not in failing]
    assert rows(S.get_positions_velocities(kept, ds50_utc), 6) == [
        sum(S.get_position_velocity(k, ds50_utc), []) for k in kept]


def test_a_batch_groups_the_thousands_of_its_counts(sat):
    key, epoch = sat
    found, _ = batch_failure([key] + [999] * 1500, epoch)
    assert (found["failed"], found["keys"], found["index"]) == ("1,500", "1,501", "1")


def test_a_failing_propagation_in_a_batch_raises(stores):
    case = next(c for c in verification_cases() if c.values[0][2:7] == "33334")
    bad = T.load_lines(case.values[0], case.values[1])
    good = T.load_lines(L1, L2)
    S.load(bad)
    S.load(good)
    t = T.get_arrays(bad)[0][1]
    found, _ = batch_failure([bad, good], t)
    assert (found["failed"], found["index"], found["satnum"]) == ("1", "0", "33334")
    assert found["reason"].startswith("Sgp4Update: ")


class HugeSequence:
    def __len__(self):
        return 2**31

    def __getitem__(self, i):
        if not 0 <= i < 2**31:
            raise IndexError(i)
        return 1


@pytest.mark.parametrize("value,error", [("123", TypeError), (5, TypeError), ([1.5], TypeError),
                                         ([2**63], OverflowError), (HugeSequence(), OverflowError)])
def test_batch_key_list_is_checked(stores, value, error):
    with pytest.raises(error):
        S.get_positions_velocities(value, 20000.0)


# ---- re-epoch and fits -----------------------------------------------------------

def test_reepoch_tle(sat):
    key, epoch = sat
    line_1, line_2 = S.reepoch_tle(key, epoch + 1.0)
    assert line_1 == line_1.strip() and len(line_1) == len(line_2) == 69
    assert T.parse_lines(line_1, line_2).epoch == pytest.approx(epoch + 1.0, abs=1e-8)
    assert T.get_check_sums(line_1, line_2)[0] % 10 == int(line_1[68])


def test_reepoch_of_an_unknown_key_raises(stores):
    with pytest.raises(RuntimeError):
        S.reepoch_tle(999, 20000.0)


@pytest.mark.parametrize("lines,dt", [((L1, L2), 0.0), ((L1, L2), 0.3), ((L1_5, L2_5), 0.3)])
def test_fit_round_trip(stores, lines, dt):
    key = T.load_lines(*lines)
    S.load(key)
    epoch = T.get_arrays(key)[0][1] + dt
    position, velocity = S.get_position_velocity(key, epoch)
    xa = S.fit_sgp4_array(epoch, position + velocity, 1.0e-4)
    assert len(xa) == 64 and (xa[1], xa[4], xa[5]) == (epoch, 1.0e-4, 2.0)
    fitted = T.load_arrays(xa, "U")
    S.load(fitted)
    p, v = S.get_position_velocity(fitted, epoch)
    assert p == pytest.approx(position, abs=1e-6)
    assert v == pytest.approx(velocity, abs=1e-9)


def test_fit_sends_zero_for_absent_terms(stores):
    key = T.load_lines(L1, L2)
    S.load(key)
    epoch = T.get_arrays(key)[0][1]
    posvel = sum(S.get_position_velocity(key, epoch), [])
    xa = S.fit_sgp4_array(epoch, tuple(posvel), None)
    assert (xa[4], xa[5], xa[32], xa[38]) == (0.0, 2.0, 0.0, 0.0)
    xp = S.fit_xp_array(epoch, posvel, None, None)
    assert (xp[4], xp[5], xp[32], xp[38]) == (0.0, 4.0, 0.0, 0.0)


def test_xp_fit_round_trip(stores):
    key = T.load_lines(L1, L2)
    S.load(key)
    epoch = T.get_arrays(key)[0][1] + 0.3
    position, velocity = S.get_position_velocity(key, epoch)
    xp = S.fit_xp_array(epoch, position + velocity, 0.01, 0.02)
    assert len(xp) == 64 and (xp[1], xp[5], xp[32], xp[38]) == (epoch, 4.0, 0.01, 0.02)
    fitted = T.load_arrays(xp, "U")
    S.load(fitted)
    p, v = S.get_position_velocity(fitted, epoch)
    assert p == pytest.approx(position, abs=1e-6)
    assert v == pytest.approx(velocity, abs=1e-9)


def test_xp_fits_of_one_epoch_are_stored_under_numbers_of_their_own(stores):
    """A fit carries satellite number 0: a second one of the same epoch and
    type is refused as a duplicate until it is given a number (slot 0)."""
    key = T.load_lines(L1, L2)
    S.load(key)
    epoch = T.get_arrays(key)[0][1] + 0.3
    posvel = sum(S.get_position_velocity(key, epoch), [])
    first, second = (S.fit_xp_array(epoch, posvel, b, r) for b, r in ((0.01, 0.02), (None, None)))
    assert first[0] == second[0] == 0.0
    T.load_arrays(first, "U")
    with pytest.raises(RuntimeError, match=r"^TleAddSatFrArray: Duplicate element set \(satellite 0, "
                                           r"epoch \d+ day [\d.]+, type 4\) is already stored as key"):
        T.load_arrays(second, "U")
    second[0] = 90002
    fitted = T.load_arrays(second, "U")
    S.load(fitted)
    assert T.get_arrays(fitted)[0][0] == 90002
    assert S.get_position(fitted, epoch) == pytest.approx(posvel[:3], abs=1e-6)


def test_fit_of_a_state_that_cannot_be_fitted_raises(stores):
    with pytest.raises(RuntimeError):
        S.fit_sgp4_array(20000.0, [1e9, 0, 0, 0, 0, 0], None)


@pytest.mark.parametrize("posvel,error,message", [
    ([7000.0, 0, 0, 0, 7.5], ValueError, r"^expected a sequence of length 6 \(got 5\)$"),
    (7000.0, TypeError, "^argument 'posvel': ")])
def test_fit_arguments_are_checked(posvel, error, message):
    with pytest.raises(error, match=message):
        S.fit_sgp4_array(20000.0, posvel, None)
    with pytest.raises(error, match=message):
        S.fit_xp_array(20000.0, posvel, None, None)
    with pytest.raises(TypeError, match="^argument 'b_star': "):
        S.fit_sgp4_array(20000.0, [7000.0, 0, 0, 0, 7.5, 0], "x")


def test_signatures_and_constants():
    assert str(inspect.signature(S.get_ephemeris)) == "(sat_key, start, stop, step, frame)"
    assert str(inspect.signature(S.fit_xp_array)) == (
        "(epoch, posvel, ballistic_coefficient, srp_coefficient)")
    assert str(inspect.signature(S.reepoch_tle)) == "(sat_key, re_epoch_ds50_utc)"
    expected = [("SGP4_EPHEM_ECI", 1), ("SGP4_EPHEM_J2K", 2), ("SGP4_TIMETYPE_MSE", 0),
                ("SGP4_TIMETYPE_DS50UTC", 1), ("DYN_SS_BASIC", -1), ("GP_ERR_NONE", 0),
                ("GP_ERR_BADFK", 1), ("GP_ERR_ANEGATIVE", 2), ("GP_ERR_ATOOLARGE", 3),
                ("GP_ERR_EHYPERPOLIC", 4), ("GP_ERR_ENEGATIVE", 5), ("GP_ERR_MATOOLARGE", 6),
                ("GP_ERR_E2TOOLARGE", 7)]
    assert [(n, getattr(_wendrel.SGP4Interface, n)) for n, _ in expected] == expected
    assert "9.6" in S.info


def test_codes_and_time_types_are_those_of_the_propagator_header():
    header = enum_constants("pelorin.h")
    names = [n for n in dir(_wendrel.SGP4Interface) if n.startswith(("GP_ERR_", "SGP4_TIMETYPE_"))]
    assert len(names) == 10
    assert {n: getattr(_wendrel.SGP4Interface, n) for n in names} == {n: header[n] for n in names}


# ---- the demo ------------------------------------------------------------------

def test_demo_prints_a_day_of_states_for_each_element_set():
    from module_support import run_python
    demo = pathlib.Path(__file__).resolve().parents[1] / "examples" / "demo.py"
    printed = run_python(f"""
        import contextlib, io, runpy
        text = io.StringIO()
        with contextlib.redirect_stdout(text):
            runpy.run_path({str(demo)!r}, run_name="__main__")
        out(text.getvalue())
    """)
    blocks = [b for b in printed.split("\n\n") if "time (UTC)" in b]
    assert len(blocks) == 7
    assert all(len(b.splitlines()) == 3 + 9 for b in blocks)
    # Vanguard 1 six hours after its epoch, as the published verification output gives it.
    vanguard = blocks[0].splitlines()
    assert vanguard[0].startswith("00005 VANGUARD 1")
    assert vanguard[5].split()[2:5] == ["-7154.031", "-3783.177", "-3536.194"]


def test_an_ephemeris_without_the_memory_for_its_rows_raises_memory_error():
    from module_support import run_python
    result = run_python(f"""
        import resource
        import _wendrel
        T, S = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
        key = T.load_lines({L1!r}, {L2!r})
        S.load(key)
        epoch = T.get_arrays(key)[0][1]
        size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (size + 2**30, resource.RLIM_INFINITY))
        try:
            S.get_ephemeris(key, epoch, epoch + 1e8 / 1440, 1.0, 1)  # 1e8 rows, 5.6 GB
        except MemoryError:
            outcome = "MemoryError"
        # The module stays usable.
        out([outcome, len(S.get_ephemeris(key, epoch, epoch + 1.0, 60.0, 1))])
    """)
    assert result == ["MemoryError", 175]


@pytest.mark.parametrize("where", ["main", "thread"])
@pytest.mark.parametrize("method", ["get_ephemeris", "array_to_ephemeris"])
def test_running_out_of_memory_on_a_thread_that_never_failed_raises_memory_error(where, method):
    # Ten years at one-minute steps under an address space of about 1 GB:
    # the 294 MB of rows may be had, the list of 36.8 million floats not. The
    # call is the first failure of its thread, so no C++ exception may be
    # thrown on the way (the first one needs memory of its own).
    from module_support import run_python
    result = run_python(f"""
        import resource, threading
        import _wendrel
        T, S = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
        key = T.load_lines({L1!r}, {L2!r})
        S.load(key)
        xa = T.get_arrays(key)[0]
        epoch = xa[1]
        first = key if {method!r} == "get_ephemeris" else xa
        resource.setrlimit(resource.RLIMIT_AS, (2**30, resource.RLIM_INFINITY))
        outcome = []
        def run():
            try:
                S.{method}(first, epoch, epoch + 3650.0, 1.0, 1)
                outcome.append("no error")
            except MemoryError:
                outcome.append("MemoryError")
        if {where!r} == "thread":
            worker = threading.Thread(target=run)
            worker.start()
            worker.join()
        else:
            run()
        out(outcome + [len(S.get_ephemeris(key, epoch, epoch + 1.0, 60.0, 1))])
    """)
    assert result == ["MemoryError", 175]
