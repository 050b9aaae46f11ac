"""Measures the figures that the README and docs/python-sgp4-and-skyfield.md
state for python-sgp4 and Skyfield users, and prints each with how it was
found.

    python tools/readme_figures.py [PART ...] [--catalogue FILE]

Parts (all but pip by default):
  steps      Vanguard 1's dynamic ephemeris steps and its radii over a day
  decay      06251 of the verification set: where python-sgp4 first reports
             error 6 (decayed), from when on at every time, and the heights
             this propagator gives there
  satrec     python-sgp4's Satrec made by sgp4init from the stored numbers,
             against this propagator (the recipe of the docs)
  events     the docs' rise/culmination/set recipe against Skyfield's
             find_events on the ISS over two days (needs Skyfield)
  catalogue  a file of element sets (--catalogue): sets that get_lines gives
             back changed, and how; keys of one batch that fail at the
             catalogue's median epoch, beside python-sgp4's errors there
  pip        pip install . of a clean copy of the sources into a new virtual
             environment: how long pip prints nothing while it builds (a
             build of several minutes; CMAKE_BUILD_PARALLEL_LEVEL is passed on)
"""
import argparse
import collections
import math
import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time as clock

import _wendrel as w

ROOT = pathlib.Path(__file__).resolve().parents[1]
RECIPES = ROOT / "docs" / "python-sgp4-and-skyfield.md"

VANGUARD_1 = ("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
              "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667")
SAT_06251 = ("1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
             "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774")

tle, sgp4 = w.TLEInterface(), w.SGP4Interface()


def loaded(lines):
    key = tle.load_lines(*lines)
    sgp4.load(key)
    return key, tle.get_arrays(key)[0][1]


def report(name, value, how):
    print(f"{name}: {value}\n    ({how})")


def recipe(holding):
    """The one Python block of the docs' recipes that holds this text."""
    found = [b for b in re.findall(r"```python\n(.*?)```", RECIPES.read_text(), re.S) if holding in b]
    assert len(found) == 1, holding
    return found[0]


def steps():
    key, epoch = loaded(VANGUARD_1)
    rows = sgp4.get_ephemeris(key, epoch, epoch + 1.0, sgp4.DYN_SS_BASIC, sgp4.SGP4_EPHEM_ECI)
    times = rows[0::7]
    radii = [math.dist(rows[i + 1:i + 4], (0, 0, 0)) for i in range(0, len(rows), 7)]
    # The last step is cut short by the stop time.
    gaps = [(b - a) * 86400.0 for a, b in zip(times, times[1:-1])]
    report("Vanguard 1 dynamic steps", f"{min(gaps):.1f}-{max(gaps):.1f} s between radii "
           f"{min(radii):,.0f} and {max(radii):,.0f} km",
           f"get_ephemeris with DYN_SS_BASIC over the day from its epoch, {len(times)} rows")


def decay():
    import numpy as np
    from sgp4.api import WGS72, Satrec
    key, epoch = loaded(SAT_06251)
    minutes = np.arange(0.0, 3000.0 * 1440.0, 0.1)
    for mode in ("i", "a"):
        satrec = Satrec.twoline2rv(*SAT_06251, WGS72)
        if mode == "a":
            s, satrec = satrec, Satrec()
            satrec.sgp4init(WGS72, "a", s.satnum, epoch, s.bstar, s.ndot, s.nddot, s.ecco, s.argpo,
                            s.inclo, s.mo, s.no_kozai, s.nodeo)
        errors = satrec.sgp4_array(np.full(minutes.shape, satrec.jdsatepoch),
                                   satrec.jdsatepochF + minutes / 1440.0)[0]
        first = minutes[np.argmax(errors == 6)] / 1440.0
        last_good = np.nonzero(errors == 0)[0].max()
        report(f"python-sgp4 (mode '{mode}') error 6 for 06251",
               f"first at day {first:.2f}, at every time from day {minutes[last_good + 1] / 1440.0:.2f} "
               f"(errors seen: {sorted(set(errors.tolist()))})",
               "sgp4_array every 0.1 min from the epoch to day 3000")
    for day in (2144.0, 3000.0):
        report(f"06251 height at day {day:g}", f"{sgp4.get_lla(key, epoch + day)[2]:.1f} km",
               "SGP4Interface.get_lla")


def satrec():
    from sgp4.api import WGS72, Satrec
    space = {}
    exec(recipe("def satrec_of"), space)
    tle.load_file(str(ROOT / "examples" / "elsets.tle"))
    worst = 0.0
    keys = tle.get_keys(w.MainInterface.IDX_ORDER_READ)
    for key in keys:
        sgp4.load(key)
        xa_tle = tle.get_arrays(key)[0]
        ours = space["satrec_of"](xa_tle)
        theirs = Satrec.twoline2rv(*tle.get_lines(key), WGS72)
        assert (ours.no_kozai, ours.ecco) == (theirs.no_kozai, theirs.ecco)
        assert math.isclose(ours.bstar, theirs.bstar, rel_tol=1e-12)
        for days in (0.0, 0.1, 1.0, 3.0, 10.0, 30.0):
            t = xa_tle[1] + days
            error, position, _ = ours.sgp4(2433281.5, t)
            assert error == 0
            worst = max(worst, math.dist(position, sgp4.get_position(key, t)))
    report("Satrec by sgp4init against this propagator", f"{worst * 1e6:.1f} mm at most",
           f"{len(keys)} sets (examples/elsets.tle and the recipe's ISS), 0 to 30 days from each epoch")


def skyfield_events():
    """(ours, Skyfield's): lists of (ds50 UTC, kind) of the recipe's ISS over
    the two days from its epoch, and the seconds each finder took."""
    from datetime import datetime, timedelta, timezone
    from skyfield.api import EarthSatellite, load, wgs84
    space = {}
    exec(recipe("def find_events"), space)
    lines = tuple(tle.get_lines(space["key"]))
    epoch = tle.get_arrays(space["key"])[0][1]
    site = space["SITE"]
    began = clock.perf_counter()
    ours = space["find_events"](epoch, epoch + 2.0)
    ours_s = clock.perf_counter() - began
    ts = load.timescale()
    satellite = EarthSatellite(*lines, ts=ts)
    began = clock.perf_counter()
    times, kinds = satellite.find_events(wgs84.latlon(site[0], site[1], elevation_m=site[2] * 1e3),
                                         ts.utc(1949, 12, 31 + epoch), ts.utc(1949, 12, 31 + epoch + 2.0))
    theirs_s = clock.perf_counter() - began
    zero = datetime(1949, 12, 31, tzinfo=timezone.utc)
    theirs = [((t.utc_datetime() - zero) / timedelta(days=1), int(k)) for t, k in zip(times, kinds)]
    return ours, theirs, ours_s, theirs_s


def events():
    ours, theirs, ours_s, theirs_s = skyfield_events()
    same = [a[1] for a in ours] == [b[1] for b in theirs]
    apart = [abs(a[0] - b[0]) * 86400.0 for a, b in zip(ours, theirs)]
    by_kind = {name: max((d for d, a in zip(apart, ours) if a[1] == k), default=0.0)
               for k, name in enumerate(("rise", "culmination", "set"))}
    report("events of the recipe against Skyfield's find_events",
           f"{len(ours)} and {len(theirs)} events, same kinds in the same order: {same}; "
           f"at most {max(apart):.3f} s apart (" +
           ", ".join(f"{k} {v:.3f} s" for k, v in by_kind.items()) + ")",
           f"the ISS of the recipe over SITE, two days from its epoch; took {ours_s:.2f} s and "
           f"{theirs_s:.2f} s (load {os.getloadavg()[0]:.1f})")


def catalogue(path):
    from sgp4.api import WGS72, Satrec
    lines = [l for l in pathlib.Path(path).read_text().splitlines() if l[:2] in ("1 ", "2 ")]
    pairs = list(zip(lines[0::2], lines[1::2]))
    stored = tle.load_file(str(path))
    keys = tle.get_keys(w.MainInterface.IDX_ORDER_READ)
    assert stored == len(pairs) == len(keys), (stored, len(pairs))
    changes = collections.Counter()
    for (line_1, line_2), key in zip(pairs, keys):
        for number, (read, given) in enumerate(zip((line_1, line_2), tle.get_lines(key)), 1):
            if read != given:
                columns = [i + 1 for i, (a, b) in enumerate(zip(read, given)) if a != b]
                text = ", ".join(f"col {c} {read[c - 1]!r}->{given[c - 1]!r}" for c in columns)
                changes[f"line {number}: {text}" + (" (length)" if len(read) != len(given) else "")] += 1
    changed = sum(1 for (a, b), k in zip(pairs, keys) if (a, b) != tle.get_lines(k))
    report("sets that get_lines gives back changed", f"{changed:,} of {len(pairs):,}",
           f"{path}, lines compared with the file's")
    for text, count in changes.most_common(5):
        print(f"    {count:,} x {text}")
    for key in keys:
        sgp4.load(key)
    t = statistics.median(tle.get_arrays(k)[0][1] for k in keys)
    failing = []
    for i, key in enumerate(keys):
        try:
            sgp4.get_position_velocity(key, t)
        except RuntimeError as error:
            failing.append((i, str(error).split(",")[0]))
    python_sgp4 = [i for i, (a, b) in enumerate(pairs)
                   if (s := Satrec.twoline2rv(a, b, WGS72)).sgp4(2433281.5, t)[0] not in (0, 6)]
    try:
        sgp4.get_positions_velocities(keys, t)
        message = "no failure"
    except RuntimeError as error:
        message = str(error).rstrip()
    ours = [i for i, _ in failing]
    report(f"keys of the batch that fail at the median epoch {t}",
           f"{len(failing):,} of {len(keys):,}: {dict(collections.Counter(r for _, r in failing))}",
           f"each key alone; the batch's message: {message[:200]}")
    for i in sorted(set(ours) ^ set(python_sgp4)):
        print(f"    only {'this propagator' if i in ours else 'python-sgp4'} fails {pairs[i][0][2:7]}: "
              f"{pairs[i][0]}")


def pip_install():
    """Seconds from pip install .'s line that the wheel's build started to
    its line that it finished, and in all."""
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        tree = work / "src"
        tree.mkdir()
        archive = subprocess.run(["git", "-C", str(ROOT), "archive", "HEAD"], check=True,
                                 capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", str(tree)], input=archive, check=True)
        subprocess.run([sys.executable, "-m", "venv", str(work / "venv")], check=True)
        began = clock.monotonic()
        child = subprocess.Popen([str(work / "venv" / "bin" / "pip"), "install", str(tree)],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        stamped = [(clock.monotonic() - began, line.rstrip()) for line in child.stdout]
        child.wait()
    # Piped, pip tells only that the build started, that it is still running
    # (once a minute) and that it finished; on a terminal, a spinner.
    building = [(t, line) for t, line in stamped if "Building wheel for wendrel" in line]
    quiet = building[-1][0] - building[0][0]
    report("pip install . prints nothing while it builds", f"{quiet:.0f} s (of {stamped[-1][0]:.0f} s)",
           f"a clean copy of HEAD, a new virtual environment, CMAKE_BUILD_PARALLEL_LEVEL="
           f"{os.environ.get('CMAKE_BUILD_PARALLEL_LEVEL', 'unset')}, {os.cpu_count()} processors, "
           f"load {os.getloadavg()[0]:.1f} at the end")
    for seconds, line in building:
        print(f"    {seconds:6.1f} s  {line[:100]}")


PARTS = {"steps": steps, "decay": decay, "satrec": satrec, "events": events}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("parts", nargs="*", metavar="PART", help=", ".join([*PARTS, "catalogue", "pip"]))
    parser.add_argument("--catalogue", type=pathlib.Path, help="a file of two-line element sets")
    args = parser.parse_args()
    unknown = set(args.parts) - {*PARTS, "catalogue", "pip"}
    if unknown or ("catalogue" in args.parts and not args.catalogue):
        parser.error(f"unknown parts {sorted(unknown)}" if unknown else "catalogue needs --catalogue FILE")
    parts = args.parts or [*PARTS, *(["catalogue"] if args.catalogue else [])]
    print(f"python-sgp4 {__import__('sgp4').__version__}, {w.SGP4Interface().info}")
    for part in parts:
        sgp4.clear()
        tle.clear()
        if part == "catalogue":
            catalogue(args.catalogue)
        elif part == "pip":
            pip_install()
        else:
            PARTS[part]()


if __name__ == "__main__":
    main()
