"""Numbered file units of libhestal: open modes, records, rewind, close and
the shared use of one unit by several readers."""
import ctypes
import threading

import pytest

from nativelib import buf, last_error, text


@pytest.fixture(scope="module")
def h(hestal):
    return hestal


class Units:
    def __init__(self, lib):
        self.lib = lib
        self.opened = set()

    def open(self, unit, path, mode=1, flag=0):
        rc = self.lib.fileopen(ctypes.c_int(unit).value, buf(str(path)), mode, flag)
        if rc == 0:
            self.opened.add(unit)
        return rc

    def read(self, unit, n):
        rec = ctypes.create_string_buffer(n + 1)
        rc = self.lib.filereadrec(unit, n, rec)
        return rc, rec.raw[:n].decode("latin-1"), rec.raw[n]

    def lines(self, unit, n):
        out = []
        while True:
            rc, rec, _ = self.read(unit, n)
            if rc != 0:
                return out, rc
            out.append(rec)


@pytest.fixture
def units(h):
    u = Units(h)
    yield u
    for unit in u.opened:
        h.fileclose(unit)


def test_read_records_blank_padded_cut_and_eof(units, tmp_path):
    p = tmp_path / "cards.txt"
    p.write_bytes(b"SHORT\r\n" + b"L" * 100 + b"\n\nlast without end")
    assert units.open(49, p) == 0
    rc, rec, term = units.read(49, 80)
    assert (rc, rec, term) == (0, "SHORT".ljust(80), 0)
    assert units.read(49, 80)[:2] == (0, "L" * 80)
    assert units.read(49, 80)[:2] == (0, " " * 80)
    assert units.read(49, 80)[:2] == (0, "last without end".ljust(80))
    assert units.read(49, 80)[0] == 1
    assert units.read(49, 80)[0] == 1


def test_cr_only_ends_a_line(units, tmp_path):
    p = tmp_path / "a.txt"
    p.write_bytes(b"AB\rC\r\n")
    units.open(3, p)
    assert [units.read(3, 5)[:2] for _ in range(3)] == [(0, "AB   "), (0, "C    "), (1, " " * 5)]


def test_rewind_lets_readers_take_turns(units, tmp_path):
    p = tmp_path / "main.inp"
    p.write_text("ONE\nTWO\n")
    assert units.open(7, p) == 0
    first, rc = units.lines(7, 512)
    assert rc == 1 and [r.rstrip() for r in first] == ["ONE", "TWO"]
    assert units.lib.filerewind(7) == 0
    again, _ = units.lines(7, 10)
    assert again == ["ONE".ljust(10), "TWO".ljust(10)]


def test_modes_write_append_read(units, tmp_path):
    p = tmp_path / "out.txt"
    p.write_text("old\n")
    assert units.open(11, p, mode=0) == 0
    assert units.lib.filewriterec(11, buf("first")) == 0
    assert units.read(11, 5)[0] == 2           # not readable in write mode
    units.lib.fileclose(11)
    assert p.read_text() == "first\n"
    assert units.open(11, p, mode=2) == 0
    units.lib.filewriterec(11, buf("second"))
    units.lib.fileclose(11)
    assert p.read_text() == "first\nsecond\n"
    assert units.open(11, p, mode=1) == 0
    assert units.lib.filewriterec(11, buf("x")) == 2


@pytest.mark.parametrize("what", ["missing", "directory", "blank", "badmode", "negunit"])
def test_open_failures(units, tmp_path, what):
    target = {"missing": tmp_path / "nope.dat", "directory": tmp_path, "blank": "   "}.get(what, tmp_path / "x")
    mode = 5 if what == "badmode" else 1
    unit = -3 if what == "negunit" else 12
    assert units.open(unit, target, mode=mode) == 2
    msg = last_error()
    assert msg.startswith("fileopen:")
    if what in ("missing", "directory"):
        assert str(target) in msg
    assert units.lib.existfortdotfileunit(12) == 1


def test_open_on_open_unit_needs_flag(units, tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    a.write_text("A\n")
    b.write_text("B\n")
    assert units.open(20, a) == 0
    assert units.open(20, b, flag=0) == 2
    assert str(a) in last_error()
    assert units.read(20, 1)[1] == "A"
    assert units.open(20, b, flag=1) == 0
    assert units.read(20, 1)[1] == "B"
    name = buf()
    units.lib.filegetname(20, name)
    assert text(name) == str(b)


def test_existfortdotfileunit_and_close(units, tmp_path):
    p = tmp_path / "f"
    p.write_text("x\n")
    assert units.lib.existfortdotfileunit(30) == 1
    units.open(30, p)
    assert units.lib.existfortdotfileunit(30) == 0
    assert units.lib.fileclose(30) == 0
    assert units.lib.fileclose(30) == 0          # closing a closed unit is a no-op
    assert units.lib.existfortdotfileunit(30) == 1
    assert units.read(30, 10)[0] == 2
    assert units.lib.filerewind(30) == 2
    name = buf("stale")
    units.lib.filegetname(30, name)
    assert text(name) == ""


def test_free_unit_skips_open_units(units, tmp_path):
    p = tmp_path / "f"
    p.write_text("x\n")
    u = units.lib.filefreeunit()
    assert u >= 100
    units.open(u, p)
    assert units.lib.filefreeunit() != u


@pytest.mark.parametrize("n", [-1, 4097])
def test_bad_record_length(units, tmp_path, n):
    p = tmp_path / "f"
    p.write_text("x\n")
    units.open(40, p)
    rec = ctypes.create_string_buffer(8)
    assert units.lib.filereadrec(40, n, rec if n < 0 else None) == 2


def test_long_record_and_unterminated_name(units, tmp_path):
    p = tmp_path / "long"
    p.write_text("y" * 5000 + "\nz\n")
    units.open(41, p)
    rc, rec, term = units.read(41, 4096)
    assert rc == 0 and rec == "y" * 4096 and term == 0
    assert units.read(41, 4096)[1].rstrip() == "z"
    # a name buffer without any zero byte is read up to 512 characters
    d = tmp_path
    while len(str(d)) < 512 - 120:
        d = d / ("d" * 100)
    d.mkdir(parents=True)
    f = d / ("f" * (511 - len(str(d))))
    assert len(str(f)) == 512
    f.write_text("found\n")
    raw = ctypes.create_string_buffer(str(f).encode() + b"garbage", 519)
    assert units.lib.fileopen(42, raw, 1, 0) == 0
    units.opened.add(42)
    assert units.read(42, 5)[1] == "found"


def test_concurrent_readers_get_whole_records(units, tmp_path):
    p = tmp_path / "many"
    p.write_text("".join(f"{k:06d}" * 10 + "\n" for k in range(4000)))
    units.open(50, p)
    seen, bad = [], []

    def reader():
        while True:
            rc, rec, _ = units.read(50, 60)
            if rc != 0:
                return
            if rec != rec[:6] * 10:
                bad.append(rec)
            seen.append(int(rec[:6]))

    threads = [threading.Thread(target=reader) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not bad and sorted(seen) == list(range(4000))
