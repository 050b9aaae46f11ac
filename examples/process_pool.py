"""A pool of processes that propagates the element sets of examples/elsets.tle
at several times, started with spawn (macOS's default, and Linux's from
Python 3.14) or forkserver as well as with fork.

    python examples/process_pool.py [spawn|forkserver|fork]

Keys belong to the process that made them. An address key (the default
element-set key mode, 1) is the address of its set in that process's
element-set store: in a spawned worker the parent's keys name nothing
("FindRecPtr: Invalid DMA key."), or by chance a set of the worker's own at
the same address. A registry key (element-set key mode 0) is a number,
1, 2, 3, ... in the order a process enters its sets: in a worker that has
entered sets of its own, the parent's keys name the worker's own sets of
those numbers, whichever sets those are, and no call fails. So each worker
loads the sets itself when it starts, and is handed satellite numbers (or
the lines themselves), never keys.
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


def load_reversed_under_registry_keys(path):
    """The initializer of a worker that enters the sets under registry keys
    (element-set key mode 0), last set first."""
    _wendrel.MainInterface().elset_key_mode = 0
    tle = _wendrel.TLEInterface()
    lines = [line for line in pathlib.Path(path).read_text(encoding="ascii").splitlines() if line[:2] in ("1 ", "2 ")]
    for line_1, line_2 in reversed(list(zip(lines[0::2], lines[1::2]))):
        tle.load_lines(line_1, line_2)


def numbers_of(sat_keys):
    """The satellite numbers of the sets that keys name in this process."""
    tle = _wendrel.TLEInterface()
    return [tle.parse_lines(*tle.get_lines(key)).norad_id for key in sat_keys]


def own_sets_named(sat_keys):
    """How many of the keys are keys of this process's own sets, and the
    satellite numbers of the sets they name."""
    own = set(_wendrel.TLEInterface().get_keys(_wendrel.MainInterface.IDX_ORDER_READ))
    return sum(key in own for key in sat_keys), numbers_of(sat_keys)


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
    # The same sets entered here again under registry keys, and a worker
    # that entered them in the reverse order: the keys are the same numbers.
    _wendrel.SGP4Interface().clear()
    _wendrel.TLEInterface().clear()
    _wendrel.MainInterface().elset_key_mode = 0
    tle = _wendrel.TLEInterface()
    tle.load_file(str(ELSETS))
    registry_keys = tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ)
    with context.Pool(1, initializer=load_reversed_under_registry_keys, initargs=(ELSETS,)) as pool:
        own, named_there = pool.apply(own_sets_named, (registry_keys,))
    others = sum(a != b for a, b in zip(numbers_of(registry_keys), named_there))
    print(f"start method {method}: {len(numbers)} satellites at {len(TIMES)} times in 2 workers")
    print(f"the workers' states equal this process's: {there == here}")
    print(f"this process's keys in a worker: {parents_keys}")
    print(f"this process's registry keys {registry_keys} in a worker: {own} of {len(registry_keys)} name "
          f"the worker's own sets of those numbers ({others} of them other satellites than here), without an error")


if __name__ == "__main__":
    main()
