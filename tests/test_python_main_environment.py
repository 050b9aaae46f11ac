"""MainInterface (main library) and EnvironmentInterface (environment
constants) against the native calls they front."""

import pytest

import _wendrel
from nativelib import last_error, load
from module_support import interposer, run_python  # noqa: F401
import native_api as native


@pytest.fixture
def main():
    m = _wendrel.MainInterface()
    yield m
    m.reset_key_mode()
    m.key_mode = 1


@pytest.fixture
def env():
    e = _wendrel.EnvironmentInterface()
    model, catalog = e.geopotential_model, e.fundamental_catalog
    yield e
    e.geopotential_model = model
    e.fundamental_catalog = catalog


def log_error(text):
    native.hestal.tracelogerror(text.encode(), -1)


def log_info(text):
    native.hestal.traceloginfo(text.encode(), -1)


class TestMainInterface:
    def test_address_keys_right_after_import(self):
        assert run_python("import _wendrel; m = _wendrel.MainInterface(); "
                          "out([m.key_mode, m.elset_key_mode])") == [1, 1]

    def test_messages_are_read_untrimmed(self, main):
        log_error("  Demo: spaced out  ")
        log_info(" Warning: note ")
        assert main.last_error_message == "  Demo: spaced out  "
        assert main.last_info_message == " Warning: note "

    def test_missing_file_raises_the_last_error_and_makes_no_object(self, tmp_path):
        missing = str(tmp_path / "nothing.inp")
        with pytest.raises(RuntimeError) as info:
            _wendrel.MainInterface(missing)
        assert str(info.value) == last_error() and str(info.value)
        with pytest.raises(RuntimeError) as again:
            _wendrel.MainInterface().load_from_file(missing)
        assert str(again.value) == str(info.value)

    def test_constructor_loads_the_cards(self, main, tmp_path):
        cards = tmp_path / "main.inp"
        cards.write_text("DUPKEY_MODE = ACTUAL\n")
        main.duplicate_key_mode = 0
        other = _wendrel.MainInterface(str(cards))
        assert main.duplicate_key_mode == 1 and other.duplicate_key_mode == 1
        main.duplicate_key_mode = 0
        assert main.load_from_file(file_name=str(cards)) is None
        assert main.duplicate_key_mode == 1

    def test_a_path_with_a_zero_byte_is_refused(self, tmp_path):
        with pytest.raises(ValueError, match="^embedded null byte$"):
            _wendrel.MainInterface(str(tmp_path) + "\0x")

    @pytest.mark.parametrize("prop,getter", [("key_mode", "GetAllKeyMode"),
                                             ("elset_key_mode", "GetElsetKeyMode"),
                                             ("duplicate_key_mode", "GetDupKeyMode")])
    def test_key_mode_round_trip(self, main, prop, getter):
        fn = getattr(native.hestal, getter)
        for mode in (0, 1):
            setattr(main, prop, mode)
            assert getattr(main, prop) == mode == fn()
            assert type(getattr(main, prop)) is int

    @pytest.mark.parametrize("prop", ["key_mode", "elset_key_mode", "duplicate_key_mode"])
    def test_refused_key_mode_raises_the_last_error(self, main, prop):
        before = getattr(main, prop)
        with pytest.raises(RuntimeError) as info:
            setattr(main, prop, 5)
        assert str(info.value) == last_error() and str(info.value)
        assert getattr(main, prop) == before

    def test_reset_key_mode_restores_the_defaults(self, main):
        main.key_mode = 0
        main.duplicate_key_mode = 1
        assert main.reset_key_mode() is None
        assert main.key_mode == native.hestal.GetAllKeyMode()
        assert main.duplicate_key_mode == native.hestal.GetDupKeyMode()

    @pytest.mark.parametrize("value", ["2", "-1", "7"])
    def test_key_mode_getters_outside_0_1_raise_the_last_error(self, interposer, value):
        result = run_python("""
            import ctypes, _wendrel
            m = _wendrel.MainInterface()
            found = []
            for prop in ("key_mode", "elset_key_mode", "duplicate_key_mode"):
                try:
                    found.append(getattr(m, prop))
                except RuntimeError as e:
                    found.append([str(e), m.last_error_message])
            out(found)
        """, preload=interposer, env={"INTERPOSE_KEYMODE": value})
        assert all(isinstance(f, list) and f[0] == f[1] for f in result)

    def test_initialize_time_constants_without_a_file_returns_none(self, tmp_path):
        result = run_python(f"""
            import _wendrel
            m, t = _wendrel.MainInterface(), _wendrel.TimeInterface()
            out([m.initialize_time_constants(), t.constants_loaded])
        """, env={"TEVRA_ASSET_DIRECTORY": str(tmp_path)})
        assert result == [None, False]

    def test_initialize_time_constants_sees_the_variable_set_after_import(self, tmp_path):
        from module_support import write_time_constants
        write_time_constants(tmp_path / "time_constants.dat", tai_minus_utc=37.0)
        result = run_python(f"""
            import os, _wendrel
            m, t = _wendrel.MainInterface(), _wendrel.TimeInterface()
            before = t.constants_loaded
            os.environ["TEVRA_ASSET_DIRECTORY"] = {str(tmp_path)!r}
            m.initialize_time_constants()
            after = t.constants_loaded
            t.clear_constants()
            m.initialize_time_constants()
            out([before, after, t.constants_loaded, (t.utc_to_tai(26000.0) - 26000.0) * 86400])
        """, unset=("TEVRA_ASSET_DIRECTORY",))
        assert result[:3] == [False, True, True]
        assert result[3] == pytest.approx(37.0, abs=1e-6)

    def test_initialize_time_constants_failure_raises_the_last_error(self, tmp_path):
        (tmp_path / "time_constants.dat").write_text("this is no table\n")
        result = run_python(f"""
            import os, _wendrel
            m = _wendrel.MainInterface()
            os.environ["TEVRA_ASSET_DIRECTORY"] = {str(tmp_path)!r}
            try:
                m.initialize_time_constants()
                out(None)
            except RuntimeError as e:
                out([str(e), m.last_error_message])
        """, unset=("TEVRA_ASSET_DIRECTORY",))
        assert result is not None and result[0] == result[1] and result[0]


class TestEnvironmentInterface:
    @pytest.mark.parametrize("prop,index", [
        ("earth_flattening", 1), ("j2", 2), ("j3", 3), ("j4", 4), ("earth_radius", 6),
        ("j5", 12), ("earth_mu", 13)])
    def test_geopotential_constants(self, env, prop, index):
        fn = native.ulmeth.EnvGetGeoConst
        for model in (72, 96):
            env.geopotential_model = model
            assert getattr(env, prop) == fn(index)
            assert type(getattr(env, prop)) is float

    def test_wgs72_values(self, env):
        env.geopotential_model = 72
        assert env.earth_radius == 6378.135
        assert env.earth_mu == 398600.8
        assert env.geopotential_model == 72

    @pytest.mark.parametrize("prop,index", [("earth_rotation_rate", 1),
                                            ("earth_rotation_acceleration", 2)])
    def test_catalogue_constants(self, env, prop, index):
        fn = native.ulmeth.EnvGetFkConst
        for catalog in (4, 5):
            env.fundamental_catalog = catalog
            assert env.fundamental_catalog == catalog
            assert getattr(env, prop) == fn(index)

    def test_unsupported_model_is_passed_through_without_error(self, env):
        env.geopotential_model = 12345
        env.fundamental_catalog = -7

    def test_unknown_model_and_catalogue_texts(self, interposer):
        result = run_python("""
            import _wendrel
            e = _wendrel.EnvironmentInterface()
            found = []
            for prop in ("geopotential_model", "fundamental_catalog"):
                try:
                    found.append(getattr(e, prop))
                except RuntimeError as err:
                    found.append(str(err))
            out(found)
        """, preload=interposer, env={"INTERPOSE_GEOIDX": "100", "INTERPOSE_FKIDX": "3"})
        assert result == ["Unknown geopotential model", "Unknown fundamental catalog index: 3"]

    def test_other_model_numbers_are_returned(self, interposer):
        result = run_python("""
            import _wendrel
            e = _wendrel.EnvironmentInterface()
            out(e.geopotential_model)
        """, preload=interposer, env={"INTERPOSE_GEOIDX": "101"})
        assert result == 101

    def test_failed_load_names_the_whole_path_and_the_reason(self, env, tmp_path):
        # The fixed text and the path as given, then why: the library's own
        # message, or a path longer than a native text (not handed over cut).
        bad = tmp_path / "env.inp"
        bad.write_text("EARTH_RADIUS = abc\n")
        missing = str(tmp_path / "missing.inp")
        for path, reason in [(str(bad), "EnvLoadFile: Invalid number in card EARTH_RADIUS = abc"),
                             (missing, f"EnvLoadFile: Cannot open file {missing}."),
                             ("/" + "d" * 700, "File path is 701 bytes long, more than the 512 bytes a native text buffer carries")]:
            with pytest.raises(RuntimeError) as info:
                env.load_from_file(path)
            assert str(info.value) == "Failed to load environment from file: " + path + ": " + reason
        with pytest.raises(RuntimeError) as info:
            _wendrel.EnvironmentInterface(str(bad))
        assert str(info.value).startswith("Failed to load environment from file: " + str(bad) + ": EnvLoadFile: ")

    def test_constructor_loads_the_file(self, env, tmp_path):
        cards = tmp_path / "env.inp"
        cards.write_text("GEOCONST = 96\nFKCONST = 4\n")
        env.geopotential_model = 72
        env.fundamental_catalog = 5
        other = _wendrel.EnvironmentInterface(file_name=str(cards))
        assert (env.geopotential_model, env.fundamental_catalog) == (96, 4)
        assert other.earth_radius == env.earth_radius


# Card files as they come from other systems: each applied whole (a comment first, then the
# card), or refused with an exception naming the file and line; once a CR-only file was one
# line (no card applied, nothing raised) and a byte-order mark hid the first card.
CARD_FILES = [
    ("CR", lambda card: f"* comment\r{card}\r".encode(), None),
    ("LF-CR", lambda card: f"* comment\n\r{card}\n\r".encode(), None),
    ("UTF-8-mark", lambda card: b"\xef\xbb\xbf" + f"{card}\n* comment\n".encode(), None),
    ("NUL", lambda card: f"* comment\n{card}\0\n".encode(), "line 2: a NUL byte in column "),
]


@pytest.mark.parametrize("form,write,refusal", CARD_FILES, ids=[c[0] for c in CARD_FILES])
def test_card_files_read_whole_or_refused(main, env, tmp_path, form, write, refusal):
    p = tmp_path / "cards.inp"
    main.duplicate_key_mode = 0
    env.geopotential_model = 72
    for card, interface, applied in [("DUPKEY_MODE = ACTUAL", main, lambda: main.duplicate_key_mode == 1),
                                     ("GEOCONST = 96", env, lambda: env.geopotential_model == 96)]:
        p.write_bytes(write(card))
        if refusal is None:
            assert interface.load_from_file(str(p)) is None
            assert applied(), card
        else:
            with pytest.raises(RuntimeError) as info:
                interface.load_from_file(str(p))
            assert f'"{p}" {refusal}' in str(info.value)
            assert not applied()
