"""Demo: load real element sets and propagate each over a day.

Reads examples/elsets.tle (or the file named on the command line) into the
element-set store, enters every satellite into the SGP4 propagator and
prints, every three hours from its epoch, the time, the position and
velocity (km, km/s, true equator and mean equinox of date) and the geodetic
position.
"""
import pathlib
import sys

import _wendrel

STEP_MINUTES = 180.0
SPAN_DAYS = 1.0


def names_by_number(path):
    """Satellite number -> name, from the name lines of a three-line file."""
    names, previous = {}, None
    for line in path.read_text().splitlines():
        if line.startswith("1 ") and previous and not previous.startswith(("#", "1 ", "2 ")):
            names[line[2:7]] = previous.strip()
        previous = line
    return names


def utc_text(time, ds50):
    year, month, day, hour, minute, second = time.ds50_to_ymd_components(ds50)
    return f"{year:04d}-{month:02d}-{day:02d} {hour:02d}:{minute:02d}:{second:06.3f}"


def main():
    path = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        pathlib.Path(__file__).with_name("elsets.tle"))
    tle, sgp4, time = _wendrel.TLEInterface(), _wendrel.SGP4Interface(), _wendrel.TimeInterface()
    print(f"{tle.info}\n{sgp4.info}\n")

    tle.load_file(str(path))
    names = names_by_number(path)
    keys = tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ)
    print(f"{len(keys)} element sets from {path.name}\n")

    for key in keys:
        line_1, line_2 = tle.get_lines(key)
        elset = tle.parse_lines(line_1, line_2)
        sgp4.load(key)
        print(f"{elset.norad_id:05d} {names.get(line_1[2:7], '')}  "
              f"(designator {elset.designator or '-'}, epoch {utc_text(time, elset.epoch)} UTC)")
        print(f"  i {elset.inclination:.4f} deg  e {elset.eccentricity:.7f}  "
              f"n {elset.mean_motion:.8f} rev/day  B* {elset.b_star}")
        print(f"  {'time (UTC)':23s} {'x km':>11s} {'y km':>11s} {'z km':>11s} "
              f"{'vx km/s':>9s} {'vy km/s':>9s} {'vz km/s':>9s} "
              f"{'lat deg':>8s} {'lon E deg':>9s} {'height km':>10s}")
        start = elset.epoch
        rows = sgp4.get_ephemeris(key, start, start + SPAN_DAYS, STEP_MINUTES,
                                  _wendrel.SGP4Interface.SGP4_EPHEM_ECI)
        for i in range(0, len(rows), 7):
            ds50, x, y, z, vx, vy, vz = rows[i:i + 7]
            lat, lon, height = sgp4.get_lla(key, ds50)
            print(f"  {utc_text(time, ds50)} {x:11.3f} {y:11.3f} {z:11.3f} "
                  f"{vx:9.5f} {vy:9.5f} {vz:9.5f} {lat:8.3f} {lon:9.3f} {height:10.3f}")
        print()

    sgp4.clear()
    tle.clear()


if __name__ == "__main__":
    main()
