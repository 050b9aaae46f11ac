"""The module entry, the registered classes, their constants, text
signatures and properties, and the facades' version check."""
import importlib
import inspect
import pathlib
import shutil
import subprocess
import sys

import pytest

from nativelib import buf, text
import native_api as native
from module_support import interposer, run_python  # noqa: F401

import _wendrel  # noqa: E402

ALL = ["MainInterface", "AstroInterface", "EnvironmentInterface", "ObsInterface", "ParsedB3",
       "SensorInterface", "ParsedSensor", "SGP4Interface", "TimeInterface", "TLEInterface",
       "ParsedTLE"]

FACADES = ["MainInterface", "AstroInterface", "EnvironmentInterface", "ObsInterface",
           "SensorInterface", "SGP4Interface", "TimeInterface", "TLEInterface"]

CONSTANTS = {
    "MainInterface": [
        ("ALL_KEYMODE_NODUP", 0), ("ALL_KEYMODE_DMA", 1), ("ELSET_KEYMODE_NODUP", 0),
        ("ELSET_KEYMODE_DMA", 1), ("DUPKEY_ZERO", 0), ("DUPKEY_ACTUAL", 1),
        ("IDX_ORDER_ASC", 0), ("IDX_ORDER_DES", 1), ("IDX_ORDER_READ", 2),
        ("IDX_ORDER_QUICK", 9), ("TIME_IS_MSE", 1), ("TIME_IS_TAI", 2), ("TIME_IS_UTC", 3)],
    "AstroInterface": [("XF_CONV_SGP42SGP", 101)],
    "EnvironmentInterface": [("XF_FKMOD_4", 4), ("XF_FKMOD_5", 5)],
    "ObsInterface": [
        ("EQUINOX_OBSTIME", 0), ("EQUINOX_OBSYEAR", 1), ("EQUINOX_J2K", 2),
        ("EQUINOX_B1950", 3), ("OBSFORM_B3", 0), ("OBSFORM_TTY", 1), ("OBSFORM_CSV", 2),
        ("OBSFORM_RF", 3), ("BADOBSKEY", -1), ("DUPOBSKEY", 0), ("OBS_KEYMODE_NODUP", 0),
        ("OBS_KEYMODE_DMA", 1)],
    "SensorInterface": [
        ("SEN_KEYMODE_NODUP", 0), ("SEN_KEYMODE_DMA", 1), ("BADSENKEY", -1), ("DUPSENKEY", 0),
        ("SENLOC_TYPE_ECR", 1), ("SENLOC_TYPE_EFG", 2), ("SENLOC_TYPE_LLH", 3),
        ("SENLOC_TYPE_ECI", 4)],
    "SGP4Interface": [
        ("SGP4_EPHEM_ECI", 1), ("SGP4_EPHEM_J2K", 2), ("SGP4_TIMETYPE_MSE", 0),
        ("SGP4_TIMETYPE_DS50UTC", 1), ("DYN_SS_BASIC", -1), ("GP_ERR_NONE", 0),
        ("GP_ERR_BADFK", 1), ("GP_ERR_ANEGATIVE", 2), ("GP_ERR_ATOOLARGE", 3),
        ("GP_ERR_EHYPERPOLIC", 4), ("GP_ERR_ENEGATIVE", 5), ("GP_ERR_MATOOLARGE", 6),
        ("GP_ERR_E2TOOLARGE", 7)],
    "TLEInterface": [("TLETYPE_SGP", 0), ("TLETYPE_SGP4", 2), ("TLETYPE_XP", 4),
                     ("TLETYPE_SP", 6)],
    "TimeInterface": [], "ParsedB3": [], "ParsedSensor": [], "ParsedTLE": [],
}

# Constructor text signatures ("none": the class cannot be created).
CONSTRUCTORS = {
    "MainInterface": "(file_name=None)", "EnvironmentInterface": "(file_name=None)",
    "TimeInterface": "(file_name=None)", "AstroInterface": "()", "SensorInterface": "()",
    "TLEInterface": "()", "ParsedTLE": "()", "SGP4Interface": "()", "ObsInterface": "()",
    "ParsedB3": "()",
}

METHODS = [
    ("MainInterface", "load_from_file", "(file_name)"),
    ("MainInterface", "initialize_time_constants", "()"),
    ("MainInterface", "reset_key_mode", "()"),
    ("EnvironmentInterface", "load_from_file", "(file_name)"),
    ("TimeInterface", "utc_to_tt", "(ds50_utc)"),
    ("TimeInterface", "utc_to_tai", "(ds50_utc)"),
    ("TimeInterface", "tai_to_utc", "(ds50_tai)"),
    ("TimeInterface", "utc_to_ut1", "(ds50_utc)"),
    ("TimeInterface", "tai_to_ut1", "(ds50_tai)"),
    ("TimeInterface", "dtg_to_ds50", "(dtg)"),
    ("TimeInterface", "ds50_to_dtg15", "(ds50_utc)"),
    ("TimeInterface", "ds50_to_dtg17", "(ds50_utc)"),
    ("TimeInterface", "ds50_to_dtg19", "(ds50_utc)"),
    ("TimeInterface", "ds50_to_dtg20", "(ds50_utc)"),
    ("TimeInterface", "year_doy_to_ds50", "(year, doy)"),
    ("TimeInterface", "ds50_to_year_doy", "(ds50_utc)"),
    ("TimeInterface", "ds50_to_ymd_components", "(ds50_utc)"),
    ("TimeInterface", "ymd_components_to_ds50", "(year, month, day, hour, minute, second)"),
    ("TimeInterface", "get_fk4_greenwich_angle", "(ds50_ut1)"),
    ("TimeInterface", "get_fk5_greenwich_angle", "(ds50_ut1)"),
    ("TimeInterface", "load_constants", "(path)"),
    ("TimeInterface", "load_time_constants", "(path)"),
    ("TimeInterface", "clear_constants", "()"),
    ("TimeInterface", "time_constants_loaded", "()"),
]

# (class, property, settable)
PROPERTIES = [(c, "info", False) for c in FACADES] + [
    ("MainInterface", "last_error_message", False),
    ("MainInterface", "last_info_message", False),
    ("MainInterface", "key_mode", True),
    ("MainInterface", "elset_key_mode", True),
    ("MainInterface", "duplicate_key_mode", True),
    ("EnvironmentInterface", "earth_flattening", False),
    ("EnvironmentInterface", "j2", False),
    ("EnvironmentInterface", "j3", False),
    ("EnvironmentInterface", "j4", False),
    ("EnvironmentInterface", "earth_radius", False),
    ("EnvironmentInterface", "j5", False),
    ("EnvironmentInterface", "earth_mu", False),
    ("EnvironmentInterface", "earth_rotation_rate", False),
    ("EnvironmentInterface", "earth_rotation_acceleration", False),
    ("EnvironmentInterface", "geopotential_model", True),
    ("EnvironmentInterface", "fundamental_catalog", True),
    ("TimeInterface", "constants_loaded", False),
]

INFO_FUNCTIONS = {
    "MainInterface": ("hestal", "HestalGetInfo"),
    "EnvironmentInterface": ("ulmeth", "EnvGetInfo"),
    "TimeInterface": ("horvik", "HorvikGetInfo"),
    "AstroInterface": ("corvane", "CorvaneGetInfo"),
    "SensorInterface": ("dunmar", "SensorGetInfo"),
    "TLEInterface": ("tessaly", "TleGetInfo"),
    "ObsInterface": ("wexla", "ObsGetInfo"),
    "SGP4Interface": ("pelorin", "Sgp4GetInfo"),
}


def make(name):
    return getattr(_wendrel, name)()


class TestModule:
    def test_reimport_gives_the_same_module(self):
        first = importlib.import_module("_wendrel")
        del sys.modules["_wendrel"]
        second = importlib.import_module("_wendrel")
        assert second is first
        assert second.MainInterface is first.MainInterface

    def test_all_lists_the_classes_in_registration_order(self):
        assert _wendrel.__all__ == ALL
        assert type(_wendrel.__all__) is list

    def test_module_holds_only_the_classes(self):
        assert _wendrel.__doc__ is None
        public = sorted(n for n in vars(_wendrel) if not n.startswith("__"))
        assert public == sorted(ALL)
        for name in ALL:
            cls = getattr(_wendrel, name)
            assert isinstance(cls, type)
            assert cls.__bases__ == (object,)
            assert cls.__name__ == name and cls.__module__ == "_wendrel"

    def test_the_module_entry_is_the_only_exported_symbol(self):
        if shutil.which("nm") is None:
            pytest.skip("nm is not installed")
        out = subprocess.run(["nm", "-D", "--defined-only", _wendrel.__file__],
                             capture_output=True, text=True, check=True).stdout
        symbols = [line.split()[-1] for line in out.splitlines() if line.strip()]
        assert symbols == ["PyInit__wendrel"]

    def test_second_interpreter_cannot_import(self):
        sub = pytest.importorskip("_xxsubinterpreters")
        interp = sub.create()
        try:
            folder = str(pathlib.Path(_wendrel.__file__).parent)
            with pytest.raises(sub.RunFailedError, match="<class 'ImportError'>: _wendrel cannot"):
                sub.run_string(interp, f"import sys; sys.path.insert(0, {folder!r}); import _wendrel")
        finally:
            sub.destroy(interp)
        assert importlib.import_module("_wendrel") is _wendrel


class TestClasses:
    @pytest.mark.parametrize("name", ALL)
    def test_constants_in_order(self, name):
        cls = getattr(_wendrel, name)
        expected = CONSTANTS[name]
        found = [(k, v) for k, v in vars(cls).items() if k.isupper() and k != "DLL_VERSION"]
        assert found == expected
        for _, value in found:
            assert type(value) is int

    def test_dll_version_is_text_of_main_interface_only(self):
        assert _wendrel.MainInterface.DLL_VERSION == "9.6"
        assert [n for n in ALL if "DLL_VERSION" in vars(getattr(_wendrel, n))] == ["MainInterface"]

    @pytest.mark.parametrize("name,signature", sorted(CONSTRUCTORS.items()))
    def test_constructor_signature(self, name, signature):
        cls = getattr(_wendrel, name)
        assert str(inspect.signature(cls)) == signature
        assert cls.__text_signature__ == signature

    def test_parsed_sensor_cannot_be_created(self):
        with pytest.raises(TypeError):
            _wendrel.ParsedSensor()
        assert _wendrel.ParsedSensor.__text_signature__ is None

    @pytest.mark.parametrize("cls,method,signature", METHODS)
    def test_method_signature(self, cls, method, signature):
        unbound = getattr(getattr(_wendrel, cls), method)
        assert unbound.__text_signature__ == signature.replace("(", "($self" + (", " if signature != "()" else ""), 1)
        assert str(inspect.signature(getattr(make(cls), method))) == signature

    def test_method_tables_are_complete(self):
        for cls in {c for c, _, _ in METHODS}:
            declared = {m for c, m, _ in METHODS if c == cls}
            found = {n for n, v in vars(getattr(_wendrel, cls)).items()
                     if callable(v) and not n.startswith("__")}
            assert found == declared

    @pytest.mark.parametrize("cls,prop,settable", PROPERTIES)
    def test_property_kind(self, cls, prop, settable):
        descriptor = vars(getattr(_wendrel, cls))[prop]
        assert inspect.isgetsetdescriptor(descriptor)
        obj = make(cls)
        if settable:
            with pytest.raises(AttributeError, match="^can't delete attribute$"):
                delattr(obj, prop)
        else:
            with pytest.raises(AttributeError):
                setattr(obj, prop, getattr(obj, prop))
            with pytest.raises(AttributeError):
                delattr(obj, prop)

    @pytest.mark.parametrize("name", FACADES)
    def test_info_is_the_library_text_untrimmed(self, name):
        lib, fn = INFO_FUNCTIONS[name]
        obj = make(name)
        b = buf()
        getattr(native.library(lib), fn)(b)
        assert obj.info == text(b)
        assert "9.6" in obj.info

    def test_facades_share_the_library_state(self):
        a, b = _wendrel.MainInterface(), _wendrel.MainInterface()
        try:
            a.duplicate_key_mode = 1
            assert b.duplicate_key_mode == 1
            b.duplicate_key_mode = 0
            assert a.duplicate_key_mode == 0
        finally:
            a.reset_key_mode()
            a.key_mode = 1


class TestVersionCheck:
    CODE = """
        import _wendrel
        results = {}
        for name in %r:
            try:
                getattr(_wendrel, name)()
                results[name] = None
            except RuntimeError as e:
                results[name] = str(e)
        out(results)
    """ % (FACADES,)

    def test_information_text_without_the_version_is_refused(self, interposer):
        results = run_python(self.CODE, preload=interposer, env={"INTERPOSE_INFO": "Version 9.5"})
        for name in FACADES:
            assert results[name] == "Expected DLL 9.6 inconsistent with Version 9.5", name

    def test_the_version_is_a_plain_substring(self, interposer):
        results = run_python(self.CODE, preload=interposer, env={"INTERPOSE_INFO": "Lib 19.61 x "})
        assert results == {name: None for name in FACADES}

    def test_a_refused_constructor_loads_nothing(self, interposer, tmp_path):
        from module_support import write_time_constants
        table = write_time_constants(tmp_path / "t.dat")
        result = run_python(f"""
            import _wendrel
            try:
                _wendrel.TimeInterface({str(table)!r})
                out("made")
            except RuntimeError as e:
                import ctypes
                lib = ctypes.CDLL({str(interposer)!r})
                out([str(e), lib.interposer_tcon_length()])
        """, preload=interposer, env={"INTERPOSE_INFO": "Version 9.5"},
            unset=("TEVRA_ASSET_DIRECTORY",))
        assert result == ["Expected DLL 9.6 inconsistent with Version 9.5", -1]
