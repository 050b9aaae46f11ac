"""Deep-space rows of the batch: PelorinAllSats against python-sgp4's SatrecArray.

Takes the deep-space sets (period of 225 minutes or more) of an element-set
file, keeps those that python-sgp4 propagates at the time without error,
and times, the two sides taking turns repeat by repeat, PelorinAllSats over
their keys (natively, through ctypes, into a buffer made once) and
SatrecArray over the same sets (into arrays made once). Prints ns a state
for each side (median of the repeats), the ratio and the load average.

    python bench/deep_rows.py [--libdir DIR]                 # the population's 9,000
    python bench/deep_rows.py --catalogue                     # the real catalogue
    python bench/deep_rows.py --file F --time DS50 --count N  # the first N of a file
    python bench/deep_rows.py --all-loaded                    # every set loaded, deep keys timed

Pin it to one core (taskset -c N) and read the load average beside each
figure: on a loaded host the figures are no evidence.
"""

from __future__ import annotations

import argparse
import os
import statistics
import sys
import time
from pathlib import Path

import catalogue  # this folder's (the script's folder leads sys.path)
import run


def read_sets(path: Path):
    lines = path.read_text(encoding="ascii").splitlines()
    return [(a, b) for a, b in zip(lines[0::2], lines[1::2]) if a.startswith("1 ") and b.startswith("2 ")]


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--libdir", default=os.environ.get("WENDREL_LIBDIR"))
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--file", type=Path, default=run.POPULATION)
    source.add_argument("--catalogue", action="store_true", help="the catalogue of bench/catalogue.py")
    parser.add_argument("--time", type=float, default=run.REFERENCE_DS50, help="ds50 UTC (default: the bench's)")
    parser.add_argument("--count", type=int, help="only the first COUNT deep-space sets")
    parser.add_argument("--all-loaded", action="store_true",
                        help="load every set of the file, as a user's catalogue is (the deep-space satellites "
                             "then lie among the others in memory); only the deep-space keys are timed")
    parser.add_argument("--states", type=int, default=50_000, help="states a side per repeat (about)")
    parser.add_argument("--repeats", type=int, default=9)
    args = parser.parse_args(argv)
    if args.libdir:
        sys.path.insert(0, str(Path(args.libdir).resolve()))
    import numpy as np
    import _wendrel
    from sgp4.api import WGS72, Satrec, SatrecArray

    path = catalogue.catalogue_file() if args.catalogue else args.file
    every = read_sets(path)
    sets = [(a, b) for a, b in every if catalogue.is_deep_space(b)][: args.count]
    jd, fr = run.jd_fr(args.time)
    jd, fr = np.array([jd]), np.array([fr])
    sats = [Satrec.twoline2rv(a, b, WGS72) for a, b in sets]
    errors, _, _ = SatrecArray(sats).sgp4(jd, fr)
    kept = [i for i in range(len(sets)) if errors[i, 0] == 0]
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
    timed = {sets[i] for i in kept}
    keys = []
    for lines in (every if args.all_loaded else [sets[i] for i in kept]):
        key = tle.load_lines(*lines)
        sgp4.load(key)
        if lines in timed:
            keys.append(key)
    lib = run.native_pelorin()
    array = SatrecArray([sats[i] for i in kept])
    n = len(keys)
    if n == 0:
        print(f"{path}: no deep-space set that python-sgp4 propagates at {args.time}")
        return 1
    k = np.ascontiguousarray(keys, dtype=np.int64)
    rows = np.empty((n, 6))
    e, r, v = np.empty((n, 1), dtype=np.uint8), np.empty((n, 1, 3)), np.empty((n, 1, 3))
    status = lib.PelorinAllSats(k.ctypes.data, n, args.time, rows.ctypes.data)
    array._sgp4(jd, fr, e, r, v)
    apart = float(np.abs(rows[:, :3] - r[:, 0]).max())
    calls = max(1, args.states // n)

    def ours():
        f, kp, rp, t = lib.PelorinAllSats, k.ctypes.data, rows.ctypes.data, args.time
        for _ in range(calls):
            f(kp, n, t, rp)

    def theirs():
        for _ in range(calls):
            array._sgp4(jd, fr, e, r, v)

    times = {"wendrel PelorinAllSats": [], "python-sgp4 SatrecArray": []}
    sides = list(zip(times, (ours, theirs)))
    for repeat in range(args.repeats):
        for name, fn in sides[repeat % 2:] + sides[:repeat % 2]:
            start = time.perf_counter()
            fn()
            times[name].append((time.perf_counter() - start) / (calls * n) * 1e9)
    loaded = f"all {len(every)} sets loaded, " if args.all_loaded else ""
    print(f"{path.name}: {loaded}{len(sets)} deep-space sets, {n} propagated by python-sgp4 at ds50 {args.time}; "
          f"status {status}; largest position difference {apart:.3g} km")
    for name, xs in times.items():
        print(f"  {name:<26} {statistics.median(xs):7.0f} ns a state (min {min(xs):.0f})")
    ratio = statistics.median(times["python-sgp4 SatrecArray"]) / statistics.median(times["wendrel PelorinAllSats"])
    print(f"  ratio {ratio:.2f}x python-sgp4; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    return 0


if __name__ == "__main__":
    sys.exit(main())
