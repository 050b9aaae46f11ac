"""Frames: one state of the first satellite of examples/elsets.tle in every
frame the module knows, the geodetic position by both Greenwich-angle
conventions, and the Sun and Moon from the JPL file when there is one.

TEME is SGP4's frame (true equator, mean equinox of date); EFG is
Earth-fixed without polar motion, ECR with it; J2000 is the mean equator
and equinox of J2000. Positions km, velocities km/s.
"""
import pathlib

import _wendrel


def show(name, posvel):
    print(f"  {name:6s} " + " ".join(f"{v:13.6f}" for v in posvel))


def main():
    astro, time = _wendrel.AstroInterface(), _wendrel.TimeInterface()
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
    tle.load_file(str(pathlib.Path(__file__).with_name("elsets.tle")))
    key = tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ)[0]
    sgp4.load(key)
    ds50 = tle.parse_lines(*tle.get_lines(key)).epoch + 0.25
    position, velocity = sgp4.get_position_velocity(key, ds50)
    teme = position + velocity
    print(f"time {time.ds50_to_dtg20(ds50)} UTC (ds50 {ds50:.6f}); "
          f"time constants loaded: {time.constants_loaded}")
    show("TEME", teme)
    j2000 = astro.teme_to_j2000(ds50, teme)
    show("J2000", j2000)
    efg = astro.teme_to_efg(ds50, teme)
    show("EFG", efg)
    show("ECR", astro.teme_to_ecr(ds50, teme))  # zeros when the table has no polar motion
    back = astro.j2000_to_teme(ds50, j2000)
    print(f"  J2000 -> TEME round trip: {max(abs(a - b) for a, b in zip(back, teme)):.2e} km")

    # Two geodetic positions of the same point: the propagator turns TEME
    # with the Greenwich angle of UTC, the function library with that of UT1.
    from_sgp4 = sgp4.get_lla(key, ds50)
    from_ut1 = astro.time_teme_to_lla(ds50, position)
    print(f"  geodetic, Greenwich angle of UTC: {from_sgp4[0]:.6f} {from_sgp4[1]:.6f} {from_sgp4[2]:.4f}")
    print(f"  geodetic, Greenwich angle of UT1: {from_ut1[0]:.6f} {from_ut1[1]:.6f} {from_ut1[2]:.4f}")
    print(f"  longitude difference {(from_sgp4[1] - from_ut1[1]) * 3600:.3f} arc seconds "
          f"(UT1-UTC {(time.utc_to_ut1(ds50) - ds50) * 86400:.4f} s)")
    print(f"  EFG -> geodetic: {astro.efg_to_lla(efg[:3])}")

    sun, moon = astro.get_jpl_sun_and_moon_position(ds50)
    if any(sun):
        print(f"  Sun (TEME of date, km)  {sun}\n  Moon (TEME of date, km) {moon}")
    else:
        print(f"  no JPL file: Sun and Moon are zeros ({_wendrel.MainInterface().last_error_message!r})")
    print(f"  sunlit (analytic Sun): {astro.point_is_sunlit(time.utc_to_tt(ds50), position)}")
    sgp4.clear()
    tle.clear()


if __name__ == "__main__":
    main()
