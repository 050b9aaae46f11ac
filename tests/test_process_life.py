"""The Python layer at the edges of a process's life, each case in fresh
interpreters and many times over: the interpreter's exit while daemon
threads are inside calls that gave up the interpreter lock, and os.fork()
while another thread propagates (the path of multiprocessing's fork start
method)."""
import os
import pathlib
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

import pytest

import _wendrel

POPULATION = pathlib.Path(__file__).resolve().parents[1] / "bench" / "population" / "elsets.tle"
MODULE_DIR = str(pathlib.Path(_wendrel.__file__).resolve().parent)
DATA = pathlib.Path(__file__).resolve().parent / "data"

# Loads 8 satellites of the bench population into the propagator.
PROLOGUE = f"""
import os, pathlib, signal, sys, threading, time
sys.path.insert(0, {MODULE_DIR!r})
import _wendrel
T = _wendrel.TLEInterface()
S = _wendrel.SGP4Interface()
lines = pathlib.Path({str(POPULATION)!r}).read_text(encoding="ascii").splitlines()[:16]
keys = [T.load_lines(a, b) for a, b in zip(lines[0::2], lines[1::2])]
for k in keys[:6]:
    S.load(k)

"""

# Daemon threads in every kind of call that gives up the lock (ephemerides,
# batches, set-ups and removals, file loads), then main returns at once.
EXIT_WITH_DAEMONS = """
path = sys.argv[1]
def ephemerides():
    while True:
        S.get_ephemeris(keys[0], 28099.0, 28109.0, 0.1, 1)
def batches():
    while True:
        S.get_positions_velocities(keys[:4], 28099.0)
def setups():
    while True:
        S.load(keys[6]); S.remove(keys[6])
def loads():
    while True:
        T.load_file(path)
for work in (ephemerides, ephemerides, batches, setups, loads):
    threading.Thread(target=work, daemon=True).start()
time.sleep(0.2)
"""

# Forks `count` children `gap` seconds apart, each running child() and
# exiting with what it returns (0 = success; 4 when it raised); a child that
# has not ended after `seconds` counts as hung (it is killed). Returns the
# counts of hung and failed children.
FORK_CHILDREN = """
def fork_children(count, child, seconds=5, gap=0.01):
    hung = failed = 0
    for i in range(count):
        time.sleep(gap)
        pid = os.fork()
        if pid == 0:
            try:
                status = child()
            except BaseException as e:
                print(e, file=sys.stderr)
                status = 4
            os._exit(status)
        deadline = time.monotonic() + seconds
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                failed += status != 0
                break
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                hung += 1
                break
            time.sleep(0.005)
    return hung, failed
"""

# Forks while a thread loops on ephemerides; each child sets up, propagates
# and removes a satellite (a registry writer) and exits. Prints the counts
# of hung and failed children.
FORK_WHILE_PROPAGATING = FORK_CHILDREN + """
stop = False
def ephemerides():
    while not stop:
        S.get_ephemeris(keys[0], 28099.0, 28101.0, 0.5, 1)
thread = threading.Thread(target=ephemerides)
thread.start()
def child():
    S.load(keys[7])
    S.get_position_velocity(keys[7], 28099.0)
    S.remove(keys[7])
    return 0 if S.get_count() == 6 else 3
hung, failed = fork_children(int(sys.argv[1]), child)
stop = True
thread.join()
print(hung, failed)
"""


# The process-wide objects other than the registry, one kind of call each
# (a load of a file and an emptying, where there is one): what daemon
# threads loop on while the interpreter exits, or other threads while the
# process forks. argv[1] names a file of element sets, argv[2] one of
# environment constants, argv[3] a small time-constants table.
PROCESS_WIDE = {
    "element sets": "T.load_file(sys.argv[1]); T.clear()",
    "observations": f"O.load_file({str(DATA / 'obs_b3_sample.txt')!r}); O.clear()",
    "sensors": f"N.load_file({str(DATA / 'sen_sample.txt')!r}); N.clear()",
    "time constants": "I.load_constants(sys.argv[3]); I.utc_to_tai(24800.0)",
    "environment constants": "E.load_from_file(sys.argv[2])",
    "JPL ephemeris": (f"A.set_jpl_ephemeris_file_path({str(DATA / 'jpl_small.405')!r}); "
                      "A.get_jpl_sun_and_moon_position(18270.0)"),
    "message texts": "E.load_from_file('/nonexistent/environment.txt')",
}
OBJECTS = """
O, N, I, E, A = (_wendrel.ObsInterface(), _wendrel.SensorInterface(), _wendrel.TimeInterface(),
                 _wendrel.EnvironmentInterface(), _wendrel.AstroInterface())
"""

# Two daemon threads in each kind of those calls, then main returns at once.
EXIT_WITH_DAEMONS_IN_EACH = OBJECTS + "".join(f"""
def work_{i}():
    while True:
        try:
            {call}
        except RuntimeError:
            pass
for _ in range(2):
    threading.Thread(target=work_{i}, daemon=True).start()
""" for i, call in enumerate(PROCESS_WIDE.values())) + """
time.sleep(0.1)
"""

# Forks while two threads loop on one kind of those calls; each child uses
# the object (loads again, reads, empties) and exits, 0 when all went as it
# should. Prints the counts of hung and failed children.
FORK_WHILE_CHANGING = OBJECTS + FORK_CHILDREN + """
stop = False
def work():
    while not stop:
        try:
            {call}
        except RuntimeError:
            pass
threads = [threading.Thread(target=work) for _ in range(2)]
for t in threads:
    t.start()
def child():
    {check}
    return 0 if ok else 3
hung, failed = fork_children(int(sys.argv[4]), child)
stop = True
for t in threads:
    t.join()
print(hung, failed)
"""

# What a child forked amid those calls does (ok: it went as it should).
CHILD_CHECKS = {
    "element sets": "T.clear(); T.load_file(sys.argv[1]); ok = T.get_count() == 20; T.clear(); ok = ok and T.get_count() == 0",
    "observations": (f"O.clear(); O.load_file({str(DATA / 'obs_b3_sample.txt')!r}); ok = O.get_count() == 11; "
                     "O.clear(); ok = ok and O.get_count() == 0"),
    "sensors": (f"N.clear(); N.load_file({str(DATA / 'sen_sample.txt')!r}); ok = N.get_count() == 5; "
                "N.clear(); ok = ok and N.get_count() == 0"),
    "time constants": ("I.load_constants(sys.argv[3]); ok = abs(I.utc_to_tai(24800.0) - 24800.0 - 37 / 86400) < 1e-9; "
                       "I.clear_constants(); ok = ok and not I.constants_loaded"),
    "environment constants": "E.load_from_file(sys.argv[2]); ok = E.earth_radius == 6378.137",
}


def run_child(body, *args, timeout=120):
    return subprocess.run([sys.executable, "-c", PROLOGUE + textwrap.dedent(body), *map(str, args)],
                          capture_output=True, text=True, timeout=timeout)


@pytest.fixture(scope="module")
def element_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("sets") / "sets.tle"
    path.write_text("\n".join(POPULATION.read_text(encoding="ascii").splitlines()[:40]) + "\n", encoding="ascii")
    return path


@pytest.fixture(scope="module")
def process_wide_files(tmp_path_factory, element_file):
    """The files the process-wide calls read (argv[1] to argv[3])."""
    folder = tmp_path_factory.mktemp("process_wide")
    environment = folder / "environment.txt"
    environment.write_text("GEOCONST = EGM-96\nEARTH_RADIUS = 6378.137\nJ2 = 1.08263e-3\n", encoding="ascii")
    # 3000 daily rows from MJD 56000 (ds50 22718), TAI - UTC 37 s: a load
    # takes about as long as the interpreter's exit up to its exit handlers
    table = folder / "time_constants.dat"
    table.write_text("".join(f"{56000 + i} 37.0 -0.1 0.1 0.2\n" for i in range(3000)), encoding="ascii")
    return element_file, environment, table


def test_exit_with_daemon_threads_inside_native_calls_is_survived(element_file):
    with ThreadPoolExecutor(max_workers=4) as pool:
        runs = list(pool.map(lambda _: run_child(EXIT_WITH_DAEMONS, element_file), range(30)))
    failures = [(r.returncode, r.stderr[-300:]) for r in runs if r.returncode != 0]
    assert failures == [], f"{len(failures)} of 30 exits failed, e.g. {failures[0]}"


# A daemon thread in a far SGP4-XP request (99 years: some 250,000
# integration steps, seconds of work even on a quick host), one setting a
# satellite up again and again (a writer, which waits for that request's
# share), one asking single states of a near-Earth satellite (which keep the
# interpreter lock and must not wait behind the writer with it); main prints
# a line once the request is under way and returns 0.4 s later.
EXIT_BESIDE_A_FAR_XP_REQUEST = """
xa = [0.0] * 64
for slot, value in {0: 95000, 1: 26000.25, 5: 4, 20: 51.6, 21: 30.0, 22: 0.0008, 23: 40.0, 24: 50.0,
                    25: 14.2, 26: 1, 32: 0.01}.items():
    xa[slot] = value
xp = T.load_arrays(xa, "U")
S.load(xp)
under_way = threading.Event()
def far():
    under_way.set()
    S.get_position_velocity(xp, 26000.25 + 99 * 365.25)
def setups():
    while True:
        S.load(keys[6])
        time.sleep(0.05)
def asks():
    while True:
        S.get_position_velocity(keys[1], 28099.0)
threading.Thread(target=far, daemon=True).start()
under_way.wait()
print("under way", flush=True)
time.sleep(0.1)
for work in (setups, asks):
    threading.Thread(target=work, daemon=True).start()
time.sleep(0.3)
"""


def exit_after_under_way(body, seconds):
    """Runs body in a fresh interpreter: its exit status once it has printed
    its first line, or None when it had not ended `seconds` after that line
    (it is killed)."""
    proc = subprocess.Popen([sys.executable, "-c", PROLOGUE + textwrap.dedent(body)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        proc.stdout.readline()
        return proc.wait(seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        return None
    finally:
        proc.communicate()


def test_exit_beside_a_far_xp_request_does_not_wait_for_it():
    """The interpreter's exit needs the lock; no thread that holds it waits
    for the far request (through the writer queued behind it), so every
    process ends within seconds of main's return, the request still under
    way."""
    with ThreadPoolExecutor(max_workers=3) as pool:
        statuses = list(pool.map(lambda _: exit_after_under_way(EXIT_BESIDE_A_FAR_XP_REQUEST, 8.0), range(30)))
    assert statuses == [0] * 30, (f"{statuses.count(None)} of 30 processes had not ended 8 s after "
                                  f"the request was under way; statuses {statuses}")


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs os.fork")
def test_a_child_forked_while_a_thread_propagates_can_write():
    proc = run_child(FORK_WHILE_PROPAGATING, 20)
    assert proc.returncode == 0, proc.stderr[-2000:]
    hung, failed = map(int, proc.stdout.split())
    assert (hung, failed) == (0, 0), f"of 20 children, {hung} hung and {failed} failed"


def test_exit_with_daemon_threads_inside_each_process_wide_object_is_survived(process_wide_files):
    with ThreadPoolExecutor(max_workers=4) as pool:
        runs = list(pool.map(lambda _: run_child(EXIT_WITH_DAEMONS_IN_EACH, *process_wide_files), range(30)))
    failures = [(r.returncode, r.stderr[-300:]) for r in runs if r.returncode != 0]
    assert failures == [], f"{len(failures)} of 30 exits failed, e.g. {failures[0]}"


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs os.fork")
@pytest.mark.parametrize("kind", sorted(CHILD_CHECKS))
def test_a_child_forked_while_threads_change_a_process_wide_object_uses_it(kind, process_wide_files):
    body = FORK_WHILE_CHANGING.format(call=PROCESS_WIDE[kind], check=CHILD_CHECKS[kind])
    proc = run_child(body, *process_wide_files, 20)
    assert proc.returncode == 0, proc.stderr[-2000:]
    hung, failed = map(int, proc.stdout.split())
    assert (hung, failed) == (0, 0), f"{kind}: of 20 children, {hung} hung and {failed} failed"


# --- A satellite's lock held by another thread at the fork ------------------
#
# Threads propagate while the main thread forks: two on ephemerides (a
# near-Earth and a deep-space satellite, each run holding that satellite's
# lock), two on batches, one setting a satellite up and removing it. Each
# child removes the near-Earth satellite an ephemeris was running on, sets
# up another set (which takes its freed slot of the batch's table) and
# propagates it, sets the removed one up again and propagates it, and
# propagates the deep-space satellite whose ephemeris the fork cut short,
# which must give what the parent computed before the threads started, bit
# for bit. A child that has not ended after 10 s counts as hung. Prints the
# counts of hung and failed children.
FORK_WHILE_LOCKS_ARE_HELD = FORK_CHILDREN + """
times = [28099.0, 28099.5, 28105.25, 28098.0]
expected = [S.get_position_velocity(keys[2], t) for t in times]
stop = False
def ephemerides(key):
    while not stop:
        S.get_ephemeris(key, 28099.0, 28104.0, 0.05, 1)
def batches():
    while not stop:
        S.get_positions_velocities(keys[:6], 28099.3)
def setups():
    while not stop:
        S.load(keys[6]); S.remove(keys[6])
threads = [threading.Thread(target=ephemerides, args=(keys[0],)), threading.Thread(target=ephemerides, args=(keys[2],)),
           threading.Thread(target=batches), threading.Thread(target=batches), threading.Thread(target=setups)]
for t in threads:
    t.start()
def child():
    if [S.get_position_velocity(keys[2], t) for t in times] != expected:
        return 4
    S.remove(keys[0])
    S.load(keys[7])
    S.get_position_velocity(keys[7], 28099.0)
    S.load(keys[0])
    S.get_position_velocity(keys[0], 28099.0)
    S.get_positions_velocities(keys[:6] + [keys[7]], 28099.1)
    S.get_ephemeris(keys[2], 28099.0, 28100.0, 0.1, 1)
    return 0
hung, failed = fork_children(int(sys.argv[1]), child, seconds=10, gap=0.003)
stop = True
for t in threads:
    t.join()
print(hung, failed)
"""


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs os.fork")
class TestForkWhileSatelliteLocksAreHeld:
    def test_every_child_uses_sets_up_and_removes_the_satellites_of_cut_propagations(self):
        with ThreadPoolExecutor(max_workers=3) as pool:
            runs = list(pool.map(lambda _: run_child(FORK_WHILE_LOCKS_ARE_HELD, 25, timeout=600), range(3)))
        for proc in runs:
            assert proc.returncode == 0, proc.stderr[-2000:]
        counts = [tuple(map(int, proc.stdout.split())) for proc in runs]
        assert counts == [(0, 0)] * 3, f"(hung, failed) children of 25 forks, per run: {counts}"
