"""The bench's catalogue builder writes each published mean-element record as
a two-line set that python-sgp4 reads back with the record's values (to the
precision of the two-line fields), check digits and Alpha-5 numbers
included, and keeps one set a satellite number, the latest."""
import importlib.util
import math
import pathlib
import sys

import pytest
from sgp4.api import WGS72, Satrec
from sgp4.io import compute_checksum

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILDER = ROOT / "bench" / "catalogue.py"
XPDOTP = 1440.0 / (2.0 * math.pi)


@pytest.fixture(scope="module")
def cat():
    sys.path.insert(0, str(ROOT / "bench" / "population"))
    spec = importlib.util.spec_from_file_location("bench_catalogue", BUILDER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def record(**changes):
    rec = {
        "norad_cat_id": 25544, "object_id": "1998-067A", "epoch": "2026-09-21T03:25:07.123456",
        "mean_motion": "15.50103472", "eccentricity": "0.0006703", "inclination": "51.6416",
        "ra_of_asc_node": "247.4627", "arg_of_pericenter": "130.536", "mean_anomaly": "325.0288",
        "bstar": "0.00014587", "mean_motion_dot": "0.00007646", "mean_motion_ddot": "0",
        "ephemeris_type": 0, "classification_type": "U", "element_set_no": 999, "rev_at_epoch": 47312,
    }
    rec.update(changes)
    return rec


CASES = [
    ("near-earth", record()),
    ("negative drag terms", record(bstar="-0.000012345", mean_motion_dot="-0.00000123",
                                   mean_motion_ddot="-0.000012")),
    ("Alpha-5 number", record(norad_cat_id=100000, object_id="2026-067CY")),
    ("last Alpha-5 number", record(norad_cat_id=339999)),
    ("geosynchronous, no designator", record(norad_cat_id=84001, object_id="", mean_motion="1.00271234",
                                              eccentricity="0.0001", inclination="0.0321")),
    ("leap-day epoch", record(epoch="2024-02-29T23:59:59.999000")),
]


@pytest.mark.parametrize("name,rec", CASES, ids=[c[0] for c in CASES])
def test_record_reads_back_as_written(cat, name, rec):
    line1, line2 = cat.lines_of_record(rec)
    assert len(line1) == len(line2) == 69
    for line in (line1, line2):
        assert int(line[68]) == compute_checksum(line)
    sat = Satrec.twoline2rv(line1, line2, WGS72)
    assert sat.error == 0
    assert sat.satnum == rec["norad_cat_id"]
    assert sat.no_kozai * XPDOTP == pytest.approx(float(rec["mean_motion"]), abs=1e-8)
    assert sat.ecco == pytest.approx(float(rec["eccentricity"]), abs=1e-7)
    for field, value in (("inclo", "inclination"), ("nodeo", "ra_of_asc_node"),
                         ("argpo", "arg_of_pericenter"), ("mo", "mean_anomaly")):
        assert math.degrees(getattr(sat, field)) == pytest.approx(float(rec[value]), abs=1e-4)
    assert sat.bstar == pytest.approx(float(rec["bstar"]), rel=1e-4, abs=1e-12)
    # the epoch to the field's 1e-8 day
    want = cat.dt.datetime.fromisoformat(rec["epoch"])
    jd = sat.jdsatepoch + sat.jdsatepochF
    got = cat.dt.datetime(2000, 1, 1, 12) + cat.dt.timedelta(days=jd - 2451545.0)
    assert abs((got - want).total_seconds()) < 1e-3


def test_records_without_a_two_line_form_are_left_out(cat):
    assert cat.lines_of_record(record(norad_cat_id=340000)) is None
    assert cat.lines_of_record(record(norad_cat_id=-1)) is None
    assert cat.lines_of_record(record(mean_motion="")) is None


def test_one_set_a_satellite_the_latest(cat):
    older = cat.lines_of_record(record(epoch="2026-09-01T00:00:00"))
    newer = cat.lines_of_record(record(epoch="2026-09-02T00:00:00"))
    last_century = cat.lines_of_record(record(epoch="1999-12-31T00:00:00"))
    alpha5 = cat.lines_of_record(record(norad_cat_id=100001))
    other = cat.lines_of_record(record(norad_cat_id=5))
    kept = cat.latest_per_satellite([alpha5, older, last_century, newer, other, older])
    assert kept == [other, newer, alpha5]
    assert cat.satnum_value("A0000") == 100000 and cat.satnum_value("Z9999") == 339999
