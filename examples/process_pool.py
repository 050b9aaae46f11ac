"""A pool of processes that propagates the element sets of examples/elsets.tle
at several times, started with spawn (macOS's default, and Linux's from
Python 3.14) or forkserver as well as with fork.

    python examples/process_pool.py [spawn|forkserver|fork]

Keys belong to the process that made them: a key is the address of its set
in that process's element-set store, and in a spawned worker the parent's
keys name nothing ("FindRecPtr: Invalid DMA key."), or by chance a set of
the worker's own at the same address. So each worker loads
the sets itself when it starts, and is handed satellite numbers (or the
lines themselves), never keys.
"""
import multiprocessing
import pathlib
import sys

import _wendrel

ELSETS = pathlib.Path(__file__).with_name("elsets.tle")
TIMES = [20630.0 + hour / 24.0 for hour in range(0, 24, 3)]  # ds50 UTC, 2006-06-25 every 3 h

# This process's own keys by satellite number, filled by load().
keys = {}


def load(path):
    """Loads the sets of a file into this process and sets them up for
    propagation: the pool's initializer, and the parent's own loading."""
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
    tle.load_file(str(path))
    for key in tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ):
        sgp4.load(key)
        keys[tle.parse_lines(*tle.get_lines(key)).norad_id] = key


def states(numbers, ds50_utc):
    """[x, y, z, vx, vy, vz] of each satellite number at one time, in a worker."""
    return _wendrel.SGP4Interface().get_positions_velocities([keys[n] for n in numbers], ds50_utc)


def states_by_key(sat_keys, ds50_utc):
    """What a worker makes of keys it did not make itself: the error, if any."""
    try:
        _wendrel.SGP4Interface().get_positions_velocities(sat_keys, ds50_utc)
        return "no error"
    except RuntimeError as error:
        return str(error).rstrip()


def main():
    method = sys.argv[1] if len(sys.argv) > 1 else "spawn"
    load(ELSETS)
    numbers = sorted(keys)
    here = [states(numbers, t) for t in TIMES]
    context = multiprocessing.get_context(method)
    with context.Pool(2, initializer=load, initargs=(ELSETS,)) as pool:
        there = pool.starmap(states, [(numbers, t) for t in TIMES])
    # A worker that has loaded nothing of its own, handed this process's keys.
    with context.Pool(1) as pool:
        parents_keys = pool.apply(states_by_key, ([keys[n] for n in numbers], TIMES[0]))
    print(f"start method {method}: {len(numbers)} satellites at {len(TIMES)} times in 2 workers")
    print(f"the workers' states equal this process's: {there == here}")
    print(f"this process's keys in a worker: {parents_keys}")


if __name__ == "__main__":
    main()
