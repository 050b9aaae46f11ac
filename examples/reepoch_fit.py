"""A re-epoch and a fit: move an element set's epoch by a day, then fit a
new SGP4 element set to one propagated state, and compare what each
predicts with the original over the following day (TEME, km).
"""
import math
import pathlib

import _wendrel

SATELLITE = 28057  # a near-earth satellite of examples/elsets.tle


def distance(a, b):
    return math.dist(a[:3], b[:3])


def main():
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
    tle.load_file(str(pathlib.Path(__file__).with_name("elsets.tle")))
    key = next(k for k in tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ)
               if tle.parse_lines(*tle.get_lines(k)).norad_id == SATELLITE)
    sgp4.load(key)
    original = tle.parse_lines(*tle.get_lines(key))
    new_epoch = original.epoch + 1.0

    line_1, line_2 = sgp4.reepoch_tle(key, new_epoch)
    print(f"re-epoched by one day:\n  {line_1}\n  {line_2}")
    moved = tle.load_lines(line_1, line_2)
    if moved <= 0:
        raise SystemExit(_wendrel.MainInterface().last_error_message)
    sgp4.load(moved)

    # A fit: the SGP4 element-set array whose state at the new epoch is the
    # original's state there (B* kept), entered through its two lines.
    position, velocity = sgp4.get_position_velocity(key, new_epoch)
    xa_tle = sgp4.fit_sgp4_array(new_epoch, position + velocity, original.b_star)
    fit_1, fit_2 = tle.arrays_to_lines(xa_tle, "U")
    print(f"fitted to the state at the new epoch:\n  {fit_1}\n  {fit_2}")
    print(f"  mean motion {xa_tle[25]:.8f} rev/day, ephemeris type {xa_tle[5]:.0f} (Brouwer); "
          f"original {original.mean_motion:.8f}, type {original.ephemeris_type} (Kozai)")

    print(f"  {'hours after':>11s} {'re-epoched - original km':>25s} {'array fit - original km':>24s}")
    for hours in (0, 3, 6, 12, 24):
        t = new_epoch + hours / 24.0
        truth = sgp4.get_position(key, t)
        again = sgp4.get_position(moved, t)
        rows = sgp4.array_to_ephemeris(xa_tle, t, t, 1.0, sgp4.SGP4_EPHEM_ECI)
        print(f"  {hours:11d} {distance(again, truth):25.4f} {distance(rows[1:4], truth):24.4f}")
    sgp4.clear()
    tle.clear()


if __name__ == "__main__":
    main()
