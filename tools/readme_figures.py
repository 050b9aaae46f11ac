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
             against this propagator (the recipe of the docs), every minute
             to 30 days from each epoch
  events     the docs' rise/culmination/set recipe against Skyfield's
             find_events on the ISS over two days (needs Skyfield)
  timeconstants
             what the time-constants table moves: Earth-fixed positions, look
             angles and ranges of every set of examples/elsets.tle over a day,
             and the Moon (with the JPL export of ../shared/data)
  efg        teme_to_efg against Skyfield's ITRS of the same states:
             sgp4lib.TEME_to_ITRF given this module's UT1 or Skyfield's, and
             frame_xyz(itrs) (needs Skyfield)
  catalogue  a file of element sets (--catalogue): sets that get_lines gives
             back changed, and how; keys of one batch that fail at the
             catalogue's median epoch, beside python-sgp4's errors there
  pip        pip install . of a clean copy of the sources into a new virtual
             environment: how long pip prints nothing while it builds (a
             build of several minutes; CMAKE_BUILD_PARALLEL_LEVEL is passed on)
"""
import argparse
import collections
import contextlib
import io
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


def run_recipe(holding):
    """The names that the docs' block holding this text defines, run with
    its printing kept out of the figures."""
    space = {}
    with contextlib.redirect_stdout(io.StringIO()):
        exec(recipe(holding), space)
    return space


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
    """The recipe's Satrec against this propagator at every minute from each
    set's epoch to 30 days on, as a user samples a pass."""
    import numpy as np
    from sgp4.api import WGS72, Satrec
    space = run_recipe("def satrec_of")
    tle.load_file(str(ROOT / "examples" / "elsets.tle"))
    keys = tle.get_keys(w.MainInterface.IDX_ORDER_READ)
    minutes = np.arange(0, 30 * 1440 + 1)
    worst = []
    for key in keys:
        sgp4.load(key)
        xa_tle = tle.get_arrays(key)[0]
        ours = space["satrec_of"](xa_tle)
        theirs = Satrec.twoline2rv(*tle.get_lines(key), WGS72)
        assert (ours.no_kozai, ours.ecco) == (theirs.no_kozai, theirs.ecco)
        assert math.isclose(ours.bstar, theirs.bstar, rel_tol=1e-12)
        times = xa_tle[1] + minutes / 1440.0
        errors, positions, _ = ours.sgp4_array(np.full(times.shape, 2433281.5), times)
        assert not errors.any()
        mine = np.array([sgp4.get_position(key, float(t)) for t in times])
        apart = np.linalg.norm(positions - mine, axis=1) * 1e6
        over = np.nonzero(apart > 5.0)[0]
        worst.append((apart.max(), int(xa_tle[0]), minutes[apart.argmax()] / 1440.0,
                      minutes[over[0]] / 1440.0 if over.size else None, apart[minutes < 10 * 1440].max()))
    report("Satrec by sgp4init against this propagator",
           f"{max(w[0] for w in worst):.1f} mm at most",
           f"{len(keys)} sets (examples/elsets.tle and the recipe's ISS), every minute from each epoch "
           f"to 30 days on")
    for most, number, day, first_over, ten_days in sorted(worst, reverse=True):
        print(f"    {number:05d}: {most:5.2f} mm at most (day {day:.2f}), {ten_days:5.2f} mm within 10 days"
              + (f", over 5 mm first at day {first_over:.2f}" if first_over is not None else ""))


def skyfield_events():
    """(ours, Skyfield's): lists of (ds50 UTC, kind) of the recipe's ISS over
    the two days from its epoch, and the seconds each finder took."""
    from datetime import datetime, timedelta, timezone
    from skyfield.api import EarthSatellite, load, wgs84
    space = run_recipe("def find_events")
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


SITE = [42.6175, -71.4906, 0.123]          # the README's site: geodetic deg, deg east, km


def elsets_over_a_day(step_minutes=10.0):
    """Keys of examples/elsets.tle, each with the times of the day from its epoch."""
    tle.load_file(str(ROOT / "examples" / "elsets.tle"))
    keys = tle.get_keys(w.MainInterface.IDX_ORDER_READ)
    for key in keys:
        sgp4.load(key)
    count = int(1440.0 / step_minutes)
    return [(key, [tle.get_arrays(key)[0][1] + i * step_minutes / 1440.0 for i in range(count + 1)])
            for key in keys]


def shared_jpl_file(folder):
    """The JPL export of ../shared/data unpacked into folder, or None without it."""
    import gzip
    import shutil
    packed = ROOT.parent / "shared" / "data" / "JPLcon_1950_2050.405.gz"
    if not packed.is_file():
        return None
    plain = pathlib.Path(folder) / "JPLcon_1950_2050.405"
    with gzip.open(packed) as source, open(plain, "wb") as target:
        shutil.copyfileobj(source, target)
    return plain


def look_direction(azimuth, elevation):
    a, e = math.radians(azimuth), math.radians(elevation)
    return (math.cos(e) * math.sin(a), math.cos(e) * math.cos(a), math.sin(e))


def time_constants():
    """Every set of examples/elsets.tle over the day from its epoch, with the
    time-constants table and without it: Earth-fixed position, look angles and
    range from the README's site (where the satellite is above its horizon),
    and the Moon at each epoch."""
    astro, time = w.AstroInterface(), w.TimeInterface()
    sets = elsets_over_a_day()

    def sample():
        states = {}
        for key, times in sets:
            for t in times:
                position, velocity = sgp4.get_position_velocity(key, t)
                efg = astro.teme_to_efg(t, position + velocity)[:3]
                lst = time.get_fk5_greenwich_angle(time.utc_to_ut1(t)) + math.radians(SITE[1])
                azimuth, elevation, distance = astro.teme_to_topo(
                    lst, SITE[0], astro.lla_to_teme(t, SITE), position + velocity)[2:5]
                states[key, t] = (efg, azimuth, elevation, distance)
        moons = [astro.get_jpl_sun_and_moon_position(times[0])[1] for _, times in sets]
        return states, moons

    with tempfile.TemporaryDirectory() as folder:
        jpl = shared_jpl_file(folder)
        if jpl is not None:
            astro.set_jpl_ephemeris_file_path(str(jpl))
        assert time.constants_loaded
        ut1_utc = {key: (time.utc_to_ut1(times[0]) - times[0]) * 86400.0 for key, times in sets}
        kept, moons = sample()
        time.clear_constants()
        try:
            bare, bare_moons = sample()
        finally:
            time.load_constants(str(ROOT / "assets" / "time_constants.dat"))
    assert time.constants_loaded
    rows = []
    for key, times in sets:
        shifts, angles, ranges = [], [], []
        for t in times:
            (efg, az, el, rng), (efg_0, az_0, el_0, rng_0) = kept[key, t], bare[key, t]
            shifts.append(math.dist(efg, efg_0) * 1e3)
            if el > 0.0:
                u, v = look_direction(az, el), look_direction(az_0, el_0)
                cross = math.dist((0, 0, 0), (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                              u[0] * v[1] - u[1] * v[0]))
                angles.append(math.degrees(math.atan2(cross, sum(a * b for a, b in zip(u, v)))) * 3600.0)
                ranges.append(abs(rng - rng_0) * 1e3)
        rows.append((int(tle.get_arrays(key)[0][0]), tle.get_arrays(key)[0][25], ut1_utc[key],
                     max(shifts), max(angles, default=None), max(ranges, default=None)))
    report("without the time constants, Earth-fixed positions move",
           f"up to {max(r[3] for r in rows):,.0f} m; look angles up to "
           f"{max(r[4] for r in rows if r[4] is not None):.1f}\", ranges up to "
           f"{max(r[5] for r in rows if r[5] is not None):.0f} m",
           f"every set of examples/elsets.tle every 10 minutes over the day from its epoch, "
           f"teme_to_efg and the README's look angles from {SITE} while above the horizon, "
           f"the table loaded and cleared (TimeInterface.clear_constants)")
    for number, mean_motion, dut1, shift, angle, distance in rows:
        print(f"    {number:05d} ({mean_motion:5.2f} rev/day, UT1-UTC {dut1:+.3f} s): {shift:6.1f} m, "
              + (f'{angle:4.1f}", {distance:5.1f} m' if angle is not None else "never above the site"))
    if jpl is None:
        print("    the Moon: no JPL export in ../shared/data")
    else:
        moved = [math.dist(a, b) for a, b in zip(moons, bare_moons)]
        print(f"    the Moon (JPL DE405) at the epochs: {min(moved):.1f} to {max(moved):.1f} km")


def efg():
    """teme_to_efg against Skyfield's ITRS of the same TEME states, by its
    routes: sgp4lib.TEME_to_ITRF given this module's UT1 or Skyfield's, and the
    TEME position made GCRS by Skyfield's TEME frame and turned by
    frame_xyz(itrs)."""
    import numpy as np
    from skyfield.api import load
    from skyfield.framelib import itrs
    from skyfield.positionlib import build_position
    from skyfield.sgp4lib import TEME, TEME_to_ITRF
    astro, time = w.AstroInterface(), w.TimeInterface()
    ts = load.timescale()
    au_km = 149597870.700
    routes = {"sgp4lib.TEME_to_ITRF, UT1 of this module": collections.defaultdict(list),
              "sgp4lib.TEME_to_ITRF, UT1 of Skyfield's timescale": collections.defaultdict(list),
              "frame_xyz(itrs) of the state in Skyfield's TEME frame": collections.defaultdict(list)}
    ours_ut1, skyfield_ut1, frame = routes.values()
    ut1_apart = []
    for key, times in elsets_over_a_day(60.0):
        number = int(tle.get_arrays(key)[0][0])
        for t in times:
            position, velocity = sgp4.get_position_velocity(key, t)
            ours = np.array(astro.teme_to_efg(t, position + velocity)[:3])
            r, v = np.array(position), np.array(velocity) * 86400.0
            ut1 = time.utc_to_ut1(t)
            whole = math.floor(ut1)
            ours_ut1[number].append(np.linalg.norm(
                TEME_to_ITRF(2433281.5 + whole, r, v, fraction_ut1=ut1 - whole)[0] - ours))
            moment = ts.utc(1949, 12, 31 + t)
            ut1_apart.append(abs((moment.ut1 - 2433281.5 - ut1) * 86400e6))
            skyfield_ut1[number].append(np.linalg.norm(
                TEME_to_ITRF(moment.whole, r, v, fraction_ut1=moment.ut1_fraction)[0] - ours))
            gcrs = TEME.rotation_at(moment).T @ (r / au_km)
            frame[number].append(np.linalg.norm(build_position(gcrs, t=moment, center=399)
                                                .frame_xyz(itrs).km - ours))
    for route, apart in routes.items():
        everything = [d for by_set in apart.values() for d in by_set]
        report(f"teme_to_efg against Skyfield's {route}",
               f"{max(everything) * 1e6:.4f} mm at most",
               "every set of examples/elsets.tle hourly over the day from its epoch; per set: " +
               ", ".join(f"{n:05d} {min(d) * 1e6:.2f}-{max(d) * 1e6:.2f}" for n, d in apart.items()))
    print(f"    the UT1 of Skyfield's timescale and of this module: {min(ut1_apart):.1f} to "
          f"{max(ut1_apart):.1f} microseconds apart at those times")


# The fields of the two lines (1-based columns, both ends included) that
# get_lines may write otherwise than a file has them.
FIELDS = ((1, 3, 7, "satellite number"), (2, 3, 7, "satellite number"),
          (1, 34, 43, "first derivative"), (1, 45, 52, "second derivative"), (1, 54, 61, "B*"))


def renderings(read, given):
    """{field: (read text, given text)} of each field in which the lines given
    back differ from those read, the check digits aside; other columns are
    named by number."""
    changed = {}
    for number, first, last, field in FIELDS:
        a, b = read[number - 1][first - 1:last], given[number - 1][first - 1:last]
        if a != b:
            changed[field] = changed.get(field, (a, b))
    for number in (1, 2):
        a, b = read[number - 1][:68], given[number - 1][:68]
        covered = {c for n, first, last, _ in FIELDS if n == number for c in range(first, last + 1)}
        others = [c for c in range(1, max(len(a), len(b)) + 1)
                  if c not in covered and a[c - 1:c] != b[c - 1:c]]
        if others:
            changed[f"line {number} columns {others[0]}-{others[-1]}"] = (a, b)
    return changed


def catalogue(path):
    from sgp4.api import WGS72, Satrec
    lines = [l for l in pathlib.Path(path).read_text().splitlines() if l[:2] in ("1 ", "2 ")]
    pairs = list(zip(lines[0::2], lines[1::2]))
    stored = tle.load_file(str(path))
    keys = tle.get_keys(w.MainInterface.IDX_ORDER_READ)
    assert stored == len(pairs) == len(keys), (stored, len(pairs))
    by_field, forms, alone = collections.Counter(), collections.defaultdict(collections.Counter), 0
    changed = 0
    for pair, key in zip(pairs, keys):
        found = renderings(pair, tle.get_lines(key))
        changed += bool(found) or pair != tle.get_lines(key)
        by_field.update(found.keys())
        for field, (a, b) in found.items():
            forms[field][f"{a!r} -> {b!r}"] += 1
        alone += list(found.items()) == [("B*", (" 00000-0", " 00000+0"))]
    report("sets that get_lines gives back changed", f"{changed:,} of {len(pairs):,}",
           f"{path}, lines compared with the file's, field by field (with them the check digits)")
    for field, count in by_field.most_common():
        print(f"    {count:,} in the {field}: " +
              ", ".join(f"{n:,} x {form}" for form, n in forms[field].most_common(3)) +
              (", ..." if len(forms[field]) > 3 else ""))
    print(f"    {alone:,} changed only in a B* of ' 00000-0' given back ' 00000+0'")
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
    inside = [sgp4.get_lla(key, t)[2] for i, key in enumerate(keys) if i not in set(ours)]
    inside = [height for height in inside if height < 0.0]
    report("keys that propagate there to a state inside the Earth", f"{len(inside):,}" + (
        f", heights {min(inside):,.0f} to {max(inside):,.0f} km" if inside else ""),
           "get_lla of every key that does not fail at that time")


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


PARTS = {"steps": steps, "decay": decay, "satrec": satrec, "events": events,
         "timeconstants": time_constants, "efg": efg}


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
