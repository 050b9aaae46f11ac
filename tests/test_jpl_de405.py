"""The JPL reader and evaluation on the real DE405 text export of the shared
data, against JPL's own test points (testpo.405).

The geocentric Moon and Sun are compared in the ephemeris frame (mean equator
and equinox of J2000), before the rotation to the frame of date. Test points
whose target and centre are both among the Earth (3), the Moon (10) and the
Sun (11) are differences of those two vectors."""
import gzip
import shutil

import pytest

from nativelib import last_error
from test_jpl_reader import Jpl

AU_KM = 149597870.691  # the file's AU
START, STOP = 3653.0, 36526.0  # 1960 day 1 to 2050 day 1, as the module hands it over
JD_DS50 = 2433281.5


@pytest.fixture(scope="module")
def de405(shared_data, tmp_path_factory):
    gz = shared_data / "JPLcon_1950_2050.405.gz"
    testpo = shared_data / "testpo.405"
    if not gz.is_file() or not testpo.is_file():
        pytest.skip(f"DE405 export or testpo.405 not found in {shared_data}")
    path = tmp_path_factory.mktemp("de405") / "JPLcon_1950_2050.405"
    with gzip.open(gz, "rb") as src, open(path, "wb") as dst:
        shutil.copyfileobj(src, dst)
    return path, testpo


@pytest.fixture(scope="module")
def jpl(de405):
    j = Jpl()
    saved, start, stop = j.parameters()
    j.reset()
    j.use(de405[0], START, STOP)
    yield j
    j.reset()
    j.set_parameters(saved[:512].rstrip(b" ") + b"\0", start, stop)


def usable_points(testpo):
    """(jed, target, centre, coordinate, value au) of the positions usable here."""
    out = []
    for line in testpo.read_text().splitlines()[6:]:
        f = line.split()
        if len(f) < 7:
            continue
        jed, target, centre, coord, value = float(f[2]), int(f[3]), int(f[4]), int(f[5]), float(f[6])
        if coord <= 3 and {target, centre} <= {3, 10, 11} and START <= jed - JD_DS50 <= STOP:
            out.append((jed, target, centre, coord, value))
    return out


def test_geocentric_moon_and_sun_match_jpl_test_points(jpl, de405):
    points = usable_points(de405[1])
    assert len(points) >= 15
    worst = 0.0
    for jed, target, centre, coord, value in points:
        moon, sun, status = jpl.ephem_tt(jed - JD_DS50)  # testpo's TDB taken as TT
        assert status == 0, last_error()
        body = {3: [0.0, 0.0, 0.0], 10: moon, 11: sun}
        got = (body[target][coord - 1] - body[centre][coord - 1]) / AU_KM
        worst = max(worst, abs(got - value))
        assert got == pytest.approx(value, abs=1e-9), (jed, target, centre, coord)
    # the sub-kilometre agreement shows the items, EMRAT and the time scale
    assert worst < 1e-11


def test_window_of_the_load(jpl):
    # the window starts inside the record of 1959-12-10 .. 1960-01-11 and
    # ends inside the one holding 2050 January 1
    assert jpl.ephem_tt(2436912.5 - JD_DS50)[2] == 0
    assert jpl.ephem_tt(2436912.5 - JD_DS50 - 1e-5)[2] == 2
    assert last_error() == "JplEphem: Requested time out of range"
    end = 2436912.5 + 32 * ((STOP + JD_DS50 - 2436912.5) // 32 + 1)
    assert jpl.ephem_tt(end - JD_DS50)[2] == 0
    assert jpl.ephem_tt(end - JD_DS50 + 1e-5)[2] == 2
