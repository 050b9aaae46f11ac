"""The scripts in examples/ run as a user runs them (a fresh interpreter,
the working directory elsewhere) and still tell the truth."""
import datetime
import gzip
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from nativelib import find_module_dir

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"


def run_child(args, cwd, env=None):
    child_env = {**os.environ, **(env or {})}
    if os.environ.get("WENDREL_LIBDIR"):
        child_env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(find_module_dir()),
                                                                child_env.get("PYTHONPATH")]))
    proc = subprocess.run([sys.executable, *map(str, args)], cwd=cwd, env=child_env,
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stdout[-3000:] + proc.stderr[-3000:]
    return proc.stdout


def run_example(name, *args, cwd):
    return run_child([EXAMPLES / name, *args], cwd)


RECIPES = ROOT / "docs" / "python-sgp4-and-skyfield.md"


def readme_blocks(page=ROOT / "README.md"):
    return re.findall(r"```python\n(.*?)```", page.read_text(), re.S)


def readme_block(holding, page=ROOT / "README.md"):
    """The page's one Python block that holds this text."""
    found = [block for block in readme_blocks(page) if holding in block]
    assert len(found) == 1, holding
    return found[0]


def test_the_readme_quick_start_with_the_jpl_file(tmp_path, shared_data):
    """The README's first block, run from the clone's root, with an asset
    folder holding the time constants and the JPL export."""
    shutil.copy(ROOT / "assets" / "time_constants.dat", tmp_path)
    with gzip.open(shared_data / "JPLcon_1950_2050.405.gz") as packed, \
            open(tmp_path / "JPLcon_1950_2050.405", "wb") as plain:
        shutil.copyfileobj(packed, plain)
    out = run_child(["-c", readme_blocks()[0]], ROOT, env={"TEVRA_ASSET_DIRECTORY": str(tmp_path)})
    sun = [float(v) for v in re.findall(r"\[([^]]*)\]", out)[-1].split(",")]
    assert math.hypot(*sun) / 1.495978707e8 == pytest.approx(1.0, abs=0.02)


def test_the_readme_failure_example(tmp_path):
    out = run_child(["-c", readme_block('load_lines("1 bad"')], tmp_path)
    assert out.startswith("TleAddSatFrLines:")


def test_the_readme_ds50_and_datetime_example(tmp_path):
    """The README's conversions between ds50 and datetime (its asserts), and
    the same instant handed to python-sgp4 as a Julian date and fraction."""
    pytest.importorskip("sgp4")
    check = f"""
import math
from sgp4.api import Satrec
lines = [l for l in open({str(EXAMPLES / "elsets.tle")!r}).read().splitlines() if l[:2] in ("1 ", "2 ")][:2]
tle, prop = w.TLEInterface(), w.SGP4Interface()
key = tle.load_lines(*lines)
prop.load(key)
error, position, _ = Satrec.twoline2rv(*lines).sgp4(2433281.5, t)
print(error, math.dist(position, prop.get_position(key, t)))
"""
    error, distance = run_child(["-c", readme_block("def ds50_from_datetime") + check], tmp_path).split()
    assert error == "0" and float(distance) < 1e-3


def test_the_readme_leaves_failing_sets_out_of_a_batch(tmp_path):
    out = run_child(["-c", readme_block("def propagates")], ROOT).splitlines()
    assert out[0].startswith("1 of 7 keys failed at ds50 UTC 25000; index 1, satellite 6251: "
                             "Sgp4Update: Eccentricity is negative")
    assert out[1] == "6 rows of 6"


def test_the_readme_on_check_digits_and_get_lines():
    """Wrong check digits are taken as they are (by python-sgp4 too), and
    get_lines writes the stored set anew: a zero B* of "00000-0" comes back
    "00000+0", with its own check digit."""
    import _wendrel
    from sgp4.api import Satrec
    tle, sgp4 = _wendrel.TLEInterface(), _wendrel.SGP4Interface()
    line_1 = "1 25867U 99040B   19322.60140111  .00000856  00000-0  00000-0 0  9990"
    line_2 = "2 25867  65.7630 272.2977 7416434 231.1198   0.0919  0.37806068  8260"
    wrong = (line_1[:68] + "3", line_2[:68] + "1")
    key = tle.load_lines(*wrong)
    try:
        assert key > 0
        sgp4.load(key)
        epoch = tle.get_arrays(key)[0][1]
        satrec = Satrec.twoline2rv(*wrong)
        error, position, _ = satrec.sgp4(2433281.5, epoch)
        assert satrec.error == error == 0
        assert math.dist(position, sgp4.get_position(key, epoch)) < 1e-3
        sums = tle.get_check_sums(*wrong)
        given_1, given_2 = tle.get_lines(key)
        assert given_1 == line_1[:59] + "+" + line_1[60:68] + str((sums[0] - 1) % 10)  # "-" counts one, "+" none
        assert given_2 == line_2
    finally:
        sgp4.remove(key)
        tle.remove(key)


def test_the_recipe_of_a_satrec_by_sgp4init(tmp_path):
    pytest.importorskip("sgp4")
    error, distance = run_child(["-c", readme_block("def satrec_of", RECIPES)], tmp_path).split()
    assert error == "0" and float(distance) < 1e-5


def test_the_recipe_of_skyfield_times_from_ds50(tmp_path):
    pytest.importorskip("skyfield")
    dates, late, same = run_child(["-c", readme_block("ts.utc(1949, 12, 31 + ds50)", RECIPES)],
                                  tmp_path).splitlines()
    assert dates == "['2006-06-25 12:00:00', '2023-12-03 06:00:00', '2025-01-01 18:00:00']"
    assert late == "[-23. -27. -27.]" and same == "True True"


def test_the_recipe_of_rises_and_sets(tmp_path):
    out = run_child(["-c", readme_block("def find_events", RECIPES)], tmp_path).splitlines()
    assert [line.split()[3] for line in out] == ["rise", "culmination", "set"]
    rise, top, set_ = (float(line.split()[4]) for line in out)
    assert abs(rise) < 0.01 and abs(set_) < 0.01 and top > 10.0


def test_the_recipe_of_rises_and_sets_agrees_with_skyfield(tmp_path):
    """The figures the recipe states: the same events as Skyfield's
    find_events, in the same order, within a fraction of a second."""
    pytest.importorskip("skyfield")
    out = run_child([ROOT / "tools" / "readme_figures.py", "events"], tmp_path)
    found = re.search(r"(\d+) and (\d+) events, same kinds in the same order: (\w+); "
                      r"at most (\S+) s apart", out)
    assert found, out
    assert found[1] == found[2] == "39" and found[3] == "True"
    assert float(found[4]) < 0.2


@pytest.mark.parametrize("method", ["spawn", "forkserver"])
def test_a_process_pool_loads_its_own_sets(tmp_path, method):
    out = run_example("process_pool.py", method, cwd=tmp_path).splitlines()
    assert out[0] == f"start method {method}: 7 satellites at 8 times in 2 workers"
    assert out[1] == "the workers' states equal this process's: True"
    assert re.fullmatch(r"this process's keys in a worker: 7 of 7 keys failed at ds50 UTC 20630; "
                        r"the first, index 0, key \d+ \(no element set\): FindRecPtr: Invalid DMA key\.",
                        out[2]), out[2]
    # registry keys: the worker entered the same sets last first, so the
    # parent's keys 1 to 7 name its own sets of those numbers, all but the
    # middle one another satellite than in the parent
    assert out[3] == ("this process's registry keys [1, 2, 3, 4, 5, 6, 7] in a worker: 7 of 7 name the worker's own "
                      "sets of those numbers (6 of them other satellites than here), without an error")


def numbers(line):
    return [float(v) for v in re.findall(r"-?\d+\.\d+(?:e-?\d+)?", line)]


def test_demo(tmp_path):
    out = run_example("demo.py", cwd=tmp_path)
    assert "7 element sets from elsets.tle" in out
    assert out.count("\n  20") >= 7 * 9  # nine rows of a day every three hours, per satellite


def test_look_angles(tmp_path):
    out = run_example("look_angles.py", cwd=tmp_path)
    rises = [l for l in out.splitlines() if " rises " in l]
    assert len(rises) > 10
    for line in rises:
        assert 0.0 < float(re.search(r"highest\s+(\S+) deg", line).group(1)) <= 90.0
        assert " rises 2006/176 " in line  # within the day it starts at
    # The day the script names is the one it prints and propagates.
    assert "passes of the day from 2006/176 0000 00.000 UTC" in out
    source = (EXAMPLES / "look_angles.py").read_text()
    start = float(re.search(r"^START = (\S+)", source, re.M).group(1))
    day = datetime.datetime(1949, 12, 31) + datetime.timedelta(days=start)
    assert f"from {day:%Y-%m-%d %H:%M} UTC" in source and f"of {day:%Y-%m-%d %H:%M}" in source


def test_frames(tmp_path):
    out = run_example("frames.py", cwd=tmp_path)
    assert float(re.search(r"round trip: (\S+) km", out).group(1)) < 1e-9
    difference = float(re.search(r"longitude difference (\S+) arc", out).group(1))
    ut1_minus_utc = float(re.search(r"UT1-UTC (\S+) s", out).group(1))
    # The two Greenwich angles differ by the Earth's turn in UT1-UTC.
    assert difference == pytest.approx(ut1_minus_utc * 15.041, rel=1e-3)


def test_observations_and_sensors(tmp_path):
    out = run_example("observations_sensors.py", cwd=tmp_path)
    assert "10 observations loaded" in out
    residuals = [numbers(l)[:3] for l in out.splitlines() if l.startswith("  2006/")]
    assert len(residuals) == 10
    for az, el, rng in residuals:  # the card keeps 4 decimals of degrees, 2 of km (10 m)
        assert abs(az) < 1e-4 and abs(el) < 1e-4 and abs(rng) < 0.006


def test_reepoch_and_fit(tmp_path):
    out = run_example("reepoch_fit.py", cwd=tmp_path)
    rows = [numbers(l) for l in out.splitlines() if re.match(r"\s+\d+\s+\d+\.\d+\s+\d+\.\d+$", l)]
    assert len(rows) == 5
    for reepoched, fitted in rows:
        assert reepoched < 0.05 and fitted < 0.01


def test_ground_track_picture(tmp_path):
    pytest.importorskip("matplotlib")
    picture = tmp_path / "track.png"
    out = run_example("ground_track.py", picture, cwd=tmp_path)
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    # Each satellite drawn is drawn near its element set's epoch.
    drawn = re.findall(r"^(\d{5}) .*: drawn, (\S+) days from its epoch$", out, re.M)
    assert len(drawn) == 3
    assert all(abs(float(offset)) <= 3.0 for _, offset in drawn)


def test_ground_track_legend_is_off_the_tracks(tmp_path):
    pytest.importorskip("matplotlib")
    check = f"""
import sys
sys.path.insert(0, {str(EXAMPLES)!r})
import _wendrel as w
import ground_track
tle = w.TLEInterface()
tle.load_file({str(EXAMPLES / "elsets.tle")!r})
figure = ground_track.picture(w.AstroInterface(), w.TimeInterface(), tle, w.SGP4Interface())
figure.canvas.draw()
track = figure.axes[0]
legend = track.get_legend().get_window_extent()
print(legend.overlaps(track.get_window_extent()), len(track.get_legend().get_texts()))
"""
    overlaps, entries = run_child(["-c", check], tmp_path).split()[-2:]
    assert overlaps == "False" and entries == "4"
