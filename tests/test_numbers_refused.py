"""Values that are not numbers, or that no orbit or place has, are refused
with the reason instead of being answered as if they were numbers: the
Kozai-Brouwer mean-motion conversions (0 and a message natively), the
sunlight test (-1 and a message), the temporary satellite of an element-set
array (status 2), and the Earth-fixed rotations with polar motion, whose six
zeros now carry their reason in the last-error text. Ordinary values keep
their answers."""
import ctypes
import math
import pathlib

import pytest

import _wendrel
import native_api as native
from nativelib import darr, last_error

A = _wendrel.AstroInterface()
S = _wendrel.SGP4Interface()
MAIN = _wendrel.MainInterface()
ASSETS = pathlib.Path(__file__).resolve().parents[1] / "assets"
INF, NAN = math.inf, math.nan
T = 25000.375  # ds50, inside the time-constants table


@pytest.fixture(scope="module", autouse=True)
def time_table():
    t = _wendrel.TimeInterface()
    if not t.constants_loaded:
        t.load_constants(str(ASSETS / "time_constants.dat"))
    yield


# ---- Kozai and Brouwer mean motion -----------------------------------------------

CONVERSIONS = [("kozai_to_brouwer", "KozaiToBrouwer"), ("brouwer_to_kozai", "BrouwerToKozai")]
NO_ORBIT = [  # (eccentricity, inclination, mean motion), the words of the reason
    ((INF, 51.6, 15.5), "eccentricity inf is not in [0, 1)"),
    ((-INF, 51.6, 15.5), "eccentricity -inf is not in [0, 1)"),
    ((1e308, 51.6, 15.5), "eccentricity 1e+308 is not in [0, 1)"),
    ((-0.5, 51.6, 15.5), "eccentricity -0.5 is not in [0, 1)"),
    ((1.0, 51.6, 15.5), "eccentricity 1 is not in [0, 1)"),
    ((NAN, 51.6, 15.5), "eccentricity nan is not in [0, 1)"),
    ((0.01, NAN, 15.5), "inclination nan is not a finite number"),
    ((0.01, INF, 15.5), "inclination inf is not a finite number"),
    ((0.01, 51.6, 0.0), "mean motion 0 is not a positive finite number"),
    ((0.01, 51.6, -15.5), "mean motion -15.5 is not a positive finite number"),
    ((0.01, 51.6, INF), "mean motion inf is not a positive finite number"),
    ((0.01, 51.6, NAN), "mean motion nan is not a positive finite number"),
    ((0.01, 51.6, 1e308), "the J2 correction of these elements is not small"),
    ((0.9999999, 0.0, 15.5), "the J2 correction of these elements is not small"),
]


@pytest.mark.parametrize("method, export", CONVERSIONS)
@pytest.mark.parametrize("args, reason", NO_ORBIT)
def test_mean_motion_conversion_refuses_what_is_no_orbit(method, export, args, reason):
    with pytest.raises(RuntimeError, match=r"^" + export + ": ") as e:
        getattr(A, method)(*args)
    assert reason in str(e.value)
    assert getattr(native.exports, export)(*args) == 0.0
    assert last_error().startswith(export + ": ") and reason in last_error()


@pytest.mark.parametrize("method, export", CONVERSIONS)
@pytest.mark.parametrize("args", [(0.0, 0.0, 15.5), (0.01, 51.6, 15.5), (0.7, 63.4, 2.006), (0.0003, 0.1, 1.0027),
                                  (0.0, 98.0, 16.4)])
def test_mean_motion_conversion_of_orbits_is_unchanged(method, export, args):
    got = getattr(A, method)(*args)
    assert got == getattr(native.exports, export)(*args)
    assert got == pytest.approx(args[2], rel=5e-3) and got != args[2]


# ---- sunlight -------------------------------------------------------------------

NO_ANSWER = [  # (time, position km), the words of the reason
    ((NAN, [7000.0, 0.0, 0.0]), "the time nan is not a finite number"),
    ((INF, [7000.0, 0.0, 0.0]), "the time inf is not a finite number"),
    ((T, [NAN, 0.0, 0.0]), "the position is not a finite vector"),
    ((T, [0.0, 0.0, NAN]), "the position is not a finite vector"),
    ((T, [-INF, 0.0, 0.0]), "the position is not a finite vector"),
    ((T, [0.0, 0.0, 0.0]), "the position lies inside the Earth, 0 km from its centre"),
    ((T, [1.0, 0.0, 0.0]), "the position lies inside the Earth, 1 km from its centre"),
    ((T, [0.0, 0.0, 6300.0]), "the position lies inside the Earth, 6300 km from its centre"),
]


@pytest.mark.parametrize("args, reason", NO_ANSWER)
def test_sunlight_of_no_place_is_refused(args, reason):
    t, pos = args
    with pytest.raises(RuntimeError, match=r"^IsPointSunlit: ") as e:
        A.point_is_sunlit(t, pos)
    assert reason in str(e.value)
    assert native.exports.IsPointSunlit(t, darr(pos)) == -1


def test_sunlight_of_places_outside_the_earth_is_unchanged():
    # Points around the Earth, at the polar surface itself and beyond, are
    # lit on one side and not on the other, as the library says.
    lit = {A.point_is_sunlit(T, [r * math.cos(k), r * math.sin(k), z])
           for r, z in ((7000.0, 0.0), (0.0, 6356.76), (42164.0, 0.0))
           for k in (0.0, 1.5, 3.0, 4.5)}
    assert lit == {True, False}
    for pos in ([7000.0, 0.0, 0.0], [0.0, 0.0, 6357.0], [-42164.0, 0.0, 0.0]):
        assert A.point_is_sunlit(T, pos) == (native.exports.IsPointSunlit(T, darr(pos)) == 1)


# ---- the temporary satellite of an element-set array ---------------------------

def iss_array():
    xa = [0.0] * 64
    for k, v in {0: 25544, 1: 26000.25, 4: 1e-4, 20: 51.6, 21: 30.0, 22: 0.0008, 23: 40.0, 24: 50.0,
                 25: 15.5, 26: 1}.items():
        xa[k] = v
    return xa


@pytest.mark.parametrize("slot, value, reason", [
    (0, NAN, "xa_tle[0] is not a finite number."), (0, INF, "xa_tle[0] is not a finite number."),
    (0, -INF, "xa_tle[0] is not a finite number."), (0, -1.0, "the satellite number -1.0, is out of range."),
    (0, 4e9, "the satellite number 4000000000.0, is out of range."), (1, NAN, "xa_tle[1] is not a finite number."),
    (22, INF, "xa_tle[22] is not a finite number."), (32, NAN, "xa_tle[32] is not a finite number."),
    # an epoch beyond the store's 1e7 days once gave an ephemeris of 15 rows
    (1, 2e7, "the epoch 20000000.00000000, is out of range."),
    (1, -1.5e7, "the epoch -15000000.00000000, is out of range.")])
def test_temporary_satellite_refuses_an_array_the_store_refuses(slot, value, reason):
    # One check, the store's: the same reason in the same words.
    xa = iss_array()
    xa[slot] = value
    start = value if slot == 1 and math.isfinite(value) else 26000.25
    with pytest.raises(RuntimeError, match=r"^Sgp4GenEphems_OS: ") as e:
        S.array_to_ephemeris(xa, start, start + 0.01, 1.0, 1)
    assert str(e.value).endswith(reason)
    rows, n = darr(7 * 4), ctypes.c_int(-1)
    assert native.pelorin.Sgp4GenEphems_OS(darr(xa), start, start + 0.01, 5.0, 1, 4, rows, ctypes.byref(n)) == 2
    assert n.value == 0 and list(rows) == [0.0] * 28
    propagator_reason = last_error().removeprefix("Sgp4GenEphems_OS: ")
    assert native.tessaly.TleAddSatFrArray(darr(xa), (ctypes.c_char * 513)()) <= 0
    assert last_error() == "TleAddSatFrArray: " + propagator_reason


def test_temporary_satellite_of_a_sound_array_gives_its_rows():
    rows = S.array_to_ephemeris(iss_array(), 26000.25, 26000.26, 5.0, 1)
    assert len(rows) == 7 * 3 and all(math.isfinite(v) for v in rows)


# ---- rotations with polar motion -----------------------------------------------------

PV = [-4400.594, 1932.870, 4760.712, -4.509, -6.072, 1.969]


@pytest.mark.parametrize("method, export", [("efg_to_ecr", "EFGToECRTime"), ("ecr_to_efg", "ECRToEFGTime"),
                                            ("teme_to_ecr", "EFGToECRTime"), ("ecr_to_teme", "ECRToEFGTime")])
@pytest.mark.parametrize("t, reason", [(NAN, "the time is not a number"),
                                       (1.0e9, "gives no polar motion at ds50 UTC 1000000000")])
def test_rotation_without_polar_motion_says_why(method, export, t, reason):
    # zeros (a NaN time also gives NaN from the Greenwich angle of a chain)
    assert all(v == 0.0 or math.isnan(v) for v in getattr(A, method)(t, PV))
    assert MAIN.last_error_message.startswith(export + ": ") and reason in MAIN.last_error_message
    assert any(getattr(A, method)(T, PV))  # a time the table covers answers
