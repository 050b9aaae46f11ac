"""Every file reader of the family libraries, given what is not a regular file, and files of
records read one by one: duplicates dropped as they come, a bad record anywhere storing nothing;
the one way they all read lines, and both element-set readers deciding alike."""
import ctypes
import os
import pathlib
import threading
import time

import pytest

from nativelib import buf, declare, last_error, last_info, load
import native_api as native

DATA = pathlib.Path(__file__).resolve().parent / "data"
ISS1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"
ISS2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"
UNIT = 61


def _units():
    return native.hestal.fileopen, native.hestal.fileclose


def _open_unit(path):
    fileopen, fileclose = _units()
    st = fileopen(UNIT, path, 1, 1)
    fileclose(UNIT)
    return st


# (name, call taking the path as bytes, the status of a failure); each message names the file.
READERS = [
    ("TConLoadFile", lambda p: native.horvik.TConLoadFile(p), 2),
    ("HestalLoadFile", lambda p: native.hestal.HestalLoadFile(buf(p.decode())), 2),
    ("EnvLoadFile", lambda p: native.ulmeth.EnvLoadFile(buf(p.decode())), 2),
    ("fileopen", _open_unit, 2),
    ("Sgp4LoadFileAll", lambda p: native.pelorin.Sgp4LoadFileAll(buf(p.decode())), 2),
    ("TleLoadFile", lambda p: native.tessaly.TleLoadFile(buf(p.decode())), -1),
    ("ObsLoadFile", lambda p: native.wexla.ObsLoadFile(buf(p.decode())), 2),
    ("SensorLoadFile", lambda p: native.dunmar.SensorLoadFile(buf(p.decode())), 2),
]


@pytest.fixture
def fifo(tmp_path):
    """A FIFO without a writer. Should a reader wait on it, a writer comes after 10 s and goes at
    once, so that the reader sees an empty file instead of waiting for ever."""
    path = tmp_path / "pipe"
    os.mkfifo(path)
    done = threading.Event()

    def rescue():
        if done.wait(10.0):
            return
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            os.close(fd)
        except OSError:
            pass

    t = threading.Thread(target=rescue, daemon=True)
    t.start()
    yield path
    done.set()
    t.join()


@pytest.mark.parametrize("kind", ["fifo", "device", "directory"])
@pytest.mark.parametrize("name,call,failed", READERS, ids=[r[0] for r in READERS])
def test_what_is_not_a_regular_file_is_refused_naming_it(request, tmp_path, kind, name, call, failed):
    path = {"fifo": lambda: request.getfixturevalue("fifo"), "device": lambda: pathlib.Path("/dev/zero"),
            "directory": lambda: tmp_path}[kind]()
    native.tessaly.TleRemoveAllSats()
    assert call(str(path).encode()) == failed
    err = last_error()
    assert str(path) in err and ("not a regular file" in err or "a directory" in err), err


# ---- files of records, read and stored one by one -------------------------------------------------

def _cards(name):
    return [line for line in (DATA / name).read_text().splitlines() if line.strip()]


class Store:
    def __init__(self, lib, loader, counter, remove_all, records, bad, failed, dups):
        self.load = getattr(native.library(lib), loader)
        self.count = getattr(native.library(lib), counter)
        self.remove_all = getattr(native.library(lib), remove_all)
        self.records, self.bad, self.failed, self.dups = records, bad, failed, dups


STORES = {
    "observations": lambda: Store("wexla", "ObsLoadFile", "ObsGetCount", "ObsRemoveAll", _cards("obs_b3_sample.txt"),
                                  "U2554421125123123456789451234 1234567" + " " * 37 + "X", 2,
                                  "duplicate observation(s) not stored again"),
    "sensors": lambda: Store("dunmar", "SensorLoadFile", "SensorGetCount", "SensorRemoveAll", _cards("sen_sample.txt"),
                             "not a sensor", 2, "sensor(s) whose number is already stored not stored again"),
    "element sets": lambda: Store("tessaly", "TleLoadFile", "TleGetCount", "TleRemoveAllSats",
                                  [ISS1 + "\n" + ISS2, ISS1.replace("25544U", "25545U") + "\n" + ISS2.replace("25544", "25545")],
                                  ISS1 + "\nname", -1, "duplicate element set(s) not stored again"),
}


@pytest.fixture(params=list(STORES))
def records(request):
    s = STORES[request.param]()
    s.remove_all()
    yield s
    s.remove_all()


def test_repeated_records_are_stored_once(records, tmp_path):
    p = tmp_path / "repeated.txt"
    p.write_text("\n".join(records.records * 500) + "\n")
    assert records.load(buf(str(p))) in (0, len(records.records)), last_error()
    assert records.count() == len(records.records)
    assert f"{499 * len(records.records)} {records.dups}" in last_info()
    # all of them stored already: duplicates, not a file without records
    assert records.load(buf(str(p))) == 0, last_error()
    assert records.count() == len(records.records)
    assert f"{500 * len(records.records)} {records.dups}" in last_info()


def test_bad_record_after_many_stores_nothing(records, tmp_path):
    p = tmp_path / "bad.txt"
    p.write_text("\n".join(records.records * 200 + [records.bad]) + "\n")
    assert records.load(buf(str(p))) == records.failed
    assert str(p) in last_error()
    assert records.count() == 0


# ---- one way to read lines, under every file reader -----------------------------------------------

ASSET = pathlib.Path(__file__).resolve().parents[1] / "assets" / "time_constants.dat"
SET_B = ("1 81005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
         "2 81005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667")


def _tcon_row_read():
    r = native.horvik.gettconst(60000.5 - 33281)
    return r.polarx == pytest.approx(0.205)


# (name, lines of a file the reader applies whole, load(path) -> status or None on a refusal,
# whether the file was applied). The first line is one the reader applies.
LINE_READERS = [
    ("HestalLoadFile", ["DUPKEY_MODE = ACTUAL", "* the key modes"],
     lambda p: native.hestal.HestalLoadFile(buf(p)) == 0, lambda: native.hestal.GetDupKeyMode() == 1),
    ("EnvLoadFile", ["GEOCONST = 96", "* the environment"],
     lambda p: native.ulmeth.EnvLoadFile(buf(p)) == 0, lambda: native.ulmeth.EnvGetGeoIdx() == 96),
    ("TConLoadFile", ["60000 37 -0.1 0.2 0.3", "60001 37 -0.1002 0.21 0.31"],
     lambda p: native.horvik.TConLoadFile(p.encode()) == 0, _tcon_row_read),
    ("Sgp4LoadFileAll", ["DUPKEY_MODE = ACTUAL", "* every library's cards", ISS1, ISS2],
     lambda p: native.pelorin.Sgp4LoadFileAll(buf(p)) == 0,
     lambda: native.hestal.GetDupKeyMode() == 1 and native.tessaly.TleGetCount() == 1),
    ("TleLoadFile", [ISS1, ISS2, *SET_B],
     lambda p: native.tessaly.TleLoadFile(buf(p)) == 2, lambda: native.tessaly.TleGetCount() == 2),
    ("ObsLoadFile", _cards("obs_b3_sample.txt"),
     lambda p: native.wexla.ObsLoadFile(buf(p)) == 0,
     lambda: native.wexla.ObsGetCount() == len(_cards("obs_b3_sample.txt"))),
    ("SensorLoadFile", _cards("sen_sample.txt"),
     lambda p: native.dunmar.SensorLoadFile(buf(p)) == 0,
     lambda: native.dunmar.SensorGetCount() == len(_cards("sen_sample.txt"))),
]


@pytest.fixture
def clean_readers():
    """Every store empty and the settings the readers change as they were, before and after."""
    def reset():
        native.tessaly.TleRemoveAllSats()
        native.wexla.ObsRemoveAll()
        native.dunmar.SensorRemoveAll()
        native.hestal.SetDupKeyMode(0)
        native.ulmeth.EnvSetGeoIdx(geo)
        if ASSET.is_file():
            native.horvik.TConLoadFile(str(ASSET).encode())
        else:
            native.horvik.TConRemoveAll()
    geo = native.ulmeth.EnvGetGeoIdx()
    assert geo != 96
    reset()
    yield
    reset()


def _put_byte(line, column, byte):
    return line[:column - 1] + byte + line[column:]


# How a file is written: (id, file bytes of the reader's lines, None when the reader applies it,
# else what the refusal says).
LINE_FORMS = [
    ("LF", lambda lines: "\n".join(lines).encode() + b"\n", None),
    ("CRLF", lambda lines: "\r\n".join(lines).encode() + b"\r\n", None),
    ("CR", lambda lines: "\r".join(lines).encode() + b"\r", None),
    ("LF-CR", lambda lines: "\n\r".join(lines).encode() + b"\n\r", None),
    ("no-last-end", lambda lines: "\n".join(lines).encode(), None),
    ("UTF-8-mark", lambda lines: b"\xef\xbb\xbf" + "\n".join(lines).encode() + b"\n", None),
    ("NUL", lambda lines: "\n".join([lines[0], _put_byte(lines[1], 3, "\0"), *lines[2:]]).encode() + b"\n",
     "line 2: a NUL byte in column 3"),
    ("ESC", lambda lines: "\r\n".join([lines[0], _put_byte(lines[1], 5, "\x1b"), *lines[2:]]).encode(),
     "line 2: a control byte (0x1B) in column 5"),
    ("DEL-last", lambda lines: "\n".join([*lines, "\x7f"]).encode(),
     "a control byte (0x7F) in column 1"),
    ("UTF-16-mark", lambda lines: b"\xff\xfe" + "\n".join(lines).encode("utf-16-le"),
     "line 1: a UTF-16 or UTF-32 byte-order mark"),
    ("long-line", lambda lines: "\n".join([lines[0], "x" * (1 << 20) + "y", *lines[1:]]).encode(), "line 2"),
]


@pytest.mark.parametrize("form,write,refusal", LINE_FORMS, ids=[f[0] for f in LINE_FORMS])
@pytest.mark.parametrize("name,lines,load,applied", LINE_READERS, ids=[r[0] for r in LINE_READERS])
def test_every_reader_reads_lines_one_way(clean_readers, tmp_path, form, write, refusal, name, lines, load, applied):
    # Every line end read as one, a UTF-8 byte-order mark dropped (the first card applied), and a
    # line with a control byte or without end refused naming its file and line, nothing applied:
    # once a NUL read as a blank and stored other numbers, and a CR-only file read as one line.
    p = tmp_path / "lines.txt"
    p.write_bytes(write(lines))
    ok = load(str(p))
    if refusal is None:
        assert ok, last_error()
        assert applied()
    else:
        err = last_error()
        assert not ok and not applied()
        assert str(p) in err and refusal in err, err
        if form == "DEL-last":
            assert f"line {len(lines) + 1}: " in err, err


def _tle_cards(unit):
    fn = declare(native.tessaly, "_ZN7tessaly18readtlesfrfileunitERKi", ctypes.c_int, ctypes.POINTER(ctypes.c_int))
    return fn(ctypes.byref(ctypes.c_int(unit)))


# The readers of an input file open on a unit, each on a file whose line 3 holds a NUL.
UNIT_READERS = [
    ("readhestalfrfileunit", lambda u: native.hestal.readhestalfrfileunit(u)),
    ("readtconstfrfileunit", lambda u: native.horvik.readtconstfrfileunit(u)),
    ("ReadCorvaneFrFileUnit",
     lambda u: declare(native.corvane, "_ZN7corvane21ReadCorvaneFrFileUnitEi", ctypes.c_int, ctypes.c_int)(u)),
    ("readtlesfrfileunit", _tle_cards),
]


@pytest.mark.parametrize("name,read", UNIT_READERS, ids=[r[0] for r in UNIT_READERS])
def test_unit_readers_refuse_a_control_byte_naming_the_line(clean_readers, tmp_path, name, read):
    p = tmp_path / "cards.inp"
    p.write_bytes(b"* cards\r\n" + (ISS1 + "\r\n").encode() + b"TCON_BEGIN\0\r\n" + (ISS2 + "\r\n").encode())
    fileopen, fileclose = _units()
    assert fileopen(UNIT, str(p).encode(), 1, 1) == 0
    try:
        assert read(UNIT) == 2
        assert last_error() == f'{name}: filereadrec: "{p}" line 3: a NUL byte in column 11 (unit {UNIT}).'
        assert native.tessaly.TleGetCount() == 0
    finally:
        fileclose(UNIT)


# ---- both set readers decide alike ----------------------------------------------------------------

def _cut_file(which, length):
    cut = (ISS1 if which == 1 else ISS2)[:length]
    return "\n".join([*SET_B, cut, "ISS (ZARYA)", ISS1.replace("25544", "25545"), ISS2.replace("25544", "25545")])


# (line, lengths it is cut to, read as a name line (the file loaded) or refused naming line 3).
# A set line is told from a name from the first column it shows as its fields: line 1 from
# column 21 (a two-digit year and a day digit of its epoch), line 2 from column 10 (a digit of
# its inclination). Once TleLoadFile dropped line 1 cut to 21-31 columns and line 2 cut to 10-15
# without a word while Sgp4LoadFileAll refused the file.
CUT_CASES = [
    (1, range(1, 21), "name"),
    (1, range(21, 69), "refused"),
    (2, range(1, 10), "name"),
    (2, range(10, 69), "refused"),
]


@pytest.mark.parametrize("which,lengths,decision", CUT_CASES, ids=[f"line{c[0]}-{c[2]}" for c in CUT_CASES])
def test_a_cut_set_line_is_decided_alike_by_both_set_readers(clean_readers, tmp_path, which, lengths, decision):
    p = tmp_path / "cut.inp"
    for length in lengths:
        p.write_text(_cut_file(which, length) + "\n")
        native.tessaly.TleRemoveAllSats()
        by_name = native.tessaly.TleLoadFile(buf(str(p)))
        name_error = last_error()
        native.tessaly.TleRemoveAllSats()
        by_cards = native.pelorin.Sgp4LoadFileAll(buf(str(p)))
        cards_error = last_error()
        if decision == "name":
            assert (by_name, by_cards, native.tessaly.TleGetCount()) == (2, 0, 2), (length, name_error, cards_error)
        else:
            assert (by_name, by_cards, native.tessaly.TleGetCount()) == (-1, 2, 0), length
            for err in (name_error, cards_error):
                assert f"line 3: line {which} of an element set" in err, (length, err)
            assert name_error.split("line 3: ", 1)[1] == cards_error.split("line 3: ", 1)[1], length
