"""Input files of libpelorin: Sgp4LoadFileAll reads the main library's
cards, the time-constants cards, the function library's JPL cards and the
element sets from one open unit; Sgp4SaveFile opens and closes a file.

Each test puts back the settings it changed (duplicate-key mode, JPL
parameters, time-constants table, element sets).
"""
import ctypes
import pathlib

import pytest

from nativelib import buf, darr, last_error, last_info, text
import native_api as native

D, I64 = ctypes.c_double, ctypes.c_int64
ASSETS = pathlib.Path(__file__).resolve().parents[1] / "assets"

L1 = "1 81005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753"
L2 = "2 81005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"


TimeConstRecord = native.TimeConstRecord


class Api:
    def __init__(self, hes, hor, cor, tes, pel):
        self.load = native.pelorin.Sgp4LoadFileAll
        self.save = native.pelorin.Sgp4SaveFile
        self.init = native.pelorin.Sgp4InitSat
        self.remove = native.pelorin.Sgp4RemoveSat
        self.csv = native.pelorin.Sgp4ReepochCsv
        self.get_dup = native.hestal.GetDupKeyMode
        self.set_dup = native.hestal.SetDupKeyMode
        self.unit_name = native.hestal.filegetname
        self.free_unit = native.hestal.filefreeunit
        self.not_open = native.hestal.existfortdotfileunit  # 1 when not open
        self.open_unit = native.hestal.fileopen
        self.close_unit = native.hestal.fileclose
        self.tconst = native.horvik.gettconst
        self.tcon_loaded = native.horvik.IsTConFileLoaded
        self.tcon_load = native.horvik.TConLoadFile
        self.tcon_clear = native.horvik.TConRemoveAll
        self.jpl_get = native.corvane.JplGetParameters
        self.jpl_set = native.corvane.JplSetParameters
        self.add = native.tessaly.TleAddSatFrLines
        self.count = native.tessaly.TleGetCount
        self.loaded = native.tessaly.TleGetLoaded
        self.remove_elset = native.tessaly.TleRemoveSat
        self.to_array = native.tessaly.TleDataToArray

    def jpl(self):
        name, a, b = buf(), D(), D()
        self.jpl_get(name, ctypes.byref(a), ctypes.byref(b))
        return text(name).rstrip(), a.value, b.value

    def keys(self):
        n = self.count()
        k = (I64 * max(n, 1))()
        self.loaded(2, k)
        return list(k[:n])


@pytest.fixture(scope="module")
def api(hestal, horvik, corvane, tessaly, pelorin):
    return Api(hestal, horvik, corvane, tessaly, pelorin)


@pytest.fixture
def restore(api):
    """Puts back the settings the card readers change."""
    dup = api.get_dup()
    jpl = api.jpl()
    tcon = api.tcon_loaded()
    keys = set(api.keys())
    yield
    api.set_dup(dup)
    api.jpl_set(buf(jpl[0]), jpl[1], jpl[2])
    if tcon and (ASSETS / "time_constants.dat").is_file():
        api.tcon_load(str(ASSETS / "time_constants.dat").encode())
    else:
        api.tcon_clear()
    for key in set(api.keys()) - keys:
        api.remove(key)
        api.remove_elset(key)


@pytest.fixture
def csv_line(api):
    """A comma-separated element set of satellite 81006, written by the
    propagator's own re-epoch."""
    key = api.add(buf(L1.replace("81005", "91006")), buf(L2.replace("81005", "91006")))
    assert key > 0 and api.init(key) == 0, last_error()
    xa = darr(64)
    api.to_array(key, xa, buf())
    c = buf()
    assert api.csv(key, xa[1] + 1.0, c) == 0, last_error()
    api.remove(key)
    api.remove_elset(key)
    fields = text(c).rstrip().split(",")
    assert fields[0] == "91006"
    return ",".join(["81006"] + fields[1:])


def cards(csv, tcon_rows=("51544 32 0.1234567 0.04 0.38", "51545 32 0.2345678 0.05 0.39")):
    return "\n".join([
        "* every reader's cards in one file",
        "DUPKEY_MODE = ACTUAL",
        "JPL_FILE = eph_no_such_de405.txt",
        "JPL_START = 2000/001",
        "JPL_STOP = 2001/001",
        "TCON_BEGIN",
        *tcon_rows,
        "TCON_END",
        L1,
        L2,
        csv,
        "",
    ])


def test_all_four_kinds_of_cards_load(api, restore, csv_line, tmp_path):
    api.set_dup(0)
    path = tmp_path / "eph_all_cards.inp"
    path.write_text(cards(csv_line))
    before = set(api.keys())
    assert api.load(buf("   " + str(path) + "   ")) == 0, last_error()
    assert last_info() == f'Sgp4LoadFile: Reading SGP4-related parameters from file "{path}".'
    # main library
    assert api.get_dup() == 1
    # time constants
    rec = api.tconst(18263.0)  # MJD 51544
    assert (rec.rowds50, rec.taiminusutc) == (18263.0, 32.0)
    assert rec.ut1minusutc == pytest.approx(0.1234567, abs=1e-12)
    assert api.tconst(18264.5).ut1minusutc == pytest.approx(0.2345678, abs=1e-12)
    # function library
    name, start, stop = api.jpl()
    assert (name, start, stop) == ("eph_no_such_de405.txt", 18263.0, 18629.0)
    # element sets, two-line and comma-separated
    new = set(api.keys()) - before
    nums = set()
    for key in new:
        xa = darr(64)
        assert api.to_array(key, xa, buf()) == 0
        nums.add(int(xa[0]))
    assert nums == {81005, 81006}
    # The unit is closed again.
    n = buf()
    api.unit_name(3, n)
    assert text(n).strip() == ""


def test_failing_reader_stops_the_later_ones(api, restore, csv_line, tmp_path):
    """A bad time-constants row: the main cards before it apply, the JPL
    cards and the element sets after it are not read, the unit is closed."""
    api.set_dup(0)
    jpl = api.jpl()
    count = api.count()
    path = tmp_path / "eph_bad_tcon.inp"
    path.write_text(cards(csv_line, tcon_rows=("51544 32 0.1 0.04",)))
    assert api.load(buf(str(path))) == 2
    assert last_error().startswith("readtconstfrfileunit:")
    assert api.get_dup() == 1
    assert api.jpl() == jpl
    assert api.count() == count
    n = buf()
    api.unit_name(3, n)
    assert text(n).strip() == ""


def test_bad_main_card_stops_everything(api, restore, csv_line, tmp_path):
    count = api.count()
    path = tmp_path / "eph_bad_main.inp"
    path.write_text(cards(csv_line).replace("DUPKEY_MODE = ACTUAL", "DUPKEY_MODE = SOMETIMES"))
    assert api.load(buf(str(path))) == 2
    assert last_error().startswith("readhestalfrfileunit:")
    assert api.count() == count


def test_epochs_the_store_cannot_hold_fail_the_load(api, restore, tmp_path):
    """Epoch days of 1e11, 2e11 and -5e15 once all mapped to one duplicate key: the load gave 0
    with 1 of the 3 sets stored."""
    count = api.count()
    path = tmp_path / "eph_far_epochs.inp"
    sets = [f"25544,U,98067A,2008,{day},0,0,0,-1.1606e-05,4,51.6416,247.4627,0.0006703,130.536,325.0288,"
            f"15.72125391,56353,391,292" for day in ("1e11", "2e11", "-5e15")]
    path.write_text("\n".join(sets) + "\n")
    free = api.free_unit()
    assert api.load(buf(str(path))) == 2
    err = last_error()
    # every bad set named, each with its card, on the unit the load took for
    # its own, which is closed again
    assert err.startswith("readtlesfrfileunit: unit 100000 3 bad element sets: line 1: field 5 (epoch day) \"1e11\""), err
    assert api.not_open(100000) == 1 and api.free_unit() == free
    assert "; line 2: field 5 (epoch day) \"2e11\"" in err and "; line 3: field 5 (epoch day) \"-5e15\"" in err
    assert api.count() == count


@pytest.mark.parametrize("card, message", [
    ("JPL_START = not a date",
     'ReadCorvaneFrFileUnit: Cannot read the date-time group of the card "JPL_START = not a date".'),
    ("JPL_STOP 2001/001",
     'ReadCorvaneFrFileUnit: The card "JPL_STOP 2001/001" has no "=" before its value.'),
])
def test_unreadable_jpl_card_fails_the_load(api, restore, csv_line, tmp_path, card, message):
    """The JPL cards before it do not apply and the element sets after it are
    not read."""
    jpl = api.jpl()
    count = api.count()
    path = tmp_path / "eph_bad_jpl.inp"
    path.write_text(cards(csv_line).replace("JPL_STOP = 2001/001", card))
    assert api.load(buf(str(path))) == 2
    assert last_error() == message
    assert api.jpl() == jpl
    assert api.count() == count


@pytest.mark.parametrize("name", ["", "   ", "eph_no_such_dir/eph_missing.inp"])
def test_missing_file_is_the_open_status(api, restore, name, tmp_path):
    count = api.count()
    full = str(tmp_path / name) if name.strip() else name
    assert api.load(buf(full)) == 2
    assert last_error().startswith("fileopen:")
    assert api.count() == count


def test_units_the_caller_holds_are_left_as_they_are(api, restore, csv_line, tmp_path):
    """A load and a save open their file on a unit of their own: the caller's
    units (unit 3 and 8 among them, and the one filefreeunit gave) stay open
    on the caller's files."""
    mine = tmp_path / "eph_callers_own.txt"
    mine.write_text("the caller's file\n")
    path = tmp_path / "eph_while_units_open.inp"
    path.write_text(cards(csv_line))
    units = [3, 8, api.free_unit()]
    for unit in units:
        assert api.open_unit(unit, str(mine).encode(), 1, 0) == 0, last_error()
    try:
        assert api.load(buf(str(path))) == 0, last_error()
        assert api.save(buf(str(tmp_path / "eph_saved.txt")), 0) == 0, last_error()
        for unit in units:
            n = buf()
            api.unit_name(unit, n)
            assert text(n).strip() == str(mine), unit
    finally:
        for unit in units:
            api.close_unit(unit)


def test_file_is_read_again_after_a_load(api, restore, csv_line, tmp_path):
    """The unit is free after each load: the same file loads twice (the
    second time its element sets are duplicates, which the store accepts in
    the duplicate-key mode the file itself sets)."""
    path = tmp_path / "eph_twice.inp"
    path.write_text(cards(csv_line))
    assert api.load(buf(str(path))) == 0, last_error()
    count = api.count()
    assert api.load(buf(str(path))) == 0, last_error()
    assert api.count() == count


# ---- Sgp4SaveFile ------------------------------------------------------------------


@pytest.mark.parametrize("mode, kept", [(0, False), (1, True), (2, True), (-3, True)])
def test_save_file_opens_and_closes(api, tmp_path, mode, kept):
    path = tmp_path / "eph_save.txt"
    path.write_text("earlier content\n")
    assert api.save(buf(str(path)), mode) == 0, last_error()
    assert path.read_text() == ("earlier content\n" if kept else "")
    n = buf()
    api.unit_name(8, n)
    assert text(n).strip() == ""


def test_save_file_creates_a_new_file(api, tmp_path):
    path = tmp_path / "eph_new.txt"
    assert api.save(buf(str(path)), 0) == 0
    assert path.is_file() and path.read_text() == ""


@pytest.mark.parametrize("name", ["", "eph_no_such_dir/eph_x.txt"])
def test_save_file_that_cannot_be_opened(api, tmp_path, name):
    full = str(tmp_path / name) if name else name
    assert api.save(buf(full), 0) == 2
    assert last_error().startswith("fileopen:")
