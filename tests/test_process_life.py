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

# Waits for a forked child: "ok", "failed" (a status other than 0), or
# "hung" (killed after the seconds given).
def reap(pid, seconds):
    deadline = time.monotonic() + seconds
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return "failed" if status != 0 else "ok"
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return "hung"
        time.sleep(0.002)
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

# Forks while a thread loops on ephemerides; each child sets up, propagates
# and removes a satellite (a registry writer) and exits; a child that has
# not ended after 5 s counts as hung. Prints the count of hung children.
FORK_WHILE_PROPAGATING = """
stop = False
def ephemerides():
    while not stop:
        S.get_ephemeris(keys[0], 28099.0, 28101.0, 0.5, 1)
thread = threading.Thread(target=ephemerides)
thread.start()
hung = failed = 0
for i in range(int(sys.argv[1])):
    time.sleep(0.01)
    pid = os.fork()
    if pid == 0:
        S.load(keys[7])
        S.get_position_velocity(keys[7], 28099.0)
        S.remove(keys[7])
        os._exit(0 if S.get_count() == 6 else 3)
    ended = reap(pid, 5)
    hung += ended == "hung"
    failed += ended == "failed"
stop = True
thread.join()
print(hung, failed)
"""


def run_child(body, *args, timeout=120):
    return subprocess.run([sys.executable, "-c", PROLOGUE + textwrap.dedent(body), *map(str, args)],
                          capture_output=True, text=True, timeout=timeout)


@pytest.fixture(scope="module")
def element_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("sets") / "sets.tle"
    path.write_text("\n".join(POPULATION.read_text(encoding="ascii").splitlines()[:40]) + "\n", encoding="ascii")
    return path


def test_exit_with_daemon_threads_inside_native_calls_is_survived(element_file):
    with ThreadPoolExecutor(max_workers=4) as pool:
        runs = list(pool.map(lambda _: run_child(EXIT_WITH_DAEMONS, element_file), range(30)))
    failures = [(r.returncode, r.stderr[-300:]) for r in runs if r.returncode != 0]
    assert failures == [], f"{len(failures)} of 30 exits failed, e.g. {failures[0]}"


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs os.fork")
def test_a_child_forked_while_a_thread_propagates_can_write():
    proc = run_child(FORK_WHILE_PROPAGATING, 20)
    assert proc.returncode == 0, proc.stderr[-2000:]
    hung, failed = map(int, proc.stdout.split())
    assert (hung, failed) == (0, 0), f"of 20 children, {hung} hung and {failed} failed"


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
FORK_WHILE_LOCKS_ARE_HELD = """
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
hung = failed = 0
for i in range(int(sys.argv[1])):
    time.sleep(0.003)
    pid = os.fork()
    if pid == 0:
        try:
            code = child()
        except BaseException as e:
            print(repr(e), file=sys.stderr)
            code = 5
        os._exit(code)
    ended = reap(pid, 10)
    hung += ended == "hung"
    failed += ended == "failed"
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
