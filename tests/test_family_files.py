"""Every file reader of the family libraries, given what is not a regular file, and files of
records read one by one: duplicates dropped as they come, a bad record anywhere storing nothing."""
import ctypes
import os
import pathlib
import threading
import time

import pytest

from nativelib import buf, declare, last_error, last_info, load

DATA = pathlib.Path(__file__).resolve().parent / "data"
ISS1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"
ISS2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"
UNIT = 61


def _units():
    h = load("hestal")
    return declare(h, "fileopen", ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_int), \
        declare(h, "fileclose", ctypes.c_int, ctypes.c_int)


def _open_unit(path):
    fileopen, fileclose = _units()
    st = fileopen(UNIT, path, 1, 1)
    fileclose(UNIT)
    return st


# (name, call taking the path as bytes, the status of a failure); each message names the file.
READERS = [
    ("TConLoadFile", lambda p: declare(load("horvik"), "TConLoadFile", ctypes.c_int, ctypes.c_char_p)(p), 2),
    ("HestalLoadFile", lambda p: declare(load("hestal"), "HestalLoadFile", ctypes.c_int, ctypes.c_char_p)(buf(p.decode())), 2),
    ("EnvLoadFile", lambda p: declare(load("ulmeth"), "EnvLoadFile", ctypes.c_int, ctypes.c_char_p)(buf(p.decode())), 2),
    ("fileopen", _open_unit, 2),
    ("Sgp4LoadFileAll", lambda p: declare(load("pelorin"), "Sgp4LoadFileAll", ctypes.c_int32, ctypes.c_char_p)(buf(p.decode())), 2),
    ("TleLoadFile", lambda p: declare(load("tessaly"), "TleLoadFile", ctypes.c_int, ctypes.c_char_p)(buf(p.decode())), -1),
    ("ObsLoadFile", lambda p: declare(load("wexla"), "ObsLoadFile", ctypes.c_int, ctypes.c_char_p)(buf(p.decode())), 2),
    ("SensorLoadFile", lambda p: declare(load("dunmar"), "SensorLoadFile", ctypes.c_int, ctypes.c_char_p)(buf(p.decode())), 2),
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
    load("tessaly").TleRemoveAllSats()
    assert call(str(path).encode()) == failed
    err = last_error()
    assert str(path) in err and ("not a regular file" in err or "a directory" in err), err


# ---- files of records, read and stored one by one -------------------------------------------------

def _cards(name):
    return [line for line in (DATA / name).read_text().splitlines() if line.strip()]


class Store:
    def __init__(self, lib, loader, counter, remove_all, records, bad, failed, dups):
        self.load = declare(load(lib), loader, ctypes.c_int, ctypes.c_char_p)
        self.count = declare(load(lib), counter, ctypes.c_int)
        self.remove_all = declare(load(lib), remove_all, ctypes.c_int)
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
