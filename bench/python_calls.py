"""Python calls with the collector on and the results kept, and Python threads.

    python bench/python_calls.py [--libdir DIR] [--repeats N] [--calls N]

1. calls: SGP4Interface.get_position_velocity against python-sgp4's
   Satrec.sgp4, with 10, 10,000 and 30,000 element sets loaded on both sides
   (the sets and Satrec objects stay alive in the process), each repeat
   making --calls calls round-robin over the loaded satellites and keeping
   every result in one list, as a user collecting states does; the garbage
   collector on (and, for comparison, off). Ratio = wendrel rate /
   python-sgp4 rate, median of alternating repeats.
2. threads: 1, 2, 4 and 8 Python threads, each running get_ephemeris (one
   day at one-minute steps) or get_position_velocity on satellites of its
   own; the rate of all threads together against one thread's.
"""

from __future__ import annotations

import argparse
import gc
import os
import statistics
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from run import DS50_JD, REFERENCE_DS50, ROOT, read_population  # noqa: E402


def timed(fn, collector):
    was = gc.isenabled()
    (gc.enable if collector else gc.disable)()
    try:
        start = time.perf_counter()
        fn()
        return time.perf_counter() - start
    finally:
        (gc.enable if was else gc.disable)()


def per_call(m, pairs, sets, calls, repeats):
    from sgp4.api import Satrec

    tle, sgp4 = m.TLEInterface(), m.SGP4Interface()
    sgp4.clear()
    tle.clear()
    chosen = pairs[:sets]
    keys = [tle.load_lines(l1, l2) for l1, l2 in chosen]
    for k in keys:
        sgp4.load(k)
    sats = [Satrec.twoline2rv(l1, l2) for l1, l2 in chosen]
    whole = float(int(REFERENCE_DS50))
    jd, fr0 = DS50_JD + whole, REFERENCE_DS50 - whole
    rounds = [(i % sets, i // sets) for i in range(calls)]
    work_ours = [(keys[s], REFERENCE_DS50 + j / 1440.0) for s, j in rounds]
    work_theirs = [(sats[s].sgp4, fr0 + j / 1440.0) for s, j in rounds]
    f = sgp4.get_position_velocity

    def ours():
        kept = []
        for k, t in work_ours:
            kept.append(f(k, t))
        return kept

    def theirs():
        kept = []
        for g, fr in work_theirs:
            kept.append(g(jd, fr))
        return kept

    out = {}
    for collector in (True, False):
        ours(), theirs()
        a, b = [], []
        for _ in range(repeats):
            a.append(timed(ours, collector))
            b.append(timed(theirs, collector))
        out[collector] = (calls / statistics.median(a), calls / statistics.median(b))
    sgp4.clear()
    tle.clear()
    del sats
    gc.collect()
    return out


def threads(m, pairs, repeats, counts, kind):
    tle, sgp4 = m.TLEInterface(), m.SGP4Interface()
    sgp4.clear()
    tle.clear()
    keys = [tle.load_lines(l1, l2) for l1, l2 in pairs[:64]]
    for k in keys:
        sgp4.load(k)

    def job(my_keys, reps):
        if kind == "get_ephemeris":
            for _ in range(reps):
                for k in my_keys:
                    sgp4.get_ephemeris(k, REFERENCE_DS50, REFERENCE_DS50 + 1.0, 1.0, 1)
        else:
            f = sgp4.get_position_velocity
            times = [REFERENCE_DS50 + j / 1440.0 for j in range(1440)]
            for _ in range(reps):
                for k in my_keys:
                    for t in times:
                        f(k, t)

    per_job = 1441 if kind == "get_ephemeris" else 1440
    reps = 6
    rates = {}
    for n in counts:
        samples = []
        for _ in range(repeats):
            parts = [keys[i::n][:4] for i in range(n)]
            workers = [threading.Thread(target=job, args=(p, reps)) for p in parts]
            start = time.perf_counter()
            for w in workers:
                w.start()
            for w in workers:
                w.join()
            elapsed = time.perf_counter() - start
            samples.append(sum(len(p) for p in parts) * reps * per_job / elapsed)
        rates[n] = statistics.median(samples)
    sgp4.clear()
    tle.clear()
    return rates


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--libdir", default=os.environ.get("WENDREL_LIBDIR"))
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--calls", type=int, default=30000)
    parser.add_argument("--skip-threads", action="store_true")
    parser.add_argument("--skip-calls", action="store_true")
    args = parser.parse_args(argv)
    if args.libdir:
        sys.path.insert(0, str(Path(args.libdir).resolve()))
    os.environ.setdefault("TEVRA_ASSET_DIRECTORY", str(ROOT / "assets"))
    import _wendrel

    pairs = read_population()
    print(f"wendrel module {_wendrel.__file__}; {args.calls:,} calls a repeat, results kept;"
          f" median of {args.repeats} repeats")
    print("\n1. get_position_velocity vs Satrec.sgp4 (rates in M calls/s)")
    print(f"  {'sets loaded':>12} {'collector':>10} {'wendrel':>9} {'sgp4':>9} {'ratio':>7}")
    for sets in () if args.skip_calls else (10, 10000, 30000):
        out = per_call(_wendrel, pairs, sets, args.calls, args.repeats)
        for collector, (ours, theirs) in out.items():
            print(f"  {sets:>12,} {'on' if collector else 'off':>10} {ours / 1e6:9.3f}"
                  f" {theirs / 1e6:9.3f} {ours / theirs:6.2f}x")
    if args.skip_threads:
        return 0
    print(f"\n2. Python threads, each on satellites of its own (os.cpu_count() = {os.cpu_count()})")
    for kind in ("get_ephemeris", "get_position_velocity"):
        rates = threads(_wendrel, pairs, max(3, args.repeats // 2), (1, 2, 4, 8), kind)
        one = rates[1]
        print(f"  {kind}: " + ", ".join(f"{n} threads {r / 1e6:.2f} M states/s ({r / one:.2f}x)"
                                        for n, r in rates.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
