"""Environment constants of libulmeth: the fixed records, the current model
and catalogue, and the exported getters and setters."""
import ctypes
import math

import pytest

from nativelib import last_error
import native_api as native


FIELDS = ["flattening", "geodflat", "j2", "j3", "j4", "j5", "ke", "radius", "j2half", "j4m38",
          "kmps2canon", "earthrate", "mu"]


GeoConst = native.GeoConstRecord


FkConst = native.FkConstRecord


EXPECTED = {
    "wgs72": dict(radius=6378.135, mu=398600.8, j2=0.001082616, j3=-0.00000253881, j4=-0.00000165597,
                  j5=-2.184827e-7, flattening=1 / 298.26),
    "egm96": dict(radius=6378.1363, mu=398600.4415, j2=0.00108262668355315, j3=-2.53265648533e-6,
                  j4=-1.61962159137e-6, j5=-2.27296082869e-7, flattening=1 / 298.257223563),
}


@pytest.fixture(scope="module")
def u(ulmeth):
    return ulmeth


@pytest.fixture
def env(u):
    """Restores the default model and catalogue around a test."""
    u.EnvSetGeoIdx(72)
    u.EnvSetFkIdx(5)
    yield u
    u.EnvSetGeoIdx(72)
    u.EnvSetFkIdx(5)


def record(lib, name):
    return GeoConst.in_dll(lib, name)


def current(lib):
    return ctypes.POINTER(GeoConst).in_dll(lib, "genvgeo").contents


def test_record_is_13_words():
    assert ctypes.sizeof(GeoConst) == 13 * 8


@pytest.mark.parametrize("name", ["wgs72", "egm96"])
def test_fixed_record_values(u, name):
    rec = record(u, name)
    for field, value in EXPECTED[name].items():
        assert getattr(rec, field) == value, field
    assert rec.geodflat == rec.flattening


@pytest.mark.parametrize("name", ["wgs72", "egm96"])
def test_fixed_record_derived_words_consistent(u, name):
    r = record(u, name)
    assert r.ke == pytest.approx(60 * math.sqrt(r.mu / r.radius**3), rel=2e-16)
    assert r.kmps2canon == pytest.approx(60 / (r.radius * r.ke), rel=2e-16)
    assert r.kmps2canon == pytest.approx(math.sqrt(r.radius / r.mu), rel=4e-16)
    assert r.j2half == r.j2 / 2
    assert r.j4m38 == -0.375 * r.j4
    rate = r.earthrate * r.ke / 60        # rad/s
    assert rate == pytest.approx(7.2921151467e-5 if name == "wgs72" else 7.292115e-5, rel=1e-10)


def test_wgs72_ke_reproduces_sgp4():
    """The WGS-72 constants are those python-sgp4 uses for the published results."""
    sgp4 = pytest.importorskip("sgp4.earth_gravity")
    g = sgp4.wgs72
    assert (g.radiusearthkm, g.mu, g.j2, g.j3, g.j4) == (6378.135, 398600.8, 0.001082616, -0.00000253881, -0.00000165597)
    assert g.xke == pytest.approx(0.07436691613317342, rel=1e-15)


def test_defaults_wgs72_and_fk5(env):
    u = env
    assert u.EnvGetGeoIdx() == 72
    assert u.getenvfk() == 5 and u.EnvGetFkIdx() == 5
    assert ctypes.addressof(current(u)) == ctypes.addressof(record(u, "wgs72"))
    fk = ctypes.POINTER(FkConst).in_dll(u, "genvfk").contents
    assert fk.catalogue == 5.0


@pytest.mark.parametrize("name,model", [("wgs72", 72), ("egm96", 96)])
def test_getgeoconst_indices_are_not_word_numbers(env, name, model):
    u = env
    assert u.EnvSetGeoIdx(model) == 0
    assert u.EnvGetGeoIdx() == model
    rec = record(u, name)
    table = {1: rec.flattening, 2: rec.j2, 3: rec.j3, 4: rec.j4, 6: rec.radius, 12: rec.j5, 13: rec.mu}
    for idx, value in table.items():
        assert u.EnvGetGeoConst(idx) == value


@pytest.mark.parametrize("idx", [0, 5, 7, 11, 14, -1])
def test_getgeoconst_unknown_index(u, idx):
    assert u.EnvGetGeoConst(idx) == 0.0
    assert last_error().startswith("EnvGetGeoConst:")


def test_switch_model_moves_current_pointer_only(env):
    u = env
    w_addr = ctypes.addressof(record(u, "wgs72"))
    e_addr = ctypes.addressof(record(u, "egm96"))
    w_before = bytes(record(u, "wgs72"))
    u.EnvSetGeoIdx(96)
    assert ctypes.addressof(current(u)) == e_addr
    assert u.EnvGetGeoConst(6) == 6378.1363
    u.EnvSetGeoIdx(72)
    assert ctypes.addressof(current(u)) == w_addr
    assert bytes(record(u, "wgs72")) == w_before


@pytest.mark.parametrize("bad", [84, 0, 100, -72, 12345])
def test_unsupported_model_refused_and_kept(env, bad):
    u = env
    u.EnvSetGeoIdx(96)
    assert u.EnvSetGeoIdx(bad) == 2
    assert u.EnvGetGeoIdx() == 96 and u.EnvGetGeoConst(6) == 6378.1363
    assert last_error().startswith("EnvSetGeoIdx:") and str(bad) in last_error()


def test_catalogue_switch_and_constants(env):
    u = env
    rate5, dot5 = u.EnvGetFkConst(1), u.EnvGetFkConst(2)
    # Greenwich angle rate: 1.00273790935 revolutions per day
    assert rate5 == pytest.approx(2 * math.pi * 1.0027379093, rel=1e-10)
    assert dot5 > 0
    assert u.EnvSetFkIdx(4) == 0
    assert u.getenvfk() == 4 and u.EnvGetFkIdx() == 4
    assert u.EnvGetFkConst(1) == rate5 and u.EnvGetFkConst(2) == 0.0
    for bad in (3, 6, 0, -5):
        assert u.EnvSetFkIdx(bad) == 2
        assert u.getenvfk() == 4
        assert last_error().startswith("EnvSetFkIdx:")
    assert u.EnvGetFkConst(3) == 0.0 and last_error().startswith("EnvGetFkConst:")
