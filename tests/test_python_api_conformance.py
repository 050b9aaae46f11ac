"""The public surface of every class of the module, table-driven: the methods
with their text signatures, the static methods, the properties with their
kind, the class constants, and nothing public beyond them.

The constants' values and order, the constructor signatures and the methods
and properties of MainInterface, EnvironmentInterface and TimeInterface are
pinned in test_module_entry; they are reused here for the completeness
check, not asserted again."""
import inspect

import pytest

import _wendrel
import test_module_entry as entry

# Instance methods: name -> parameters after self, as in the text signature.
METHODS = {
    "MainInterface": {m: s for c, m, s in entry.METHODS if c == "MainInterface"},
    "EnvironmentInterface": {m: s for c, m, s in entry.METHODS if c == "EnvironmentInterface"},
    "TimeInterface": {m: s for c, m, s in entry.METHODS if c == "TimeInterface"},
    "AstroInterface": {
        "keplerian_to_equinoctial": "(kep)",
        "equinoctial_to_keplerian": "(eqnx)",
        "keplerian_to_cartesian": "(kep)",
        "cartesian_to_keplerian": "(posvel)",
        "mean_motion_to_sma": "(mean_motion)",
        "sma_to_mean_motion": "(semi_major_axis)",
        "kozai_to_brouwer": "(eccentricity, inclination, mean_motion)",
        "brouwer_to_kozai": "(eccentricity, inclination, mean_motion)",
        "osculating_to_mean": "(osc)",
        "position_velocity_to_equinoctial": "(posvel)",
        "position_velocity_mu_to_equinoctial": "(posvel, mu)",
        "set_jpl_ephemeris_file_path": "(file_path)",
        "j2000_to_teme": "(ds50_utc, j2000_posvel)",
        "j2000_to_efg": "(ds50_utc, j2000_posvel)",
        "j2000_to_ecr": "(ds50_utc, j2000_posvel)",
        "teme_to_j2000": "(ds50_utc, teme_posvel)",
        "teme_to_efg": "(ds50_utc, teme_posvel)",
        "teme_to_ecr": "(ds50_utc, teme_posvel)",
        "efg_to_teme": "(ds50_utc, efg_posvel)",
        "efg_to_ecr": "(ds50_utc, efg_posvel)",
        "efg_to_j2000": "(ds50_utc, efg_posvel)",
        "ecr_to_efg": "(ds50_utc, ecr_posvel)",
        "ecr_to_teme": "(ds50_utc, ecr_posvel)",
        "ecr_to_j2000": "(ds50_utc, ecr_posvel)",
        "lla_to_teme": "(ds50_utc, pos_lla)",
        "lla_to_efg": "(pos_lla)",
        "efg_to_lla": "(efg_pos)",
        "gst_teme_to_lla": "(gst, teme_pos)",
        "time_teme_to_lla": "(ds50_utc, teme_pos)",
        "topo_meme_to_teme": "(yr_of_equinox, ds50_utc, ra, dec)",
        "topo_teme_to_meme": "(yr_of_equinox, ds50_utc, ra, dec)",
        "covariance_equinoctial_to_uvw": "(teme_posvel, cov_eqnx)",
        "covariance_uvw_to_teme": "(teme_posvel, cov_uvw)",
        "gst_ra_dec_to_az_el": "(gst, lla, ra, dec)",
        "time_ra_dec_to_az_el": "(ds50_utc, lla, ra, dec)",
        "horizon_to_teme": "(lst, lat, sensor_teme, xa_rae)",
        "teme_to_topo": "(lst, lat, sen_teme_pos, sat_teme_posvel)",
        "get_jpl_sun_and_moon_position": "(ds50utc)",
        "point_is_sunlit": "(ds50_tt, teme_pos)",
        "get_earth_obstruction_angles": "(sat_teme_pos, sensor_teme_pos)",
    },
    "SensorInterface": {
        "load_card": "(card)",
        "load_file": "(file_path)",
        "remove": "(sen_key)",
        "clear": "()",
        "get_count": "()",
        "get_keys": "(order)",
        "get_arrays": "(sen_key)",
        "get_lla": "(sen_key)",
        "get_astronomical_ll": "(sen_key)",
        "parse_key": "(sen_key)",
        "parse_all": "()",
        "prune_missing_locations": "()",
    },
    "ParsedSensor": {},
    "TLEInterface": {
        "fix_blank_exponent_sign": "(line_1)",
        "add_check_sums": "(line_1, line_2)",
        "get_check_sums": "(line_1, line_2)",
        "lines_to_arrays": "(line_1, line_2)",
        "arrays_to_lines": "(xa_tle, xs_tle)",
        "load_lines": "(line_1, line_2)",
        "load_arrays": "(xa_tle, xs_tle)",
        "load_file": "(file_path)",
        "clear": "()",
        "remove": "(sat_key)",
        "get_count": "()",
        "get_keys": "(order)",
        "get_lines": "(sat_key)",
        "get_arrays": "(sat_key)",
        "parse_lines": "(line_1, line_2)",
    },
    "ParsedTLE": {"get_lines": "(remove_nulls=False)"},
    "SGP4Interface": {
        "load": "(sat_key)",
        "remove": "(sat_key)",
        "clear": "()",
        "get_count": "()",
        "get_position": "(sat_key, ds50_utc)",
        "get_lla": "(sat_key, ds50_utc)",
        "get_position_velocity": "(sat_key, ds50_utc)",
        "get_position_velocity_lla": "(sat_key, ds50_utc)",
        "get_full_state": "(sat_key, ds50_utc)",
        "get_equinoctial": "(sat_key, ds50_utc)",
        "get_ephemeris": "(sat_key, start, stop, step, frame)",
        "array_to_ephemeris": "(xa_tle, start, stop, step, frame)",
        "get_positions_velocities": "(sat_keys, ds50_utc)",
        "reepoch_tle": "(sat_key, re_epoch_ds50_utc)",
        "fit_sgp4_array": "(epoch, posvel, b_star)",
        "fit_xp_array": "(epoch, posvel, ballistic_coefficient, srp_coefficient)",
    },
    "ObsInterface": {
        "parse_line": "(line)",
        "parse_key": "(obs_key)",
        "parse_all": "()",
        "load_file": "(file_path)",
        "clear": "()",
        "remove": "(obs_key)",
        "get_count": "()",
        "get_keys": "(order)",
    },
    "ParsedB3": {"get_line": "()"},
}

STATIC_METHODS = {"ParsedSensor": {"from_number": "(number)"}}

# Properties in declaration order: (name, settable).
PROPERTIES = {
    "MainInterface": [(p, s) for c, p, s in entry.PROPERTIES if c == "MainInterface"],
    "EnvironmentInterface": [(p, s) for c, p, s in entry.PROPERTIES
                             if c == "EnvironmentInterface"],
    "TimeInterface": [(p, s) for c, p, s in entry.PROPERTIES if c == "TimeInterface"],
    "AstroInterface": [("info", False)],
    "SensorInterface": [("info", False)],
    "ParsedSensor": [(p, False) for p in [
        "key", "number", "minimum_range", "maximum_range", "range_rate_limit",
        "apply_range_limits", "mobile", "latitude", "longitude", "altitude",
        "astronomical_latitude", "astronomical_longitude", "azimuth_noise",
        "elevation_noise", "range_noise", "range_rate_noise", "azimuth_rate_noise",
        "elevation_rate_noise", "description"]],
    "TLEInterface": [("info", False)],
    "ParsedTLE": [(p, True) for p in [
        "epoch", "norad_id", "inclination", "raan", "eccentricity", "argument_of_perigee",
        "mean_anomaly", "mean_motion", "ephemeris_type", "element_set_number",
        "revolution_number", "designator", "classification", "mean_motion_1st_derivative",
        "mean_motion_2nd_derivative", "b_star", "ballistic_coefficient", "srp_coefficient"]],
    "SGP4Interface": [("info", False)],
    "ObsInterface": [("info", False)],
    "ParsedB3": [(p, True) for p in [
        "classification", "norad_id", "sensor_number", "epoch", "elevation", "declination",
        "azimuth", "right_ascension", "range", "range_rate", "year_of_equinox",
        "elevation_rate", "azimuth_rate", "range_acceleration", "observation_type",
        "track_position", "association_status", "site_tag", "spadoc_tag", "position"]],
}

TEXT_CONSTANTS = {"MainInterface": ["DLL_VERSION"]}


def instance(name):
    """An object of the class; a ParsedSensor cannot be made without a store,
    so its class stands in (only static methods are looked at on it)."""
    cls = getattr(_wendrel, name)
    return cls if name == "ParsedSensor" else cls()


def public_names(cls):
    return {n for n in dir(cls) if not n.startswith("_")}


def test_the_tables_cover_the_eleven_classes():
    assert _wendrel.__all__ == entry.ALL
    for table in (METHODS, PROPERTIES, entry.CONSTANTS):
        assert set(table) == set(entry.ALL)


@pytest.mark.parametrize("name", entry.ALL)
def test_nothing_public_beyond_the_tables(name):
    cls = getattr(_wendrel, name)
    expected = (set(METHODS[name]) | set(STATIC_METHODS.get(name, {}))
                | {p for p, _ in PROPERTIES[name]} | {c for c, _ in entry.CONSTANTS[name]}
                | set(TEXT_CONSTANTS.get(name, [])))
    assert public_names(cls) == expected
    # Everything public is the class's own, nothing comes from a base but object.
    assert cls.__mro__ == (cls, object)


@pytest.mark.parametrize("name", entry.ALL)
def test_documentation_is_the_text_signature_and_one_line(name):
    """The documentation of each class and method is its text signature and a
    one-line description (which test_stub holds equal to the stub's)."""
    cls = getattr(_wendrel, name)
    assert cls.__doc__ and "\n" not in cls.__doc__
    for method in list(METHODS[name]) + list(STATIC_METHODS.get(name, {})):
        doc = getattr(cls, method).__doc__
        assert doc and "\n" not in doc, method


METHOD_CASES = [(c, m, s) for c in entry.ALL for m, s in METHODS[c].items()]


@pytest.mark.parametrize("cls_name,method,signature", METHOD_CASES)
def test_instance_method_signature(cls_name, method, signature):
    cls = getattr(_wendrel, cls_name)
    raw = inspect.getattr_static(cls, method)
    assert type(raw).__name__ == "method_descriptor", "an instance method"
    for parameter in inspect.signature(getattr(instance(cls_name), method)).parameters.values():
        assert parameter.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
    if (cls_name, method, signature) in entry.METHODS:
        return  # signature pinned in test_module_entry
    inner = signature[1:]
    assert raw.__text_signature__ == "($self" + (", " + inner if inner != ")" else ")")
    bound = getattr(instance(cls_name), method)
    assert str(inspect.signature(bound)) == signature


@pytest.mark.parametrize("cls_name,method,signature",
                         [(c, m, s) for c, t in STATIC_METHODS.items() for m, s in t.items()])
def test_static_method_signature(cls_name, method, signature):
    cls = getattr(_wendrel, cls_name)
    assert isinstance(inspect.getattr_static(cls, method), staticmethod)
    assert getattr(cls, method).__text_signature__ == signature
    assert str(inspect.signature(getattr(cls, method))) == signature


# The only parameters with a default; every other one is required.
DEFAULTS = {("MainInterface", None, "file_name"): None,
            ("EnvironmentInterface", None, "file_name"): None,
            ("TimeInterface", None, "file_name"): None,
            ("ParsedTLE", "get_lines", "remove_nulls"): False}


def test_defaults_are_only_those_of_the_signatures():
    found = {}
    for name in entry.ALL:
        cls = getattr(_wendrel, name)
        callables = [(None, cls)] if cls.__text_signature__ is not None else []
        callables += [(m, getattr(cls, m)) for m in
                      list(METHODS[name]) + list(STATIC_METHODS.get(name, {}))]
        for method, target in callables:
            for p in inspect.signature(target).parameters.values():
                if p.default is not inspect.Parameter.empty:
                    found[(name, method, p.name)] = p.default
    assert found == DEFAULTS
    assert all(type(v) is type(DEFAULTS[k]) for k, v in found.items())


@pytest.mark.parametrize("cls_name", entry.ALL)
def test_properties_in_declaration_order_and_kind(cls_name):
    cls = getattr(_wendrel, cls_name)
    declared = [n for n, v in vars(cls).items()
                if inspect.isgetsetdescriptor(v) and not n.startswith("__")]
    assert declared == [p for p, _ in PROPERTIES[cls_name]]
    if cls_name not in ("ParsedTLE", "ParsedB3"):
        return  # the kinds of the others are pinned in test_module_entry and test_python_sensor
    obj = instance(cls_name)
    for prop, settable in PROPERTIES[cls_name]:
        if settable:
            setattr(obj, prop, getattr(obj, prop))  # its own value is accepted back
            with pytest.raises(AttributeError, match="^can't delete attribute$"):
                delattr(obj, prop)
        else:
            with pytest.raises(AttributeError):
                setattr(obj, prop, getattr(obj, prop))
            with pytest.raises(AttributeError):
                delattr(obj, prop)


def test_constants_belong_to_the_class_not_the_module():
    for name in entry.ALL:
        for constant, _ in entry.CONSTANTS[name]:
            assert constant in vars(getattr(_wendrel, name))
            assert not hasattr(_wendrel, constant)
    assert not hasattr(_wendrel, "DLL_VERSION")


# Every argument that names a file for the library to open: a zero byte
# inside it would make the library open another file, so it is refused
# before any native call.
FILE_ARGUMENTS = [
    ("MainInterface", "load_from_file"),
    ("EnvironmentInterface", "load_from_file"),
    ("TimeInterface", "load_constants"),
    ("TimeInterface", "load_time_constants"),
    ("AstroInterface", "set_jpl_ephemeris_file_path"),
    ("SensorInterface", "load_file"),
    ("TLEInterface", "load_file"),
    ("ObsInterface", "load_file"),
]


@pytest.mark.parametrize("cls_name,method", FILE_ARGUMENTS)
def test_a_file_name_holding_a_zero_byte_is_refused(cls_name, method, tmp_path):
    target = getattr(instance(cls_name), method)
    real = tmp_path / "present.txt"
    real.write_text("")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        target(str(real) + "\0.other")


def test_the_file_arguments_are_all_listed():
    """Every parameter of the surface that names a file is in FILE_ARGUMENTS
    (constructors load through the listed methods)."""
    named = {(c, m) for c in entry.ALL for m, s in METHODS[c].items()
             if "file" in s or "path" in s}
    assert named == set(FILE_ARGUMENTS)


# ---- result shapes -------------------------------------------------------------------
#
# A fixed-length native array comes back as a new list of floats, several
# results together as a tuple, a matrix as six lists of six.

def shape(value):
    if isinstance(value, list):
        inner = {shape(v) for v in value}
        return ("list", len(value), inner.pop() if len(inner) == 1 else tuple(sorted(inner)))
    if isinstance(value, tuple):
        return ("tuple",) + tuple(shape(v) for v in value)
    return type(value).__name__


T = 25000.375
PV = [7000.0, 100.0, 50.0, 0.1, 7.5, 1.0]
KEP = [7000.0, 0.01, 50.0, 10.0, 20.0, 30.0]
LLA = [10.0, 20.0, 0.1]
IDENTITY = [[float(i == j) for j in range(6)] for i in range(6)]
L1 = "1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985"
L2 = "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"
LIST3, LIST6 = ("list", 3, "float"), ("list", 6, "float")

SHAPES = [
    ("AstroInterface", "keplerian_to_equinoctial", (KEP,), LIST6),
    ("AstroInterface", "equinoctial_to_keplerian", ([0.01, 0.0, 0.1, 0.1, 30.0, 15.0],), LIST6),
    ("AstroInterface", "keplerian_to_cartesian", (KEP,), LIST6),
    ("AstroInterface", "cartesian_to_keplerian", (tuple(PV),), LIST6),
    ("AstroInterface", "osculating_to_mean", (KEP,), LIST6),
    ("AstroInterface", "position_velocity_to_equinoctial", (PV,), LIST6),
    ("AstroInterface", "position_velocity_mu_to_equinoctial", (PV, 398600.4418), LIST6),
    ("AstroInterface", "mean_motion_to_sma", (15.0,), "float"),
    ("AstroInterface", "sma_to_mean_motion", (7000.0,), "float"),
    ("AstroInterface", "kozai_to_brouwer", (0.01, 50.0, 15.0), "float"),
    ("AstroInterface", "brouwer_to_kozai", (0.01, 50.0, 15.0), "float"),
    *[("AstroInterface", m, (T, PV), LIST6) for m in [
        "j2000_to_teme", "j2000_to_efg", "j2000_to_ecr", "teme_to_j2000", "teme_to_efg",
        "teme_to_ecr", "efg_to_teme", "efg_to_ecr", "efg_to_j2000", "ecr_to_efg",
        "ecr_to_teme", "ecr_to_j2000"]],
    ("AstroInterface", "lla_to_teme", (T, LLA), LIST3),
    ("AstroInterface", "lla_to_efg", (tuple(LLA),), LIST3),
    ("AstroInterface", "efg_to_lla", (PV[:3],), LIST3),
    ("AstroInterface", "gst_teme_to_lla", (1.0, PV[:3]), LIST3),
    ("AstroInterface", "time_teme_to_lla", (T, PV[:3]), LIST3),
    ("AstroInterface", "topo_meme_to_teme", (2, T, 10.0, 20.0), ("tuple", "float", "float")),
    ("AstroInterface", "topo_teme_to_meme", (2, T, 10.0, 20.0), ("tuple", "float", "float")),
    ("AstroInterface", "covariance_equinoctial_to_uvw", (PV, IDENTITY), ("list", 6, LIST6)),
    ("AstroInterface", "covariance_uvw_to_teme", (PV, tuple(map(tuple, IDENTITY))),
     ("list", 6, LIST6)),
    ("AstroInterface", "gst_ra_dec_to_az_el", (1.0, LLA, 10.0, 20.0), ("list", 2, "float")),
    ("AstroInterface", "time_ra_dec_to_az_el", (T, LLA, 10.0, 20.0), ("list", 2, "float")),
    ("AstroInterface", "horizon_to_teme", (1.0, 30.0, [6000.0, 0, 0], [1000.0, 10, 20, 0, 0, 0]),
     LIST6),
    ("AstroInterface", "teme_to_topo", (1.0, 30.0, [6000.0, 0, 0], PV), ("list", 10, "float")),
    ("AstroInterface", "point_is_sunlit", (T, PV[:3]), "bool"),
    ("AstroInterface", "get_earth_obstruction_angles", (PV[:3], [6400.0, 0, 0]),
     ("tuple", "float", "float", "float")),
    *[("TimeInterface", m, (T,), "float") for m in [
        "utc_to_tt", "utc_to_tai", "tai_to_utc", "utc_to_ut1", "tai_to_ut1",
        "get_fk4_greenwich_angle", "get_fk5_greenwich_angle"]],
    *[("TimeInterface", f"ds50_to_dtg{n}", (T,), "str") for n in (15, 17, 19, 20)],
    ("TimeInterface", "dtg_to_ds50", ("2024/001 0000 00.000",), "float"),
    ("TimeInterface", "year_doy_to_ds50", (2024, 1.5), "float"),
    ("TimeInterface", "ds50_to_year_doy", (T,), ("tuple", "int", "float")),
    ("TimeInterface", "ds50_to_ymd_components", (T,),
     ("tuple", "int", "int", "int", "int", "int", "float")),
    ("TimeInterface", "ymd_components_to_ds50", (2024, 1, 1, 0, 0, 0), "float"),
    ("TimeInterface", "time_constants_loaded", (), "bool"),
    ("TLEInterface", "fix_blank_exponent_sign", (L1,), "str"),
    ("TLEInterface", "add_check_sums", (L1[:68], L2[:68]), ("tuple", "str", "str")),
    ("TLEInterface", "get_check_sums", (L1, L2), ("tuple", "int", "int")),
    ("TLEInterface", "lines_to_arrays", (L1, L2), ("tuple", ("list", 64, "float"), "str")),
    ("TLEInterface", "get_count", (), "int"),
    ("SGP4Interface", "get_count", (), "int"),
    ("SensorInterface", "get_count", (), "int"),
    ("ObsInterface", "get_count", (), "int"),
    ("MainInterface", "reset_key_mode", (), "NoneType"),
]


@pytest.mark.parametrize("cls_name,method,args,expected", SHAPES,
                         ids=[f"{c}.{m}" for c, m, _, _ in SHAPES])
def test_result_shape(cls_name, method, args, expected):
    try:
        assert shape(getattr(instance(cls_name), method)(*args)) == expected
    finally:
        if method == "reset_key_mode":
            _wendrel.MainInterface().key_mode = 1


def test_record_results_are_lists_and_tuples():
    t = _wendrel.TLEInterface()
    xa_tle, xs_tle = t.lines_to_arrays(L1, L2)
    assert shape(t.arrays_to_lines(tuple(xa_tle), xs_tle)) == ("tuple", "str", "str")
    record = t.parse_lines(L1, L2)
    assert type(record) is _wendrel.ParsedTLE
    assert shape(record.get_lines()) == ("tuple", "str", "str")
    b3 = _wendrel.ParsedB3()
    b3.position = (1.0, 2.0, 3.0)
    assert shape(b3.position) == LIST3
