"""Environment files of libulmeth."""
import ctypes
import math

import pytest

from nativelib import buf, declare, last_error
from test_ulmeth import GeoConst

D = ctypes.c_double
I = ctypes.c_int


@pytest.fixture(scope="module")
def u(ulmeth):
    declare(ulmeth, "EnvLoadFile", I, ctypes.c_void_p)
    declare(ulmeth, "EnvGetGeoConst", D, I)
    for name in ("EnvSetGeoIdx", "EnvSetFkIdx"):
        declare(ulmeth, name, I, I)
    for name in ("EnvGetGeoIdx", "getenvfk"):
        declare(ulmeth, name, I)
    return ulmeth


@pytest.fixture
def env(u, tmp_path):
    u.EnvSetGeoIdx(72)
    u.EnvSetFkIdx(5)

    def load(content):
        p = tmp_path / "env.dat"
        p.write_text(content)
        return u.EnvLoadFile(buf(str(p)))

    yield u, load
    u.EnvSetGeoIdx(72)
    u.EnvSetFkIdx(5)


def current(u):
    return ctypes.POINTER(GeoConst).in_dll(u, "genvgeo").contents


def test_select_fixed_model_and_catalogue(env):
    u, load = env
    assert load("* environment\nGEOCONST = EGM-96\nFKCONST = FK4\n") == 0
    assert u.EnvGetGeoIdx() == 96 and u.getenvfk() == 4
    assert ctypes.addressof(current(u)) == ctypes.addressof(GeoConst.in_dll(u, "egm96"))
    assert load("geoconst=72\n") == 0 and u.EnvGetGeoIdx() == 72


def test_own_constants_give_consistent_unnumbered_model(env):
    u, load = env
    assert load("GEOCONST = 72\nEARTH_RADIUS = 6378.137\nEARTH_MU = 3.986004418D5\n"
                "INV_FLATTENING = 298.257223563\nJ2 = +1.08263e-3\n") == 0
    assert u.EnvGetGeoIdx() == 100
    r = current(u)
    assert (r.radius, r.mu, r.j2) == (6378.137, 398600.4418, 1.08263e-3)
    assert r.j3 == -0.00000253881          # from the base record
    assert r.flattening == r.geodflat == 1 / 298.257223563
    assert r.ke == pytest.approx(60 * math.sqrt(r.mu / r.radius**3), rel=2e-16)
    assert r.kmps2canon == pytest.approx(60 / (r.radius * r.ke), rel=2e-16)
    assert r.j2half == r.j2 / 2 and r.j4m38 == -0.375 * r.j4
    assert r.earthrate * r.ke / 60 == pytest.approx(7.2921151467e-5, rel=1e-10)
    assert u.EnvGetGeoConst(6) == 6378.137
    # the record stays valid after another load
    first = ctypes.addressof(r)
    assert load("EARTH_RADIUS = 7000\n") == 0
    assert ctypes.cast(first, ctypes.POINTER(GeoConst)).contents.radius == 6378.137
    assert current(u).radius == 7000.0


@pytest.mark.parametrize("content,word", [
    ("GEOCONST = 84\n", "model"),
    ("FKCONST = 3\n", "catalogue"),
    ("EARTH_RADIUS = -1\n", "positive"),
    ("EARTH_MU = abc\n", "number"),
    ("J2 = 1e400\n", "number"),
    ("RADIUSS = 6000\n", "Unknown card"),
    ("JUST TEXT\n", "="),
    ("FLATTENING = 1.5\n", "Flattening"),
    # derived words not finite: once installed as model 100 with ke 0 and infinite factors
    ("EARTH_RADIUS = 1e200\n", "EARTH_RADIUS 1e+200 km and EARTH_MU 398600.8 km^3/s^2 give derived constants "
                               "that are not finite (ke 0, km/s factor inf, rotation rate inf)."),
    ("EARTH_MU = 1e-320\n", "not finite (ke 0,"),
    ("EARTH_RADIUS = 1e-120\nEARTH_MU = 1e300\n", "not finite"),
])
def test_bad_files_refused_and_nothing_changed(env, content, word):
    u, load = env
    assert load("FKCONST = 4\n" + content) == 2
    assert last_error().startswith("EnvLoadFile:") and word in last_error()
    assert u.EnvGetGeoIdx() == 72 and u.getenvfk() == 5


def test_missing_file(env, tmp_path):
    u, _ = env
    p = tmp_path / "none.dat"
    assert u.EnvLoadFile(buf(str(p))) == 2
    assert last_error() == f"EnvLoadFile: Cannot open file {p}."


def test_endless_line_gives_up(env):
    u, load = env
    assert load("GEOCONST = 96" + " " * (1 << 21)) == 2
    assert "Line too long" in last_error()
    assert u.EnvGetGeoIdx() == 72
