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


@pytest.mark.parametrize("t, reason, sgp4_error", [
    ("25000.0", "Sgp4Update: Eccentricity is negative, ", 1),
    # Day 3000 of 06251: it propagates, below the ground, where python-sgp4
    # reports it decayed.
    ("23630.82412014", "a state inside the Earth, height -596 km", 6)])
def test_the_readme_leaves_failing_sets_out_of_a_batch(tmp_path, t, reason, sgp4_error):
    block = readme_block("def left_out")
    assert "t = 25000.0 " in block
    out = run_child(["-c", block.replace("t = 25000.0 ", f"t = {t} ")], ROOT).splitlines()
    assert len(out) == 2 and out[0].startswith(f"06251 left out: {reason}")
    assert out[1] == "6 rows of 6"
    api = pytest.importorskip("sgp4.api")
    lines = (EXAMPLES / "elsets.tle").read_text().splitlines()[8:10]
    assert api.Satrec.twoline2rv(*lines, api.WGS72).sgp4(2433281.5, float(t))[0] == sgp4_error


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


def figures(*parts):
    """The output of tools/readme_figures.py for these parts."""
    return run_child([ROOT / "tools" / "readme_figures.py", *parts], ROOT)


def test_the_satrec_recipe_every_minute_to_30_days():
    """The recipe's Satrec against this propagator, sampled every minute to
    30 days, as the docs state: the Molniya drifts past 5 mm late in the
    month, every other set stays within 1.4 mm."""
    pytest.importorskip("sgp4")
    out = figures("satrec")
    sets = {int(n): (float(most), float(ten), float(over) if over else None) for n, most, ten, over in re.findall(
        r"^    (\d{5}): +(\S+) mm at most \(day \S+\), +(\S+) mm within 10 days"
        r"(?:, over 5 mm first at day (\S+))?$", out, re.M)}
    assert len(sets) == 8, out
    most, ten_days, over = sets.pop(8195)
    assert 10.0 < most < 16.0 and ten_days < 3.0 and 15.0 < over < 19.0
    assert max(most for most, _, _ in sets.values()) < 1.4
    assert all(over is None for _, _, over in sets.values())
    page = " ".join(RECIPES.read_text().split())
    assert "agree within 1.4 mm" in page and "5 mm from day 16.9, 14.0 mm at most" in page


def test_what_the_time_constants_move():
    """With the table cleared the Earth-fixed states of examples/elsets.tle
    move by UT1-UTC's turn of the Earth (0.2 s: some 100 m in low orbit,
    600 m at GEO), and the tool loads the table again afterwards."""
    pytest.importorskip("sgp4")
    out = figures("timeconstants")
    found = re.search(r"move: up to (\S+) m; look angles up to (\S+)\", ranges up to (\S+) m", out)
    assert found, out
    shift, angle, distance = (float(v.replace(",", "")) for v in found.groups())
    assert 590.0 < shift < 620.0 and 5.0 < angle < 10.0 and 50.0 < distance < 75.0
    rows = re.findall(r"^    (\d{5}) \( *(\S+) rev/day, UT1-UTC (\S+) s\): +(\S+) m", out, re.M)
    assert len(rows) == 7
    for _, mean_motion, dut1, moved in rows:
        # The turn of the Earth in UT1-UTC at the satellite's distance, at most.
        radius = 42164.0 * (1.0027 / float(mean_motion)) ** (2.0 / 3.0) * 1.8
        assert float(moved) <= radius * 1e3 * 7.292115e-5 * abs(float(dut1))
    moon = re.search(r"the Moon \(JPL DE405\) at the epochs: (\S+) to (\S+) km", out)
    if moon:  # with the JPL export of the shared data: TT 37 s early, the Moon 1 km/s
        assert 30.0 < float(moon[1]) <= float(moon[2]) < 37.0
    readme = " ".join((ROOT / "README.md").read_text().split())
    assert "up to 604 m at GEO" in readme and 'up to 9.7"' in readme and "ranges up to 70 m" in readme


def test_the_efg_frame_against_skyfields_routes():
    """teme_to_efg is Skyfield's TEME_to_ITRF given the same UT1; with
    Skyfield's own UT1 both of its routes give the same, centimetres away."""
    pytest.importorskip("skyfield")
    out = figures("efg")
    at_most = dict(re.findall(r"^teme_to_efg against Skyfield's (.*): (\S+) mm at most$", out, re.M))
    assert float(at_most["sgp4lib.TEME_to_ITRF, UT1 of this module"]) < 0.001
    own_ut1 = [float(at_most["sgp4lib.TEME_to_ITRF, UT1 of Skyfield's timescale"]),
               float(at_most["frame_xyz(itrs) of the state in Skyfield's TEME frame"])]
    assert own_ut1[0] == pytest.approx(own_ut1[1], abs=0.01) and own_ut1[0] < 100.0
    readme = " ".join((ROOT / "README.md").read_text().split())
    assert f"up to {own_ut1[1]:.0f} mm (16 mm in low orbit)" in readme and ", to 0.3 µm:" in readme


# How get_lines writes a field otherwise than a file may have it: (line 1
# columns, the file's text, the text given back).
LINE_1 = "1 25867U 99040B   19322.60140111  .00000856  00000-0  11606-4 0  999"
RENDERINGS = [
    ((54, 61), " 00000-0", " 00000+0"),    # a B* whose exponent is 0 gets "+"
    ((54, 61), " 12345 0", " 12345+0"),
    ((45, 52), " 00000+0", " 00000-0"),    # a zero second derivative is "00000-0"
    ((45, 52), " 00000-3", " 00000-0"),
    ((34, 43), "-.00000000", " .00000000"),  # a zero first derivative loses its sign
    ((3, 7), " 5867", "05867"),            # satellite numbers padded with zeros
    ((54, 61), "-11606-4", "-11606-4"),    # and fields that come back as read
    ((45, 52), "-12345-6", "-12345-6"),
]


def with_field(line, columns, text):
    first, last = columns
    return line[:first - 1] + text[-(last - first + 1):] + line[last:]


def set_of(columns, text):
    """Both lines (with check digits) of the set with that field, the
    satellite number on both lines."""
    import _wendrel
    line_1 = with_field(LINE_1, columns, text)
    line_2 = "2 25867  65.7630 272.2977 7416434 231.1198   0.0919  0.37806068  826"
    if columns == (3, 7):
        line_2 = with_field(line_2, columns, text)
    return _wendrel.TLEInterface().add_check_sums(line_1, line_2)


@pytest.mark.parametrize("columns, read, given", RENDERINGS)
def test_get_lines_renderings(columns, read, given):
    import _wendrel
    Satrec = pytest.importorskip("sgp4.api").Satrec
    tle = _wendrel.TLEInterface()
    lines = set_of(columns, read)
    key = tle.load_lines(*lines)
    try:
        assert key > 0, _wendrel.MainInterface().last_error_message
        back = tle.get_lines(key)
        expected = set_of(columns, given)
        assert back == expected
        # The rendering keeps the value: python-sgp4 reads both alike.
        a, b = Satrec.twoline2rv(*lines), Satrec.twoline2rv(*back)
        assert (a.satnum, a.ndot, a.nddot, a.bstar) == (b.satnum, b.ndot, b.nddot, b.bstar)
    finally:
        tle.remove(key)


def test_the_catalogue_part_counts_the_renderings(tmp_path):
    """The tool's count of a file's sets given back changed, by field, over a
    file of the renderings above (each its own satellite and epoch)."""
    pytest.importorskip("sgp4")
    sets = []
    for i, (columns, read, _) in enumerate(RENDERINGS):
        line_1, line_2 = set_of(columns, read)
        number = f"{5867 + i:5d}" if columns == (3, 7) else f"{25867 + i:05d}"
        sets += [line_1[:2] + number + line_1[7:68], line_2[:2] + number + line_2[7:68]]
    import _wendrel
    path = tmp_path / "renderings.tle"
    path.write_text("".join(f"{a}\n{b}\n" for a, b in (_wendrel.TLEInterface().add_check_sums(*pair)
                                                     for pair in zip(sets[0::2], sets[1::2]))))
    out = run_child([ROOT / "tools" / "readme_figures.py", "catalogue", "--catalogue", path], tmp_path)
    assert "sets that get_lines gives back changed: 6 of 8" in out, out
    counts = {field: int(n) for n, field in re.findall(r"^    (\d+) in the (.+?): ", out, re.M)}
    assert counts == {"B*": 2, "second derivative": 2, "first derivative": 1, "satellite number": 1}
    assert "    1 changed only in a B* of ' 00000-0' given back ' 00000+0'" in out


def test_the_readme_fit_recipe(tmp_path):
    """Two SGP4-XP fits of one state at one epoch, numbered, stored and
    propagated: each gives the state back at the epoch, the one with drag
    and radiation pressure parts from the other later."""
    out = run_child(["-c", readme_block("fit_xp_array(epoch, posvel")], tmp_path).splitlines()
    assert [line[:8] for line in out[:2]] == ["1 90001U", "1 90002U"]
    assert [line[62] for line in out[:2]] == ["4", "4"]          # ephemeris type SGP4-XP
    assert out[0][44:61] == " 20000-1  10000-1"                 # 0.02 and 0.01 m^2/kg
    assert all(line.endswith(" 0.000 m") for line in out[:2])
    apart = float(re.fullmatch(r"a day on the two fits are (\S+) km apart", out[2])[1])
    assert 0.5 < apart < 50.0


def test_the_readme_keeps_a_files_good_sets(tmp_path):
    """A file that load_file refuses whole: the recipe stores its good sets
    and names the others by line."""
    import _wendrel
    good = (EXAMPLES / "elsets.tle").read_text().splitlines()[4:10]   # two named sets
    bad = ["BROKEN", "1 25867U 99040B   19322.60140111  .00000856  00000-0  1x606-4 0  9990",
           "2 25867  65.7630 272.2977 7416434 231.1198   0.0919  0.37806068  8260"]
    lonely = ["1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836"]
    path = tmp_path / "mixed.tle"
    path.write_text("\n".join(good[:3] + bad + good[3:] + good[:3] + lonely) + "\n")
    with pytest.raises(RuntimeError, match=r" 2 bad element sets: lines 5 and 6: .*; line 13: "):
        _wendrel.TLEInterface().load_file(str(path))
    block = readme_block("def load_good_sets").replace('"examples/elsets.tle"', repr(str(path)))
    out = run_child(["-c", block], tmp_path).splitlines()
    assert out[0] == "2 sets stored, 3 left out"
    assert out[1].startswith("line 5: TleAddSatFrLines: line 1, B* (columns 54-61) ")
    assert out[2].startswith("line 11: TleAddSatFrLines: Duplicate element set (satellite 5, ")
    assert out[3] == "line 13: line 1 without its line 2"
