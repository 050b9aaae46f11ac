"""Side-by-side speed of wendrel and python-sgp4 (its C++ core), in one run.

    python bench/run.py [--libdir DIR] [--native-bench PATH] [--repeats N]

Every measurement times the same work on both sides over the kept population
(bench/population/elsets.tle), alternating the two sides repeat by repeat,
and prints the rates (propagations, calls or element sets per second), the
median of the repeats, and their ratio (wendrel rate / python-sgp4 rate)
against its target:

1. one satellite, one time per Python call: SGP4Interface.get_position_velocity
   vs Satrec.sgp4, for a near-earth, a deep-space and two resonant sets;
2. 10,000 satellites at one time: SGP4Interface.get_positions_velocities vs
   SatrecArray.sgp4;
3. one satellite over a day at one-minute steps: SGP4Interface.get_ephemeris
   vs Satrec.sgp4_array;
4. the native batch entry alone: PelorinAllSats over 10,000 satellites and
   PelorinMse of one satellite, timed in C++ by the wendrel_bench executable
   (one run of it per repeat), vs SatrecArray.sgp4 with many times per
   satellite;
5. loading the 30,000 element sets: TLEInterface.load_file vs
   Satrec.twoline2rv over the file's lines; importing _wendrel;
6. beside heyoka's vectorised SGP4 (heyoka.model.sgp4_propagator, near-Earth
   sets only) and python-sgp4, over the first 10,000 near-earth sets:
   (a) one satellite x 1,440 times, (b) 10,000 satellites at one time,
   (c) 2,000 satellites x 1,440 times, natively (wendrel_bench near) and
   through Python, heyoka given minutes since epoch and dates;
   (t) 1/2/4/8 Python threads running get_ephemeris on their own
   satellites, (n) 1/2/4/8 native threads (PelorinDs50UtcPosVel);
   (k) the per-call and batch measurements with all 30,000 sets loaded,
   the results kept and the garbage collector on.

The module is the installed one, or the one in --libdir (or WENDREL_LIBDIR),
a build tree's lib/ folder. A measurement whose method is missing is skipped
with a line saying so.
"""

from __future__ import annotations

import argparse
import gc
import glob
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
POPULATION = ROOT / "bench" / "population" / "elsets.tle"
DS50_JD = 2433281.5

sys.path.insert(0, str(ROOT / "bench" / "population"))
import generate  # noqa: E402  (the population's constants)

REFERENCE_DS50 = generate.REFERENCE_DS50

TARGETS = {1: 1.2, 2: 1.5, 3: 1.5, 4: 1.5, 5: 2.0}
# against heyoka (part 6): native batch and ephemerides 1.5x with minutes,
# the Python batch 1.2x with dates; threads: 2.5x one thread at 4 threads,
# native threads 0.7 of N times one thread
HEYOKA_TARGETS = {"native-b": 1.5, "native-b100k": 1.2, "python-b": 1.2, "native-c": 1.5}
IMPORT_TARGET_MS = 50.0


# ----------------------------------------------------------------- reporting


class Report:
    def __init__(self):
        self.rows = []

    def header(self, text):
        print(f"\n{text}")

    def ratio(self, part, label, unit, ours, theirs):
        """One side-by-side line: both rates, their ratio and the target."""
        ratio = ours / theirs
        target = TARGETS[part]
        verdict = "met" if ratio >= target else "MISSED"
        print(f"  {label:<44} {fmt_rate(ours, unit):>14} {fmt_rate(theirs, unit):>14}"
              f" {ratio:7.2f}x  (target {target:.1f}x: {verdict})")
        self.rows.append({"part": part, "label": label, "ratio": ratio, "target": target,
                          "wendrel": ours, "sgp4": theirs, "unit": unit})

    def info(self, text):
        print(f"  {text}")

    def plain(self, key, label, unit, ours, theirs, target=None, versus="heyoka"):
        """A side-by-side line of part 6 (target None: for information)."""
        ratio = ours / theirs
        verdict = "" if target is None else f"  (target {target:.1f}x: {'met' if ratio >= target else 'MISSED'})"
        print(f"  {label:<52} {fmt_rate(ours, unit):>14} {fmt_rate(theirs, unit):>14} {ratio:7.2f}x{verdict}")
        self.rows.append({"part": 6, "key": key, "label": label, "ratio": ratio, "target": target or 0.0,
                          "wendrel": ours, versus: theirs, "unit": unit})

    def skip(self, label, why):
        print(f"  {label:<44} skipped: {why}")
        self.rows.append({"label": label, "skipped": why})


def fmt_rate(rate, unit):
    for scale, prefix in ((1e6, "M"), (1e3, "k")):
        if rate >= scale:
            return f"{rate / scale:.3g} {prefix}{unit}/s"
    return f"{rate:.3g} {unit}/s"


def timed(fn):
    gc.disable()
    try:
        start = time.perf_counter()
        fn()
        return time.perf_counter() - start
    finally:
        gc.enable()


def timed_gc(fn, collector):
    """Seconds of fn() with the garbage collector on or off."""
    if collector:
        gc.enable()
        start = time.perf_counter()
        fn()
        return time.perf_counter() - start
    return timed(fn)


def alternate(sides, repeats, collector=False):
    """name -> median seconds of each side, the sides taking turns within
    every repeat (each repeat starting one side further on) after one
    untimed call of each."""
    for fn in sides.values():
        fn()
    seconds = {name: [] for name in sides}
    names = list(sides)
    for r in range(repeats):
        for name in names[r % len(names):] + names[:r % len(names)]:
            seconds[name].append(timed_gc(sides[name], collector))
    return {name: statistics.median(v) for name, v in seconds.items()}


def side_by_side(ours, theirs, repeats):
    """Median seconds of each side, the two alternating repeat by repeat
    after one untimed warm-up call of each."""
    ours()
    theirs()
    a, b = [], []
    for _ in range(repeats):
        a.append(timed(ours))
        b.append(timed(theirs))
    return statistics.median(a), statistics.median(b)


# ---------------------------------------------------------------- population


def read_population():
    lines = POPULATION.read_text(encoding="ascii").splitlines()
    return list(zip(lines[0::2], lines[1::2]))


def jd_fr(ds50):
    """Julian date split for python-sgp4: whole date at 0.5 plus fraction."""
    whole = float(int(ds50))
    return DS50_JD + whole, ds50 - whole


def agreement(rows, e, r, v):
    """How far wendrel's rows (n x 6) lie from python-sgp4's states."""
    import numpy as np

    ok = e[:, 0] == 0
    if not ok.any():
        return "python-sgp4 propagated none of the sets"
    dr = np.abs(rows[ok, :3] - r[ok, 0]).max()
    dv = np.abs(rows[ok, 3:] - v[ok, 0]).max()
    far = int((np.abs(rows[ok, :3] - r[ok, 0]).max(axis=1) > 1e-3).sum())
    verdict = "agree" if far == 0 else f"DISAGREE: {far} sets more than 1 m apart"
    return f"largest difference from python-sgp4: {dr:.3g} km, {dv:.3g} km/s ({verdict})"


# ------------------------------------------------------------------ wendrel


def has(obj, name):
    return hasattr(obj, name)


class Wendrel:
    """The _wendrel facades this benchmark uses, with the keys of the
    population in file order."""

    def __init__(self, module):
        self.m = module
        self.tle = module.TLEInterface()
        self.sgp4 = module.SGP4Interface() if has(module, "SGP4Interface") else None
        self.keys = None
        self.loaded = set()

    def can_load(self):
        return all(has(self.tle, n) for n in ("load_file", "get_keys", "clear"))

    def can_propagate(self):
        return self.sgp4 is not None and has(self.sgp4, "load") and has(self.sgp4, "clear")

    def clear(self):
        if self.sgp4 is not None and has(self.sgp4, "clear"):
            self.sgp4.clear()
        self.loaded.clear()
        self.tle.clear()
        self.keys = None

    def load_population(self):
        self.clear()
        n = self.tle.load_file(str(POPULATION))
        order = getattr(self.m.MainInterface, "IDX_ORDER_READ", 2)
        self.keys = list(self.tle.get_keys(order))
        if len(self.keys) != n:
            raise RuntimeError(f"load_file gave {n}, get_keys {len(self.keys)} keys")

    def enter(self, indices):
        for i in indices:
            if i not in self.loaded:
                self.sgp4.load(self.keys[i])
                self.loaded.add(i)


# -------------------------------------------------------------- measurements


def measure_import(report, libdir, repeats):
    report.header("5b. importing _wendrel (fresh interpreter, shipped time constants)")
    prelude = f"import sys; sys.path.insert(0, {str(libdir)!r})\n" if libdir else ""
    code = prelude + (
        "import time\n"
        "t = time.perf_counter()\n"
        "import _wendrel\n"
        "elapsed = time.perf_counter() - t\n"
        "ti = _wendrel.TimeInterface()\n"
        "print(round((ti.utc_to_tai(%r) - %r) * 86400.0, 3))\n"
        "print(elapsed)\n"
    ) % (REFERENCE_DS50, REFERENCE_DS50)
    ref_code = ("import time\nt = time.perf_counter()\nfrom sgp4.api import Satrec\n"
                "print(time.perf_counter() - t)\n")
    env = dict(os.environ)

    def run(src):
        out = subprocess.run([sys.executable, "-c", src], env=env, capture_output=True, text=True, check=True)
        return out.stdout.strip().splitlines()

    try:
        runs = [run(code) for _ in range(repeats)]
        ours = statistics.median(float(lines[-1]) for lines in runs)
        offset = runs[0][0]
    except subprocess.CalledProcessError as exc:
        report.skip("import _wendrel", f"the import failed: {exc.stderr.strip().splitlines()[-1:]}")
        return
    theirs = statistics.median(float(run(ref_code)[-1]) for _ in range(repeats))
    report.info(f"(check) TAI - UTC at the reference time after the import: {offset} s"
                f"{'' if float(offset) > 0 else '  <- the time constants were not loaded'}")
    verdict = "met" if ours * 1e3 < IMPORT_TARGET_MS else "MISSED"
    print(f"  {'import _wendrel':<44} {ours * 1e3:11.1f} ms   (target under {IMPORT_TARGET_MS:.0f} ms: {verdict});"
          f" python-sgp4's sgp4.api {theirs * 1e3:.1f} ms")
    report.rows.append({"part": "import", "label": "import _wendrel", "ms": ours * 1e3,
                        "target_ms": IMPORT_TARGET_MS, "sgp4_ms": theirs * 1e3})


def measure_load(report, w, pairs, repeats):
    from sgp4.api import Satrec

    report.header("5. loading 30,000 element sets")
    if not w.can_load():
        report.skip("TLEInterface.load_file", "TLEInterface.load_file/get_keys/clear do not exist yet")
        return
    path = str(POPULATION)
    w.clear()

    def ours():
        w.tle.load_file(path)

    def theirs():
        lines = Path(path).read_text(encoding="ascii").splitlines()
        twoline2rv = Satrec.twoline2rv
        [twoline2rv(lines[i], lines[i + 1]) for i in range(0, len(lines), 2)]

    # Each wendrel repeat starts from an empty store; the clearing is not timed.
    a, b = [], []
    ours()
    w.tle.clear()
    theirs()
    for _ in range(repeats):
        a.append(timed(ours))
        w.tle.clear()
        b.append(timed(theirs))
    n = len(pairs)
    report.ratio(5, "TLEInterface.load_file vs Satrec.twoline2rv", "sets", n / statistics.median(a),
                 n / statistics.median(b))

    # For information: loading and entering every set into the propagator,
    # which is what twoline2rv's initialisation amounts to.
    if w.can_propagate():
        def ours_ready():
            w.tle.load_file(path)
            keys = w.tle.get_keys(getattr(w.m.MainInterface, "IDX_ORDER_READ", 2))
            load = w.sgp4.load
            for k in keys:
                load(k)

        c = []
        for _ in range(max(1, repeats // 2)):
            c.append(timed(ours_ready))
            w.clear()
        ratio = (n / statistics.median(c)) / (n / statistics.median(b))
        report.info(f"(information) load_file + SGP4Interface.load of every key: "
                    f"{fmt_rate(n / statistics.median(c), 'sets')}, {ratio:.2f}x twoline2rv")
    w.clear()


def measure_single(report, w, sats, picks, repeats, calls):
    report.header("1. one satellite, one time per Python call")
    if not w.can_propagate() or not has(w.sgp4, "get_position_velocity"):
        report.skip("SGP4Interface.get_position_velocity", "the method does not exist yet")
        return
    if w.keys is None:
        report.skip("SGP4Interface.get_position_velocity", "TLEInterface.load_file/get_keys do not exist yet")
        return
    ds50 = [REFERENCE_DS50 + j / 1440.0 for j in range(calls)]
    jd, _ = jd_fr(REFERENCE_DS50)
    frs = [t - (jd - DS50_JD) for t in ds50]
    for kind, index in picks:
        w.enter([index])
        key = w.keys[index]
        sat = sats[index]
        f = w.sgp4.get_position_velocity
        g = sat.sgp4

        def ours():
            for t in ds50:
                f(key, t)

        def theirs():
            for fr in frs:
                g(jd, fr)

        a, b = side_by_side(ours, theirs, repeats)
        report.ratio(1, f"get_position_velocity vs Satrec.sgp4, {kind}", "calls", calls / a, calls / b)


def measure_batch(report, w, sats, repeats, count, calls):
    import numpy as np
    from sgp4.api import SatrecArray

    report.header(f"2. {count:,} satellites at one time")
    if not w.can_propagate() or not has(w.sgp4, "get_positions_velocities"):
        report.skip("SGP4Interface.get_positions_velocities", "the method does not exist yet")
        return
    if w.keys is None:
        report.skip("SGP4Interface.get_positions_velocities", "TLEInterface.load_file/get_keys do not exist yet")
        return
    w.enter(range(count))
    keys = w.keys[:count]
    array = SatrecArray(sats[:count])
    times = [REFERENCE_DS50 + 7.0 * j / 1440.0 for j in range(calls)]
    jd, _ = jd_fr(REFERENCE_DS50)
    jds = [np.array([jd]) for _ in times]
    frs = [np.array([t - (jd - DS50_JD)]) for t in times]
    f = w.sgp4.get_positions_velocities

    def ours():
        for t in times:
            f(keys, t)

    def theirs():
        for a_, b_ in zip(jds, frs):
            array.sgp4(a_, b_)

    a, b = side_by_side(ours, theirs, repeats)
    n = count * calls
    report.ratio(2, "get_positions_velocities vs SatrecArray.sgp4", "props", n / a, n / b)

    # The two sides must agree, or the rates mean nothing.
    flat = np.array(f(keys, times[0])).reshape(count, 6)
    e, r, v = array.sgp4(jds[0], frs[0])
    report.info("(check) " + agreement(flat, e, r, v))


def measure_ephemeris(report, w, sats, picks, repeats, calls):
    import numpy as np

    report.header("3. one satellite over a day, 1-minute steps")
    if not w.can_propagate() or not has(w.sgp4, "get_ephemeris"):
        report.skip("SGP4Interface.get_ephemeris", "the method does not exist yet")
        return
    if w.keys is None:
        report.skip("SGP4Interface.get_ephemeris", "TLEInterface.load_file/get_keys do not exist yet")
        return
    eci = getattr(w.m.SGP4Interface, "SGP4_EPHEM_ECI", 1)
    jd, fr0 = jd_fr(REFERENCE_DS50)
    jds = np.full(1441, jd)
    frs = fr0 + np.arange(1441) / 1440.0
    for kind, index in picks:
        w.enter([index])
        key = w.keys[index]
        sat = sats[index]
        f = w.sgp4.get_ephemeris
        rows = len(f(key, REFERENCE_DS50, REFERENCE_DS50 + 1.0, 1.0, eci)) // 7
        if rows != 1441:
            report.info(f"(check) get_ephemeris gave {rows} rows, not 1441")

        def ours():
            for _ in range(calls):
                f(key, REFERENCE_DS50, REFERENCE_DS50 + 1.0, 1.0, eci)

        def theirs():
            for _ in range(calls):
                sat.sgp4_array(jds, frs)

        a, b = side_by_side(ours, theirs, repeats)
        n = 1441 * calls
        report.ratio(3, f"get_ephemeris vs Satrec.sgp4_array, {kind}", "props", n / a, n / b)


# --------------------------------------------------------- beside heyoka


def heyoka_inputs(sats, near, ref_ds50):
    """Times of the near-Earth workloads for heyoka and python-sgp4: minutes
    since each epoch and dates."""
    import numpy as np

    jd, fr = jd_fr(ref_ds50)
    epochs = np.array([(s.jdsatepoch - DS50_JD) + s.jdsatepochF for s in (sats[i] for i in near)])
    minutes = (ref_ds50 - epochs) * 1440.0
    return jd, fr, minutes


def run_native_near(exe, count, ephem_sats, threads, repeats):
    args = [str(exe), "near", str(POPULATION), repr(REFERENCE_DS50), str(count), str(ephem_sats), str(repeats),
            str(threads)]
    out = subprocess.run(args, capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"wendrel_bench near failed: {out.stderr.strip()}")
    return {item["name"]: item for item in map(json.loads, out.stdout.splitlines())}


def native_pelorin():
    """libpelorin as the imported _wendrel loaded it (the same element-set
    store and registry, so the module's keys serve), through ctypes; None
    when the process has not mapped it."""
    import ctypes

    try:
        with open("/proc/self/maps", encoding="ascii") as maps:
            paths = sorted({line.split()[-1] for line in maps if "libpelorin" in line})
    except OSError:
        return None
    paths = [p for p in paths if os.path.basename(p).startswith("libpelorin")]
    if not paths:
        return None
    lib = ctypes.CDLL(paths[0])
    p, i32, i64, d = ctypes.c_void_p, ctypes.c_int32, ctypes.c_int64, ctypes.c_double
    lib.PelorinAllSats.argtypes = [p, i32, d, p]
    lib.PelorinAllSats.restype = i32
    lib.Sgp4GenEphems.argtypes = [i64, d, d, d, i32, i32, p, p]
    lib.Sgp4GenEphems.restype = i32
    return lib


class NativeSide:
    """wendrel's native batch and ephemerides called in this process, into
    buffers made once (as heyoka's side writes into its `out=` arrays)."""

    TIMES = 1440

    def __init__(self, lib):
        import ctypes
        import numpy as np

        self.lib = lib
        self.ephem = np.empty(7 * self.TIMES)
        self.points = ctypes.c_int32()
        self.stop = REFERENCE_DS50 + (self.TIMES - 1) / 1440.0

    def batch(self, keys, calls):
        """calls x PelorinAllSats over keys at the reference time, the status
        of one untimed call and its rows (the timed calls write into the
        same buffer, which the returned function keeps alive)."""
        import numpy as np

        k = np.ascontiguousarray(keys, dtype=np.int64)
        rows = np.empty((len(k), 6))
        kp, rp, n, f = k.ctypes.data, rows.ctypes.data, len(k), self.lib.PelorinAllSats

        def run(buffers=(k, rows)):
            for _ in range(calls):
                f(kp, n, REFERENCE_DS50, rp)

        return run, f(kp, n, REFERENCE_DS50, rp), rows

    def ephemerides(self, keys):
        """Sgp4GenEphems of each key over 1,440 one-minute times, and the
        number of runs that failed (one untimed pass)."""
        import ctypes

        f, buf, pts = self.lib.Sgp4GenEphems, self.ephem.ctypes.data, ctypes.byref(self.points)
        start, stop, times = REFERENCE_DS50, self.stop, self.TIMES

        def run():
            for key in keys:
                f(key, start, stop, 1.0, 1, times, buf, pts)

        failed = sum(f(key, start, stop, 1.0, 1, times, buf, pts) != 0 or self.points.value != times
                     for key in dict.fromkeys(keys))
        return run, failed


def call_n(n, fn):
    """n calls of fn, each result dropped before the next call."""
    def run():
        for _ in range(n):
            fn()
    return run


def each(items, fn):
    """fn of each item, each result dropped before the next call."""
    def run():
        for item in items:
            fn(item)
    return run


def heyoka_side(hy, prop, times, calls, threads):
    """calls x prop(times, out=out) on `threads` threads of heyoka's pool
    (None: the whole pool), out made once by an untimed call."""
    out = prop(times)

    def run():
        saved = hy.get_nthreads()
        if threads is not None:
            hy.set_nthreads(threads)
        try:
            for _ in range(calls):
                prop(times, out=out)
        finally:
            hy.set_nthreads(saved)

    return run


def key_orders(keys):
    """The same keys in the orders users hand them: reversed, one key in 20
    left out, and shuffled (a fixed seed, so that runs compare)."""
    import random

    shuffled = list(keys)
    random.Random(20261216).shuffle(shuffled)
    return {"reversed": list(keys)[::-1], "one in 20 left out": [k for i, k in enumerate(keys) if i % 20 != 19],
            "shuffled": shuffled}


def big_near_population(w, count):
    """`count` near-earth sets drawn as the population's (not kept in a
    file): their python-sgp4 satellites and the keys of the same sets loaded
    into wendrel's store and propagator, or None when the module cannot load
    a file."""
    import tempfile

    from sgp4.api import Satrec

    pairs = generate.near_sets(count)
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "near.tle"
        path.write_text("".join(f"{a}\n{b}\n" for a, b in pairs), encoding="ascii")
        order = getattr(w.m.MainInterface, "IDX_ORDER_READ", 2)
        before = len(w.tle.get_keys(order))
        if w.tle.load_file(str(path)) != count:
            return None
        keys = list(w.tle.get_keys(order))[before:]
    load = w.sgp4.load
    for key in keys:
        load(key)
    return [Satrec.twoline2rv(a, b) for a, b in pairs], keys


def measure_heyoka_native(report, hy, w, lib, near_sats, keys, prop_a, prop_b, prop_c, inputs, repeats, ephem_sats,
                          sizes):
    """The native batch over each size of satellites, and the native
    ephemerides, beside heyoka given minutes and dates, in this process."""
    import numpy as np

    side = NativeSide(lib)
    jd, fr = jd_fr(REFERENCE_DS50)
    per_size = 400_000  # states of each batch measurement
    sides, states, order_states = {}, {}, {}
    extra_keys = []
    for size in sizes:
        if size <= len(keys):
            sats_s, keys_s = near_sats[:size], keys[:size]
            prop = prop_b if size == len(keys) else hy.model.sgp4_propagator(sats_s)
        else:
            big = big_near_population(w, size)
            if big is None:
                report.skip(f"native batch of {size:,}", "the sets could not be loaded")
                continue
            sats_s, keys_s = big
            extra_keys = keys_s
            prop = hy.model.sgp4_propagator(sats_s)
        epochs = np.array([(s.jdsatepoch - DS50_JD) + s.jdsatepochF for s in sats_s])
        minutes = np.ascontiguousarray((REFERENCE_DS50 - epochs) * 1440.0)
        dates = np.zeros(size, dtype=prop.jdtype)
        dates["jd"], dates["frac"] = jd, fr
        n = max(1, per_size // size)
        run, status, rows = side.batch(keys_s, n)
        check = prop(minutes)
        good = check[6] == 0
        far = float(np.abs(rows[good, :3] - check[:3, good].T).max())
        del check, good, rows
        report.info(f"(check) {size:,} satellites: status {status}, largest difference from heyoka {far:.3g} km")
        tag = f"b{size}"
        sides[f"{tag} wendrel"] = run
        for order, ordered in key_orders(keys_s).items():
            calls = max(1, per_size // len(ordered))
            sides[f"{tag} wendrel {order}"] = side.batch(ordered, calls)[0]
            order_states[f"{tag} wendrel {order}"] = len(ordered) * calls
        sides[f"{tag} heyoka minutes"] = heyoka_side(hy, prop, minutes, n, 1)
        sides[f"{tag} heyoka dates"] = heyoka_side(hy, prop, dates, n, 1)
        if size == len(keys):
            sides[f"{tag} heyoka minutes pool"] = heyoka_side(hy, prop, minutes, n, None)
        states[tag] = size * n
    (a_minutes, a_dates), (_, _), (c_minutes, c_dates) = inputs["a"], inputs["b"], inputs["c"]
    sides["a wendrel"], failed_a = side.ephemerides([keys[0]] * 200)
    sides["a heyoka minutes"] = heyoka_side(hy, prop_a, a_minutes, 200, 1)
    sides["a heyoka dates"] = heyoka_side(hy, prop_a, a_dates, 200, 1)
    sides["c wendrel"], failed_c = side.ephemerides(keys[:ephem_sats])
    sides["c heyoka minutes"] = heyoka_side(hy, prop_c, c_minutes, 1, 1)
    sides["c heyoka dates"] = heyoka_side(hy, prop_c, c_dates, 1, 1)
    sides["c heyoka minutes pool"] = heyoka_side(hy, prop_c, c_minutes, 1, None)
    states["a"], states["c"] = 1440 * 200, 1440 * ephem_sats
    if failed_a or failed_c:
        report.info(f"(check) Sgp4GenEphems: {failed_a + failed_c} failed runs")
    med = alternate(sides, repeats)
    report.info("native (PelorinAllSats and Sgp4GenEphems through ctypes in this process; heyoka 1 thread unless"
                " 'pool'):")
    labels = {"a": "(a) Sgp4GenEphems 1 sat x 1,440", "c": f"(c) Sgp4GenEphems {ephem_sats:,} sats x 1,440"}
    for tag, n in states.items():
        label = labels.get(tag) or f"(b) PelorinAllSats {int(tag[1:]):,} sats"
        for name in [k for k in sides if k.startswith(tag + " heyoka")]:
            what = name[len(tag) + 8:]
            key = "native-" + tag + "-" + what.replace(" ", "-")
            target = None
            if what == "minutes" and tag in ("b10000", "c"):
                target = HEYOKA_TARGETS["native-b" if tag == "b10000" else "native-c"]
            elif what == "minutes" and tag == "b100000":
                target = HEYOKA_TARGETS["native-b100k"]
            report.plain(key, f"{label} vs {what}", "props", n / med[tag + " wendrel"], n / med[name], target)
        report.info(f"    {label}: wendrel {1e9 * med[tag + ' wendrel'] / n:.1f} ns a state, heyoka (minutes,"
                    f" 1 thread) {1e9 * med[tag + ' heyoka minutes'] / n:.1f} ns")
        orders = [name for name in order_states if name.startswith(tag + " wendrel ")]
        for name in orders:
            own = med[name] / order_states[name]
            report.info(f"      keys {name[len(tag) + 9:]}: {1e9 * own:.1f} ns a state, {own / (med[tag + ' wendrel'] / n):.2f}"
                        f" x the set-up order's cost, {(med[tag + ' heyoka minutes'] / n) / own:.2f}x heyoka (minutes)")
    sides.clear()
    for key in extra_keys:  # the store and registry as part (k) expects them
        w.sgp4.remove(key)
        w.tle.remove(key)


def measure_heyoka(report, w, sats, kinds, exe, repeats, count=10_000, ephem_sats=2_000, max_threads=8,
                   sizes=(1_000, 10_000, 100_000)):
    import numpy as np
    from sgp4.api import Satrec, SatrecArray

    report.header(f"6. beside heyoka: near-earth sets, (a) one satellite x 1,440 times, (b) all at one time,"
                  f" (c) {ephem_sats:,} x 1,440 times")
    try:
        import heyoka as hy
    except ImportError:
        report.skip("heyoka.model.sgp4_propagator", "heyoka is not installed (pip install '.[bench]')")
        return
    if not w.can_propagate() or w.keys is None or not has(w.sgp4, "get_ephemeris"):
        report.skip("heyoka comparison", "the wendrel methods do not exist yet")
        return
    near = [i for i, k in enumerate(kinds) if k == "near"][:count]
    near_sats = [sats[i] for i in near]
    jd, fr, minutes = heyoka_inputs(sats, near, REFERENCE_DS50)
    times = np.arange(1440) / 1440.0
    heyoka_threads = hy.get_nthreads()
    report.info(f"(heyoka {hy.__version__}; its thread pool: {heyoka_threads} threads, and 1 thread; every call of"
                f" heyoka writes into an out= array made once, every native call of wendrel into a buffer made once;"
                f" the sides take turns within each repeat)")

    built = time.perf_counter()
    prop_b = hy.model.sgp4_propagator(near_sats)
    prop_c = hy.model.sgp4_propagator(near_sats[:ephem_sats])
    prop_a = hy.model.sgp4_propagator(near_sats[:1])
    b_minutes = np.ascontiguousarray(minutes)
    b_dates = np.zeros(len(near), dtype=prop_b.jdtype)
    b_dates["jd"], b_dates["frac"] = jd, fr
    c_minutes = np.ascontiguousarray(minutes[None, :ephem_sats] + times[:, None] * 1440.0)
    c_dates = np.zeros((1440, ephem_sats), dtype=prop_c.jdtype)
    c_dates["jd"], c_dates["frac"] = jd, fr + times[:, None]
    a_minutes = np.ascontiguousarray(c_minutes[:, :1])
    a_dates = np.ascontiguousarray(c_dates[:, :1])
    array_b = SatrecArray(near_sats)
    array_c = SatrecArray(near_sats[:ephem_sats])
    jd1, fr1 = np.array([jd]), np.array([fr])
    jds, frs = np.full(1440, jd), fr + times

    w.enter(near)
    keys = [w.keys[i] for i in near]
    eci = getattr(w.m.SGP4Interface, "SGP4_EPHEM_ECI", 1)
    stop = REFERENCE_DS50 + 1439 / 1440.0
    f_batch, f_ephem = w.sgp4.get_positions_velocities, w.sgp4.get_ephemeris

    # the sides agree (or the rates mean nothing); nothing of it stays alive
    ours = np.array(f_batch(keys, REFERENCE_DS50)).reshape(-1, 6)
    theirs = prop_b(b_dates)
    good = theirs[6] == 0
    dr = np.abs(ours[good, :3] - theirs[:3, good].T).max()
    dv = np.abs(ours[good, 3:] - theirs[3:6, good].T).max()
    del ours, theirs, good
    report.info(f"(check) largest difference from heyoka over the batch: {dr:.3g} km, {dv:.3g} km/s")

    # Python side: (a), (b), (c), each against heyoka (1 thread and its pool) and python-sgp4
    sides = {
        "a wendrel": call_n(20, lambda: f_ephem(keys[0], REFERENCE_DS50, stop, 1.0, eci)),
        "a heyoka minutes": heyoka_side(hy, prop_a, a_minutes, 20, 1),
        "a heyoka dates": heyoka_side(hy, prop_a, a_dates, 20, 1),
        "a sgp4": call_n(20, lambda: near_sats[0].sgp4_array(jds, frs)),
        "b wendrel": call_n(5, lambda: f_batch(keys, REFERENCE_DS50)),
        "b heyoka minutes": heyoka_side(hy, prop_b, b_minutes, 5, 1),
        "b heyoka dates": heyoka_side(hy, prop_b, b_dates, 5, 1),
        "b heyoka dates pool": heyoka_side(hy, prop_b, b_dates, 5, None),
        "b sgp4": call_n(5, lambda: array_b.sgp4(jd1, fr1)),
        "c wendrel": each(keys[:ephem_sats], lambda k: f_ephem(k, REFERENCE_DS50, stop, 1.0, eci)),
        "c heyoka minutes": heyoka_side(hy, prop_c, c_minutes, 1, 1),
        "c heyoka dates": heyoka_side(hy, prop_c, c_dates, 1, 1),
        "c heyoka minutes pool": heyoka_side(hy, prop_c, c_minutes, 1, None),
        "c sgp4": call_n(1, lambda: array_c.sgp4(jds, frs)),
    }
    report.info(f"(heyoka propagators built and compiled in {time.perf_counter() - built:.1f} s, not timed)")
    med = alternate(sides, repeats)
    n_a, n_b, n_c = 1440 * 20, count * 5, 1440 * ephem_sats
    report.info("Python (wendrel methods, heyoka on 1 thread unless 'pool'):")
    for tag, n, label in (("a", n_a, "get_ephemeris"), ("b", n_b, "get_positions_velocities"),
                          ("c", n_c, "get_ephemeris")):
        for side in [k for k in sides if k.startswith(tag + " ") and k != tag + " wendrel"]:
            what = side[2:]
            target = HEYOKA_TARGETS.get("python-b") if (tag, what) == ("b", "heyoka dates") else None
            versus = "sgp4" if what == "sgp4" else "heyoka"
            report.plain(f"python-{tag}-{what}", f"({tag}) {label} vs {what}", "props",
                         n / med[tag + " wendrel"], n / med[side], target, versus)
    sides.clear()

    lib = native_pelorin()
    if lib is None:
        report.skip("native beside heyoka", "libpelorin is not mapped in this process")
    else:
        measure_heyoka_native(report, hy, w, lib, near_sats, keys, prop_a, prop_b, prop_c,
                              {"a": (a_minutes, a_dates), "b": (b_minutes, b_dates), "c": (c_minutes, c_dates)},
                              repeats, ephem_sats, sizes)

    # (n) native threads on their own satellites (wendrel_bench near)
    if exe is None or not exe.exists():
        report.skip("wendrel_bench near", "no wendrel_bench executable")
    else:
        native = run_native_near(exe, count, ephem_sats, max_threads, repeats)

        def rate(name):
            return native[name]["propagations"] / statistics.median(native[name]["seconds"])

        one = rate("threads_1")
        threads = 1
        while threads <= max_threads:
            r = rate(f"threads_{threads}")
            report.info(f"(n) {threads} native thread(s), PelorinDs50UtcPosVel: {fmt_rate(r, 'props')},"
                        f" {r / one:.2f}x one thread, {r / one / threads:.2f} per thread (target 0.7)")
            report.rows.append({"part": 6, "key": f"native-threads-{threads}", "rate": r, "per_thread": r / one / threads})
            threads *= 2

    # (t) Python threads, each running get_ephemeris on its own satellites
    import threading

    def python_threads(n, per_thread=40):
        def work(start):
            for j in range(per_thread):
                f_ephem(keys[(start + j * n) % len(keys)], REFERENCE_DS50, stop, 1.0, eci)

        pool = [threading.Thread(target=work, args=(i,)) for i in range(n)]
        started = time.perf_counter()
        for t in pool:
            t.start()
        for t in pool:
            t.join()
        return n * per_thread * 1440 / (time.perf_counter() - started)

    rates = {n: [] for n in (1, 2, 4, 8)}
    for _ in range(repeats):
        for n in rates:
            rates[n].append(python_threads(n))
    one = statistics.median(rates[1])
    for n, v in rates.items():
        r = statistics.median(v)
        target = f" (target 2.5x where 4 cores are free)" if n == 4 else ""
        report.info(f"(t) {n} Python thread(s), get_ephemeris: {fmt_rate(r, 'props')}, {r / one:.2f}x one thread{target}")
        report.rows.append({"part": 6, "key": f"python-threads-{n}", "rate": r, "speedup": r / one})

    # (k) all 30,000 sets loaded, results kept, collector on
    w.enter(range(len(w.keys)))
    from sgp4.api import Satrec  # noqa: F401  (the 30,000 Satrec objects stay alive in sats)

    pick = near[0]
    key, sat = w.keys[pick], sats[pick]
    calls = 50_000
    ds50 = [REFERENCE_DS50 + j / 1440.0 for j in range(calls)]
    frs_single = [fr + j / 1440.0 for j in range(calls)]
    kept = {"ours": [], "theirs": []}
    g, h = w.sgp4.get_position_velocity, sat.sgp4

    def ours_single():
        out = kept["ours"] = []
        for t in ds50:
            out.append(g(key, t))

    def theirs_single():
        out = kept["theirs"] = []
        for x in frs_single:
            out.append(h(jd, x))

    def ours_batch():
        out = kept["ours"] = []
        for j in range(5):
            out.append(f_batch(keys, REFERENCE_DS50 + j / 1440.0))

    def theirs_batch():
        out = kept["theirs"] = []
        for j in range(5):
            out.append(array_b.sgp4(jd1, fr1 + j / 1440.0))

    med = alternate({"ours": ours_single, "theirs": theirs_single}, repeats, collector=True)
    report.info(f"(k) {len(w.keys):,} sets loaded, results kept, collector on:")
    report.plain("kept-single", "get_position_velocity vs Satrec.sgp4", "calls", calls / med["ours"],
                 calls / med["theirs"], TARGETS[1], "sgp4")
    med = alternate({"ours": ours_batch, "theirs": theirs_batch}, repeats, collector=True)
    report.plain("kept-batch", "get_positions_velocities vs SatrecArray", "props", count * 5 / med["ours"],
                 count * 5 / med["theirs"], TARGETS[2], "sgp4")
    kept.clear()


def find_native_bench(option, libdir):
    if option:
        return Path(option)
    if os.environ.get("WENDREL_BENCH_EXE"):
        return Path(os.environ["WENDREL_BENCH_EXE"])
    if libdir:
        candidate = Path(libdir).resolve().parent / "bin" / "wendrel_bench"
        if candidate.exists():
            return candidate
    found = sorted(glob.glob(str(ROOT / "build" / "cp*" / "bin" / "wendrel_bench")), key=os.path.getmtime)
    return Path(found[-1]) if found else None


def run_native(exe, picks, count, batch_times, single_calls):
    """One run of wendrel_bench (one repeat of each measurement): name -> item."""
    args = [str(exe), str(POPULATION), repr(REFERENCE_DS50), str(count), str(batch_times),
            str(single_calls), "1"] + [str(i) for _, i in picks]
    out = subprocess.run(args, capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"wendrel_bench failed: {out.stderr.strip()}")
    return {item["name"]: item for item in map(json.loads, out.stdout.splitlines())}


def measure_native(report, exe, sats, picks, repeats, count, batch_times, single_calls):
    import numpy as np
    from sgp4.api import SatrecArray

    report.header("4. native batch entry alone (C++)")
    if exe is None or not exe.exists():
        report.skip("PelorinAllSats / PelorinMse", "no wendrel_bench executable (build target wendrel_bench, "
                    "or give --native-bench)")
        return
    report.info(f"(native benchmark: {exe})")

    jd, fr0 = jd_fr(REFERENCE_DS50)
    array = SatrecArray(sats[:count])
    # python-sgp4's C++ core: every satellite at the same times, many times
    # per satellite so that the Python call is a small share.
    batch_jds = np.full(batch_times, jd)
    batch_frs = fr0 + np.arange(batch_times) / 1440.0
    single_jds = np.full(single_calls, jd)
    single_frs = fr0 + np.arange(single_calls) / 1440.0
    singles = [SatrecArray([sats[index]]) for _, index in picks]

    # One run of the executable per repeat, alternating with python-sgp4's
    # repeat of the same measurements, so that both sides see the machine
    # in the same state.
    ours = {}
    theirs = {"PelorinAllSats": []}
    for _ in range(repeats):
        try:
            results = run_native(exe, picks, count, batch_times, single_calls)
        except RuntimeError as exc:
            report.skip("PelorinAllSats / PelorinMse", str(exc))
            return
        for name, item in results.items():
            if name == "rows":
                ours.setdefault("rows", item)
                continue
            if item.get("failures"):
                report.info(f"(check) {name}: {item['failures']} failed calls")
            ours.setdefault(name, {"propagations": item["propagations"], "seconds": []})
            ours[name]["seconds"] += item["seconds"]
        # (the run above left other data in the cache: one untimed pass first)
        array.sgp4(batch_jds[:1], batch_frs[:1])
        theirs["PelorinAllSats"].append(timed(lambda: array.sgp4(batch_jds, batch_frs)))
        for (_, index), one in zip(picks, singles):
            theirs.setdefault(f"PelorinMse[{index}]", []).append(timed(lambda: one.sgp4(single_jds, single_frs)))

    rows = np.array(ours["rows"]["rows"]).reshape(count, 6)
    e, r, v = array.sgp4(np.array([jd]), np.array([fr0]))
    report.info("(check) " + agreement(rows, e, r, v))

    item = ours["PelorinAllSats"]
    report.ratio(4, f"PelorinAllSats ({count:,} sats) vs SatrecArray", "props",
                 item["propagations"] / statistics.median(item["seconds"]),
                 count * batch_times / statistics.median(theirs["PelorinAllSats"]))
    for kind, index in picks:
        item = ours.get(f"PelorinMse[{index}]")
        if item is None:
            continue
        report.ratio(4, f"PelorinMse vs SatrecArray (1 sat), {kind}", "props",
                     item["propagations"] / statistics.median(item["seconds"]),
                     single_calls / statistics.median(theirs[f"PelorinMse[{index}]"]))


# --------------------------------------------------------------------- main


def main(argv=None):
    parser = argparse.ArgumentParser(description="Side-by-side speed of wendrel and python-sgp4.")
    parser.add_argument("--libdir", default=os.environ.get("WENDREL_LIBDIR"),
                        help="a build tree's lib/ folder holding _wendrel (default: WENDREL_LIBDIR, "
                             "else the installed module)")
    parser.add_argument("--native-bench", help="path of the wendrel_bench executable")
    parser.add_argument("--repeats", type=int, default=7, help="repeats of each measurement (median)")
    parser.add_argument("--json", type=Path, help="also write the results to this file")
    parser.add_argument("--only-heyoka", action="store_true", help="run part 6 (beside heyoka) alone")
    args = parser.parse_args(argv)

    if args.libdir:
        sys.path.insert(0, str(Path(args.libdir).resolve()))
    # The module picks up the shipped time constants at load time.
    if not os.environ.get("TEVRA_ASSET_DIRECTORY"):
        os.environ["TEVRA_ASSET_DIRECTORY"] = str(ROOT / "assets")

    import sgp4
    from sgp4.api import Satrec, accelerated

    report = Report()
    repeats = max(1, args.repeats)
    try:
        import _wendrel
    except ImportError as exc:
        print(f"cannot import _wendrel ({exc}); install the package (make bench) or give --libdir", file=sys.stderr)
        return 1

    pairs = read_population()
    sats = [Satrec.twoline2rv(l1, l2) for l1, l2 in pairs]
    kinds = [generate.orbit_kind(s) for s in sats]
    picks = [(k, kinds.index(k)) for k in ("near", "deep", "res12", "res24")]
    print(f"wendrel module {_wendrel.__file__}")
    print(f"python-sgp4 {sgp4.__version__} ({'C++ core' if accelerated else 'pure Python: ratios are not meaningful'})"
          f"; {len(pairs):,} element sets; reference ds50 UTC {REFERENCE_DS50}; median of {repeats} repeats;"
          f" the sets timed singly: " + ", ".join(f"{k} #{i}" for k, i in picks))
    print(f"\n  {'measurement':<44} {'wendrel':>14} {'python-sgp4':>14} {'ratio':>8}")

    w = Wendrel(_wendrel)
    exe = find_native_bench(args.native_bench, args.libdir)
    if args.only_heyoka:
        w.load_population()
        measure_heyoka(report, w, sats, kinds, exe, repeats)
        return finish(report, args)
    measure_load(report, w, pairs, repeats)
    if w.can_load():
        w.load_population()
    measure_single(report, w, sats, picks, repeats, calls=50_000)
    measure_batch(report, w, sats, repeats, count=10_000, calls=5)
    measure_ephemeris(report, w, sats, picks, repeats, calls=20)
    if w.can_load():
        w.clear()
    measure_native(report, exe, sats, picks, repeats, count=10_000, batch_times=20, single_calls=200_000)
    measure_import(report, args.libdir and Path(args.libdir).resolve(), repeats)
    if w.can_load():
        w.load_population()
        measure_heyoka(report, w, sats, kinds, exe, repeats)
    return finish(report, args)


def finish(report, args):
    missed = [r for r in report.rows if "ratio" in r and r["ratio"] < r["target"]]
    missed += [r for r in report.rows if "ms" in r and r["ms"] >= r["target_ms"]]
    skipped = [r for r in report.rows if "skipped" in r]
    print(f"\n{len(missed)} target(s) missed, {len(skipped)} measurement(s) skipped")
    if args.json:
        args.json.write_text(json.dumps(report.rows, indent=1) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
