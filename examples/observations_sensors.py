"""Observations and sensors: a sensor from a sensor card, B3 observation
cards of one pass of a satellite made from its predicted look angles and
rounded to the card's columns, loaded back from a file and compared with
the prediction (residuals of the card's rounding only).

The sensor card: number, location type (3: geodetic), latitude, longitude
(deg), height (km), astronomical latitude and longitude, minimum and
maximum range, range-rate limit, range-limits flag, mobile flag, six noise
values, description (family/dunmar/README.md). B3 type 2 cards carry
elevation, azimuth (deg) and range (km) (family/wexla/README.md).
"""
import pathlib
import sys
import tempfile

import _wendrel

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from look_angles import look_angles  # noqa: E402

SENSOR_CARD = "211,3,42.6175,-71.4906,0.123,42.6175,-71.4906,0,0,0,0,0,0.015,0.015,0.025,0.0001,0,0,GEODETIC RADAR"
SATELLITE = 28057
PASS_START, MINUTES = 20630.0 + (2 * 60 + 50) / 1440.0, 10  # a pass of 28057 over the site


def main():
    astro, time = _wendrel.AstroInterface(), _wendrel.TimeInterface()
    sensors, obs = _wendrel.SensorInterface(), _wendrel.ObsInterface()
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()

    sensors.load_card(SENSOR_CARD)
    sensor = _wendrel.ParsedSensor.from_number(211)
    site = [sensor.latitude, sensor.longitude, sensor.altitude]
    print(f"sensor {sensor.number} {sensor.description!r}: lat {sensor.latitude} lon {sensor.longitude} "
          f"height {sensor.altitude} km, range noise {sensor.range_noise} km")

    tle.load_file(str(pathlib.Path(__file__).with_name("elsets.tle")))
    key = next(k for k in tle.get_keys(_wendrel.MainInterface.IDX_ORDER_READ)
               if tle.parse_lines(*tle.get_lines(k)).norad_id == SATELLITE)
    sgp4.load(key)

    cards = []
    for minute in range(MINUTES):
        ds50 = PASS_START + minute / 1440.0
        position, velocity = sgp4.get_position_velocity(key, ds50)
        az, el, rng = look_angles(astro, time, site, ds50, position + velocity)
        record = _wendrel.ParsedB3()
        record.norad_id, record.sensor_number, record.epoch = SATELLITE, sensor.number, ds50
        record.observation_type = 2
        record.elevation, record.azimuth, record.range = el, az, rng
        record.declination = record.right_ascension = None
        cards.append(record.get_line())
    print("B3 cards:\n  " + "\n  ".join(cards))

    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "pass.b3"
        path.write_text("\n".join(cards) + "\n")
        obs.load_file(str(path))
    print(f"{obs.get_count()} observations loaded; residuals observed - predicted:")
    print(f"  {'time (UTC)':20s} {'az deg':>9s} {'el deg':>9s} {'range km':>9s}")
    for record in obs.parse_all():
        position, velocity = sgp4.get_position_velocity(key, record.epoch)
        az, el, rng = look_angles(astro, time, site, record.epoch, position + velocity)
        print(f"  {time.ds50_to_dtg20(record.epoch):20s} {record.azimuth - az:9.5f} "
              f"{record.elevation - el:9.5f} {record.range - rng:9.4f}"
              f"   (sensor EFG {[round(v, 3) for v in record.position]})")
    obs.clear()
    sensors.clear()
    sgp4.clear()
    tle.clear()


if __name__ == "__main__":
    main()
