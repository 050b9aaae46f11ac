"""Unit conversions and time arguments of the shared records, called through
their C++ symbols (on x86-64 a result of more than 16 bytes comes back
through a hidden first pointer argument, which ctypes can pass)."""
import ctypes
import math
import platform

import pytest

from nativelib import darr, declare

D = ctypes.c_double
VP = ctypes.c_void_p

pytestmark = pytest.mark.skipif(platform.machine() not in ("x86_64", "AMD64"),
                                reason="the hidden result pointer is a first argument only on x86-64")

WGS72_R, EGM96_R = 6378.135, 6378.1363

# C++ internals, which no C header declares: their prototypes are local.
SYMBOLS = {
    "tocanonicalkep": ("_ZN7corvane14tocanonicalkepERA6_Kd", "_ZN7corvane14tocanonicalkepERA6_Kdd", 6),
    "tometrickep": ("_ZN7corvane11tometrickepERKNS_13KeplerianeltsE", "_ZN7corvane11tometrickepERKNS_13KeplerianeltsEd", 6),
    "tocanonicaleqnx": ("_ZN7corvane15tocanonicaleqnxERA6_Kd", None, 6),
    "tometriceqnx": ("_ZN7corvane12tometriceqnxERKNS_15EquinoctialeltsE", None, 6),
    "tocanonicalclass": ("_ZN7corvane16tocanonicalclassERA6_Kd", None, 6),
    "tometricclass": ("_ZN7corvane13tometricclassERKNS_13ClassicaleltsE", None, 6),
    "tocanonicalllh": ("_ZN7corvane14tocanonicalllhERA3_Kd", "_ZN7corvane14tocanonicalllhERA3_Kdd", 3),
    "tometricllh": ("_ZN7corvane11tometricllhERKNS_12LatlonheightE", "_ZN7corvane11tometricllhERKNS_12LatlonheightEd", 3),
    "tocanonicalpos": ("_ZN7corvane14tocanonicalposERA3_Kd", "_ZN7corvane14tocanonicalposERA3_Kdd", 3),
    "tometricpos": ("_ZN7corvane11tometricposERKSt5arrayIdLm3EE", "_ZN7corvane11tometricposERKSt5arrayIdLm3EEd", 3),
    "tocanonicalvel": ("_ZN7corvane14tocanonicalvelERA3_Kd", "_ZN7corvane14tocanonicalvelERA3_Kdd", 3),
    "tometricvel": ("_ZN7corvane11tometricvelERKSt5arrayIdLm3EE", "_ZN7corvane11tometricvelERKSt5arrayIdLm3EEd", 3),
}
SCALARS = {
    "kmtoer": ("_ZN7corvane6kmtoerEd", "_ZN7corvane6kmtoerEdd"),
    "ertokm": ("_ZN7corvane6ertokmEd", "_ZN7corvane6ertokmEdd"),
    "kmsectoerkem": ("_ZN7corvane12kmsectoerkemEd", "_ZN7corvane12kmsectoerkemEdd"),
    "toradperkemin": ("_ZN7corvane13toradperkeminEd", "_ZN7corvane13toradperkeminEdd"),
    "todegpersec": ("_ZN7corvane11todegpersecEd", "_ZN7corvane11todegpersecEdd"),
    "degtorad": ("_ZN7corvane8degtoradEd", None),
    "centryj2000": ("_ZN7corvane11centryj2000Ed", None),
    "centryb1950": ("_ZN7corvane11centryb1950Ed", None),
}


class Conv:
    def __init__(self, lib, ulmeth):
        self.lib, self.ulmeth = lib, ulmeth

    def __getattr__(self, name):
        if name in SYMBOLS:
            plain, explicit, n = SYMBOLS[name]

            def call(values, const=None):
                out = darr(n)
                if const is None:
                    declare(self.lib, plain, VP, VP, VP)(out, darr(values))
                else:
                    declare(self.lib, explicit, VP, VP, VP, D)(out, darr(values), const)
                return list(out)
            return call
        plain, explicit = SCALARS[name]

        def scalar(x, const=None):
            if const is None:
                return declare(self.lib, plain, D, D)(x)
            return declare(self.lib, explicit, D, D, D)(x, const)
        return scalar


@pytest.fixture
def conv(corvane, ulmeth):
    c = Conv(corvane, ulmeth)
    c.ulmeth.EnvSetGeoIdx(72)
    yield c
    c.ulmeth.EnvSetGeoIdx(72)


def test_literal_factors(conv):
    q = conv.tocanonicaleqnx([0.1, 0.2, 0.3, 0.4, 90.0, 15.0])
    assert q == [0.1, 0.2, 0.3, 0.4, 90.0 * (math.pi / 180), 15.0 * 0.004363323129985824]
    m = conv.tometriceqnx([0.1, 0.2, 0.3, 0.4, 1.0, 0.06])
    assert m[4:] == [57.29577951308232, 0.06 * 229.1831180523293]
    c = conv.tocanonicalclass([15.0, 0.1, 180.0, 90.0, 0.0, 45.0])
    assert c[0] == 15.0 * 0.004363323129985824 and c[2] == 180.0 * (math.pi / 180)
    assert conv.degtorad(1.0) == 0.017453292519943295
    assert conv.toradperkemin(1.0, 0.5) == 1.0471975511965976 / 0.5
    assert conv.todegpersec(1.0, 0.5) == 1.0 / (1.0471975511965976 / 0.5)


@pytest.mark.parametrize("fn,index", [("tometrickep", 2), ("tometricclass", 3)])
def test_reduced_angles(conv, fn, index):
    vals = [1.0, 0.1, 0.0, 0.0, 0.0, 0.0]
    vals[index] = -math.pi / 2
    out = getattr(conv, fn)(vals)
    assert out[index] == pytest.approx(270.0, abs=1e-12)
    for angle in (-1e-17, 2 * math.pi, math.nextafter(2 * math.pi, 0), 1e6):
        vals[index] = angle
        deg = getattr(conv, fn)(vals)[index]
        assert 0.0 <= deg < 360.0


def test_unreduced_angles(conv):
    assert conv.tometriceqnx([0, 0, 0, 0, -math.pi / 2, 0])[4] == pytest.approx(-90.0, abs=1e-13)
    llh = conv.tometricllh([-math.pi / 4, -math.pi / 2, 1.0], WGS72_R)
    assert llh == pytest.approx([-45.0, -90.0, WGS72_R], abs=1e-13)


def test_explicit_radius_ignores_current_model_implicit_follows_it(conv):
    kep = [7000.0, 0.01, 98.0, 10.0, 20.0, 30.0]
    a72 = conv.tocanonicalkep(kep)[0]
    v72 = conv.tocanonicalvel([7.5, 0, 0])[0]
    r72 = conv.toradperkemin(0.1)
    assert a72 == 7000.0 / WGS72_R
    conv.ulmeth.EnvSetGeoIdx(96)
    assert conv.tocanonicalkep(kep)[0] == 7000.0 / EGM96_R != a72
    assert conv.tocanonicalkep(kep, WGS72_R)[0] == a72
    assert conv.tocanonicalvel([7.5, 0, 0])[0] != v72
    assert conv.toradperkemin(0.1) != r72
    assert conv.kmtoer(EGM96_R) == 1.0 and conv.kmtoer(WGS72_R, WGS72_R) == 1.0
    assert conv.ertokm(1.0) == EGM96_R and conv.ertokm(1.0, 2.0) == 2.0
    assert conv.tometricpos([1.0, 2.0, 3.0]) == [EGM96_R, 2 * EGM96_R, 3 * EGM96_R]
    assert conv.tometricpos([1.0, 2.0, 3.0], 10.0) == [10.0, 20.0, 30.0]
    assert conv.tocanonicalllh([0.0, 0.0, EGM96_R])[2] == 1.0
    assert conv.tocanonicalllh([0.0, 0.0, 1.0], 1.0)[2] == 1.0


def test_velocity_factor_makes_mu_one(conv):
    for model, r, mu in ((72, WGS72_R, 398600.8), (96, EGM96_R, 398600.4415)):
        conv.ulmeth.EnvSetGeoIdx(model)
        vc = math.sqrt(mu / r)
        assert conv.kmsectoerkem(vc) == pytest.approx(1.0, rel=1e-15)
        assert conv.tometricvel(conv.tocanonicalvel([vc, -vc, 0.5]))[:2] == pytest.approx([vc, -vc], rel=1e-15)
        assert conv.tometricvel([1.0, 0, 0], 2.0)[0] == 0.5


@pytest.mark.parametrize("model", [72, 96])
def test_round_trips(conv, model):
    conv.ulmeth.EnvSetGeoIdx(model)
    kep = [26560.0, 0.7, 63.4, 10.0, 200.0, 359.5]
    assert conv.tometrickep(conv.tocanonicalkep(kep)) == pytest.approx(kep, rel=1e-14)
    cls = [15.5, 0.001, 98.0, 1.0, 2.0, 3.0]
    assert conv.tometricclass(conv.tocanonicalclass(cls)) == pytest.approx(cls, rel=1e-14)
    llh = [-33.0, 250.0, 0.5]
    assert conv.tometricllh(conv.tocanonicalllh(llh)) == pytest.approx(llh, rel=1e-14)
    pos = [7000.0, -1234.5, 42.0]
    assert conv.tometricpos(conv.tocanonicalpos(pos)) == pytest.approx(pos, rel=1e-15)
    assert conv.todegpersec(conv.toradperkemin(0.25)) == pytest.approx(0.25, rel=1e-15)


def test_century_arguments(conv):
    assert conv.centryj2000(18263.5) == 0.0
    assert conv.centryj2000(18263.5 + 36525.0) == 1.0
    assert conv.centryb1950(0.923) == 0.0
    assert conv.centryb1950(0.923 - 36524.22) == -1.0
    # ERFA: Julian centuries of TT 2451545.0 + 3652.5 days
    erfa = pytest.importorskip("erfa")
    jd = 2433281.5 + 22000.25
    assert conv.centryj2000(22000.25) == pytest.approx((jd - erfa.DJ00) / erfa.DJC, rel=1e-15)
