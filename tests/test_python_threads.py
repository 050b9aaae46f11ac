"""The Python layer with several Python threads: the interpreter lock is given
up around native work (so threads propagate side by side and give the
results of one thread), each thread's failures raise its own messages, and
result lists and tuples stay out of the cycle collector's tracking."""
import contextlib
import gc
import pathlib
import sys
import threading
import time
import weakref

import pytest

import _wendrel
import nativelib as nl

T = _wendrel.TLEInterface()
S = _wendrel.SGP4Interface()
M = _wendrel.MainInterface()

POPULATION = pathlib.Path(__file__).resolve().parents[1] / "bench" / "population" / "elsets.tle"
REFERENCE_DS50 = 28099.0  # the population's reference time, 2026 day 340.0 UTC
THREADS = 4


@pytest.fixture
def keys():
    """48 satellites of the bench population (near-earth, deep-space and
    resonant sets mixed), entered into the propagator."""
    S.clear()
    T.clear()
    lines = POPULATION.read_text(encoding="ascii").splitlines()[:96]
    loaded = [T.load_lines(a, b) for a, b in zip(lines[0::2], lines[1::2])]
    for k in loaded:
        S.load(k)
    yield loaded
    S.clear()
    T.clear()


def run_threads(work, parts):
    """work(part) in one thread per part, all started together; the results
    in the order of the parts, or the first exception raised."""
    results = [None] * len(parts)
    errors = []
    barrier = threading.Barrier(len(parts))

    def body(i):
        try:
            barrier.wait()
            results[i] = work(parts[i])
        except BaseException as exc:  # handed to the test's thread
            errors.append(exc)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(len(parts))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]
    return results


# ---- results alike ------------------------------------------------------------------

TIMES = [REFERENCE_DS50 + j / 96.0 for j in range(96)]


def singles(my_keys):
    return [(k, t, S.get_position_velocity(k, t), S.get_position_velocity_lla(k, t))
            for k in my_keys for t in TIMES]


def ephemerides(my_keys):
    return [S.get_ephemeris(k, REFERENCE_DS50, REFERENCE_DS50 + 0.5, 5.0, frame)
            for k in my_keys for frame in (1, 2)]


def batches(my_keys):
    return [S.get_positions_velocities(my_keys, t) for t in TIMES]


@pytest.mark.parametrize("work", [singles, ephemerides, batches])
def test_threads_on_satellites_of_their_own_give_one_threads_results(keys, work):
    parts = [keys[i::THREADS] for i in range(THREADS)]
    expected = [work(p) for p in parts]
    for _ in range(3):
        assert run_threads(work, parts) == expected


def test_threads_on_the_same_satellites_give_one_threads_results(keys):
    """Resonant sets keep integrator state in the satellite: threads sharing
    them must still see the states of one thread."""
    expected = ephemerides(keys[:12])
    assert run_threads(ephemerides, [keys[:12]] * THREADS) == [expected] * THREADS


# ---- the lock is given up -----------------------------------------------------------


@contextlib.contextmanager
def counting_helper():
    """A helper thread that counts while sleeping briefly between counts (so
    it holds the lock only for moments), with a switch interval far longer
    than any call: it can count during a call only if the call gives the lock
    up. Yields the count (a list of one number)."""
    count = [0]
    stop = threading.Event()

    def counter():
        while not stop.is_set():
            count[0] += 1
            stop.wait(0.0005)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    helper = threading.Thread(target=counter)
    helper.start()
    try:
        yield count
    finally:
        stop.set()
        helper.join()
        sys.setswitchinterval(interval)


def test_another_thread_runs_while_one_is_inside_a_long_ephemeris(keys):
    progress = []
    with counting_helper() as count:
        for _ in range(10):  # a loaded host may leave the helper unscheduled for a while
            before = count[0]
            rows = S.get_ephemeris(keys[0], REFERENCE_DS50, REFERENCE_DS50 + 5.0, 0.1, 1)
            progress.append(count[0] - before)
            assert len(rows) == 7 * 72001
            if progress[-1] >= 2:
                break
    assert progress[-1] >= 2, progress


XP_EPOCH = 26000.25
FAR = XP_EPOCH + 30.0 * 365.25  # 30 years: some 78,000 integration steps, a second or more


@pytest.fixture
def xp_sats():
    """Makes SGP4-XP satellites of a low orbit with drag (14.2 rev/day), each
    integrating from its epoch afresh; removed afterwards."""
    made = []

    def make():
        xa = [0.0] * 64
        fields = {0: 95000 + len(made), 1: XP_EPOCH, 5: 4, 20: 51.6, 21: 30.0, 22: 0.0008, 23: 40.0, 24: 50.0,
                  25: 14.2, 26: 1, 32: 0.01}
        for k, v in fields.items():
            xa[k] = v
        key = T.load_arrays(xa, "U")
        made.append(key)
        S.load(key)
        return key

    yield make
    for key in made:
        S.remove(key)
        T.remove(key)


def test_other_threads_run_beside_a_far_xp_request(xp_sats):
    """One thread asks an SGP4-XP satellite for a state 30 years out (which
    integrates for a second or more); once it is under way a second thread
    asks the same satellite for a nearby state (which waits for the first on
    the satellite's lock). A helper thread counts on while the second waits,
    and both states are those of requests with no other thread."""
    key = xp_sats()
    times = [FAR, FAR - 180.0]
    expected = [S.get_position_velocity(key, t) for t in times]
    progress = []
    with counting_helper() as count:
        for _ in range(3):  # a loaded host may leave the helper unscheduled for a while
            key = xp_sats()
            under_way = threading.Event()
            seen = {}

            def ask(i):
                if i == 1:
                    under_way.wait()
                    time.sleep(0.05)
                    seen["second asks"] = count[0]
                else:
                    under_way.set()
                state = S.get_position_velocity(key, times[i])
                if i == 0:
                    seen["first done"] = count[0]
                return state

            assert run_threads(ask, [0, 1]) == expected
            progress.append(seen["first done"] - seen["second asks"])
            if progress[-1] >= 20:
                break
    assert progress[-1] >= 20, progress


def test_a_state_of_a_satellite_in_another_threads_ephemeris_gives_the_lock_up(keys):
    """An ephemeris holds its satellite for its whole run (a month of a
    deep-space set every 6 s: a second or so); a single state of that
    satellite asked meanwhile waits for the run, without the interpreter
    lock: a helper thread counts on meanwhile."""
    deep = keys[2]  # 2.4 rev/day
    expected = S.get_position_velocity(deep, REFERENCE_DS50)
    progress = []
    with counting_helper() as count:
        for _ in range(3):  # a loaded host may leave the helper unscheduled for a while
            under_way = threading.Event()

            def ephemeris():
                under_way.set()
                S.get_ephemeris(deep, REFERENCE_DS50, REFERENCE_DS50 + 30.0, 0.1, 1)

            thread = threading.Thread(target=ephemeris)
            thread.start()
            under_way.wait()
            time.sleep(0.05)
            before = count[0]
            assert S.get_position_velocity(deep, REFERENCE_DS50) == expected
            progress.append(count[0] - before)
            thread.join()
            if progress[-1] >= 20:
                break
    assert progress[-1] >= 20, progress


# One thread in a far SGP4-XP request (which holds its read share of the
# registry for a second or more), a second setting a satellite up (a writer,
# which waits for that share and keeps new shares waiting meanwhile), then
# the test's thread asks for something of an unrelated satellite, a call that
# keeps the interpreter lock when it can: it must give the lock up rather
# than wait behind the writer with it.
QUEUED_BEHIND_A_WRITER = {
    "state": lambda key: S.get_position_velocity(key, REFERENCE_DS50),
    "position": lambda key: S.get_position(key, REFERENCE_DS50),
    "state with latitude": lambda key: S.get_position_velocity_lla(key, REFERENCE_DS50),
    "full state": lambda key: S.get_full_state(key, REFERENCE_DS50),
    "count": lambda key: S.get_count(),
}


@pytest.mark.parametrize("call", sorted(QUEUED_BEHIND_A_WRITER))
def test_a_call_that_keeps_the_lock_does_not_wait_behind_a_writer_with_it(keys, xp_sats, call):
    """A helper thread counts on while the call waits for the writer (or
    the call answers while the writer still waits: the count reads no
    share), and the call gives what it gives with no other thread."""
    ask = QUEUED_BEHIND_A_WRITER[call]
    progress = []
    with counting_helper() as count:
        for _ in range(3):  # a loaded host may leave the helper unscheduled for a while
            key = xp_sats()
            expected = ask(keys[0])
            far_under_way, writer_under_way = threading.Event(), threading.Event()

            def far():
                far_under_way.set()
                S.get_position_velocity(key, FAR)

            def writer():
                far_under_way.wait()
                time.sleep(0.05)
                writer_under_way.set()
                S.load(keys[1])

            threads = [threading.Thread(target=far), threading.Thread(target=writer)]
            for t in threads:
                t.start()
            writer_under_way.wait()
            time.sleep(0.05)
            before = count[0]
            assert ask(keys[0]) == expected
            answered_before_the_writer = threads[1].is_alive()
            progress.append(count[0] - before)
            for t in threads:
                t.join()
            if progress[-1] >= 20 or answered_before_the_writer:
                break
    assert progress[-1] >= 20 or answered_before_the_writer, progress


# ---- each thread's own messages -------------------------------------------------------

FAILURES = [
    (lambda k: S.get_ephemeris(k, REFERENCE_DS50, REFERENCE_DS50 + 1.0, 10.0, 3),
     "Sgp4GenEphems: Invalid output ephemeris type"),
    (lambda k: S.get_ephemeris(k, REFERENCE_DS50, REFERENCE_DS50 + 1.0, 0.0, 1),
     "Sgp4GenEphems: Invalid input step size"),
    (lambda k: S.array_to_ephemeris([0.0] * 64, REFERENCE_DS50, REFERENCE_DS50 + 1.0, 0.0, 1),
     "Sgp4GenEphems_OS: Invalid input step size"),
]


def test_each_thread_raises_the_message_of_its_own_failure(keys):
    """Threads fail side by side with different messages, each call giving up
    the lock between recording its message and reading it back: each thread
    raises its own message, and reads it again as the last error."""

    def fail_repeatedly(case):
        call, message = case
        wrong = []
        for i in range(3000):
            with pytest.raises(RuntimeError) as caught:
                call(keys[i % len(keys)])
            if str(caught.value) != message:
                wrong.append(str(caught.value))
            if M.last_error_message != message:
                wrong.append("last: " + M.last_error_message)
        return wrong

    assert run_threads(fail_repeatedly, FAILURES * 2) == [[]] * (2 * len(FAILURES))


def test_a_new_thread_reads_no_last_error(keys):
    with pytest.raises(RuntimeError):
        FAILURES[0][0](keys[0])
    seen = run_threads(lambda _: M.last_error_message, [None])
    assert seen == [""]
    assert M.last_error_message == FAILURES[0][1]


# ---- the JPL ephemeris from several threads -------------------------------------------


@pytest.fixture
def jpl():
    """The small synthetic ephemeris named but not loaded; the module's own
    parameters restored afterwards."""
    from test_jpl_reader import Jpl
    import test_jpl_synthetic as syn

    j = Jpl(nl.load("corvane"))
    saved, start, stop = j.parameters()
    j.reset()
    j.use(syn.PATH)
    yield j, syn.PATH, [syn.DS50_0 + 0.5 + 0.25 * i for i in range(240)]
    j.reset()
    j.set_parameters(saved[:512].rstrip(b" ") + b"\0", start, stop)


def sun_moon(times):
    astro = _wendrel.AstroInterface()
    return [astro.get_jpl_sun_and_moon_position(t) for t in times]


def test_threads_share_the_lazy_load_of_the_jpl_ephemeris(jpl):
    j, path, times = jpl
    expected = sun_moon(times)
    assert all(sun != [0.0] * 3 for sun, _ in expected)
    for _ in range(5):
        j.reset()
        j.use(path)
        assert run_threads(sun_moon, [times] * 8) == [expected] * 8


def test_jpl_evaluation_beside_resets_of_the_ephemeris(jpl):
    """While one thread empties and names the ephemeris again and again,
    every evaluation in the others gives either the loaded values or, between
    the reset and the new name, zeros."""
    j, path, times = jpl
    expected = sun_moon(times)
    zero = ([0.0] * 3, [0.0] * 3)
    stop = threading.Event()

    def churn():
        while not stop.is_set():
            j.reset()
            j.use(path)

    def evaluate(_):
        try:
            got = sun_moon(times * 3)
        finally:
            stop.set()
        return [g in (e, zero) for g, e in zip(got, expected * 3)]

    churner = threading.Thread(target=churn)
    churner.start()
    try:
        results = run_threads(evaluate, [None] * 4)
    finally:
        stop.set()
        churner.join()
    assert all(all(r) for r in results)


# ---- results the collector does not track -----------------------------------------------


def test_results_are_not_tracked_by_the_collector(keys):
    k = keys[0]
    pos_vel = S.get_position_velocity(k, REFERENCE_DS50)
    results = [pos_vel, *pos_vel, S.get_ephemeris(k, REFERENCE_DS50, REFERENCE_DS50 + 0.1, 10.0, 1),
               S.get_positions_velocities(keys, REFERENCE_DS50), S.get_full_state(k, REFERENCE_DS50),
               S.get_position_velocity_lla(k, REFERENCE_DS50), T.get_keys(2)]
    assert [gc.is_tracked(r) for r in results] == [False] * len(results)


class Node:
    """A tracked object that can close a cycle."""


def test_untracked_results_keep_what_they_are_given_and_release_it():
    """What a caller stores in a result list stays alive as long as the list
    holds it, through collections; once the list lets go, a cycle among the
    stored objects is collected as usual."""
    gc.collect()
    position = _wendrel.AstroInterface().lla_to_efg([10.0, 20.0, 0.5])
    a, b = Node(), Node()
    a.other, b.other = b, a
    position.append(a)
    probe = weakref.ref(a)
    del a, b
    gc.collect()
    assert probe() is not None and probe().other.other is probe()
    position.pop()
    gc.collect()
    assert probe() is None
    assert len(position) == 3 and all(isinstance(x, float) for x in position)
