"""Look angles: when each satellite of examples/elsets.tle rises over a site
during the day from 2006-06-25 00:00 UTC (2006 day 176), and its azimuth, elevation and
range (degrees, degrees, km) every minute while it is up.

    python examples/look_angles.py [LAT LON HEIGHT_KM]
"""
import math
import pathlib
import sys

import _wendrel

SITE = [42.6175, -71.4906, 0.123]  # latitude deg, longitude deg east, height km
START = 20630.0                    # ds50 UTC of 2006-06-25 00:00 (2006/176 0000)
STEP_MINUTES = 1.0


def look_angles(astro, time, site, ds50, teme_posvel):
    """[azimuth deg, elevation deg, range km] of a TEME state seen from a site."""
    site_teme = astro.lla_to_teme(ds50, site)
    # Local sidereal angle: the Greenwich angle of UT1 plus the site's longitude.
    lst = time.get_fk5_greenwich_angle(time.utc_to_ut1(ds50)) + math.radians(site[1])
    topo = astro.teme_to_topo(lst, site[0], site_teme, teme_posvel)
    return topo[2], topo[3], topo[4]


def passes(astro, time, sgp4, key, site):
    """(rise time, [(ds50, az, el, range), ...]) of every pass over a day."""
    rows = sgp4.get_ephemeris(key, START, START + 1.0, STEP_MINUTES, sgp4.SGP4_EPHEM_ECI)
    found, current = [], []
    for i in range(0, len(rows), 7):
        ds50, posvel = rows[i], rows[i + 1:i + 7]
        az, el, rng = look_angles(astro, time, site, ds50, posvel)
        if el > 0.0:
            current.append((ds50, az, el, rng))
        elif current:
            found.append(current)
            current = []
    return found + ([current] if current else [])


def main():
    site = [float(v) for v in sys.argv[1:4]] if len(sys.argv) > 3 else SITE
    astro, time = _wendrel.AstroInterface(), _wendrel.TimeInterface()
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
    tle.load_file(str(pathlib.Path(__file__).with_name("elsets.tle")))
    print(f"site lat {site[0]} deg, lon {site[1]} deg, height {site[2]} km; "
          f"time constants loaded: {time.constants_loaded}")
    print(f"passes of the day from {time.ds50_to_dtg20(START)} UTC")
    for key in tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ):
        sgp4.load(key)
        number = tle.parse_lines(*tle.get_lines(key)).norad_id
        try:
            found = passes(astro, time, sgp4, key, site)
        except RuntimeError as error:  # the satellite does not propagate that day
            print(f"{number:05d}: {error}")
            continue
        for pass_ in found:
            top = max(pass_, key=lambda row: row[2])
            print(f"{number:05d} rises {time.ds50_to_dtg20(pass_[0][0])} az {pass_[0][1]:6.2f}, "
                  f"highest {top[2]:5.2f} deg at az {top[1]:6.2f}, range {top[3]:9.2f} km, "
                  f"{len(pass_)} min up")
    sgp4.clear()
    tle.clear()


if __name__ == "__main__":
    main()
