"""A picture: a day's ground track of a few satellites of examples/elsets.tle
and the sky plot (azimuth, elevation) of their passes over a site, saved as
a PNG (needs matplotlib: pip install .[examples]). A satellite is drawn only
when its element set's epoch lies within EPOCH_WINDOW_DAYS of the day: an
element set describes its satellite near its epoch, and drag and the
theory's own errors grow with the distance from it.

    python examples/ground_track.py [OUTPUT.png]
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import _wendrel  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from look_angles import SITE, START, passes  # noqa: E402

SATELLITES = {6251: "DELTA 1 DEB", 8195: "MOLNIYA 2-14", 28057: "CBERS 2"}
STEP_MINUTES = 2.0
EPOCH_WINDOW_DAYS = 3.0


def segments(longitudes, latitudes):
    """Pieces of a track split where it crosses the 180-degree meridian."""
    piece = [[], []]
    for lon, lat in zip(longitudes, latitudes):
        if piece[0] and abs(lon - piece[0][-1]) > 180.0:
            yield piece
            piece = [[], []]
        piece[0].append(lon)
        piece[1].append(lat)
    yield piece


def picture(astro, time, tle, sgp4):
    """The figure of the element sets loaded in tle: the map first, the sky plot second."""
    figure = plt.figure(figsize=(13, 5.6))
    track = figure.add_axes([0.06, 0.2, 0.58, 0.72])
    sky = figure.add_axes([0.69, 0.2, 0.28, 0.72], projection="polar")
    for key in tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ):
        record = tle.parse_lines(*tle.get_lines(key))
        number = record.norad_id
        if number not in SATELLITES:
            continue
        name = f"{number:05d} {SATELLITES[number]}"
        offset = START + 0.5 - record.epoch  # from the epoch to the middle of the day
        if abs(offset) > EPOCH_WINDOW_DAYS:
            print(f"{name}: left out, its epoch is {offset:.1f} days from the day")
            continue
        print(f"{name}: drawn, {offset:+.1f} days from its epoch")
        sgp4.load(key)
        rows = sgp4.get_ephemeris(key, START, START + 1.0, STEP_MINUTES, sgp4.SGP4_EPHEM_ECI)
        lla = [astro.time_teme_to_lla(rows[i], rows[i + 1:i + 4]) for i in range(0, len(rows), 7)]
        longitudes = [(p[1] + 180.0) % 360.0 - 180.0 for p in lla]
        color = None
        for lons, lats in segments(longitudes, [p[0] for p in lla]):
            (line,) = track.plot(lons, lats, lw=0.9, color=color, label=None if color else name)
            color = line.get_color()
        for pass_ in passes(astro, time, sgp4, key, SITE):
            if max(row[2] for row in pass_) > 10.0:
                sky.plot([row[1] / 57.29577951308232 for row in pass_],
                         [90.0 - row[2] for row in pass_], color=color, lw=1.2)
    track.plot(SITE[1], SITE[0], "k^", ms=8, label="site")
    track.set(xlim=(-180, 180), ylim=(-90, 90), xlabel="longitude (deg east)",
              ylabel="geodetic latitude (deg)",
              title=f"ground tracks, {time.ds50_to_dtg20(START)[:8]} UTC, one day")
    track.set_xticks(range(-180, 181, 60))
    track.set_yticks(range(-90, 91, 30))
    track.grid(alpha=0.3)
    # Below the map, off the tracks.
    track.legend(loc="upper center", bbox_to_anchor=(0.5, -0.13), ncol=4, fontsize=8, frameon=False)
    sky.set_theta_zero_location("N")
    sky.set_theta_direction(-1)
    sky.set_rlim(0, 90)
    sky.set_rticks([0, 30, 60, 90], labels=["90", "60", "30", "0"])
    sky.set_title("passes above 10 deg over the site (az, el)", fontsize=10)
    return figure


def main():
    output = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "ground_track.png")
    astro, time = _wendrel.AstroInterface(), _wendrel.TimeInterface()
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
    tle.load_file(str(pathlib.Path(__file__).with_name("elsets.tle")))
    picture(astro, time, tle, sgp4).savefig(output, dpi=90)
    print(f"wrote {output}")
    sgp4.clear()
    tle.clear()


if __name__ == "__main__":
    main()
