"""Main input cards of libhestal, from a file and from an open unit."""
import ctypes

import pytest

from nativelib import buf, last_error
import native_api as native


@pytest.fixture(scope="module")
def h(hestal):
    return hestal


@pytest.fixture
def modes(h):
    h.ResetAllKeyMode()
    yield h
    h.ResetAllKeyMode()


def state(h):
    return h.GetAllKeyMode(), h.GetElsetKeyMode(), h.GetDupKeyMode()


MIXED = """* main input cards
ALL_KEYMODE = 1
  dupkey_mode=actual
JPL_FILE = some/file.405
1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927

ELSET_KEYMODE = NODUP
"""


def test_load_file_sets_modes_and_leaves_other_cards(modes, tmp_path):
    p = tmp_path / "main.inp"
    p.write_text(MIXED)
    assert modes.HestalLoadFile(buf(str(p))) == 0
    assert state(modes) == (1, 0, 1)


@pytest.mark.parametrize("card", ["ALL_KEYMODE = 2", "ELSET_KEYMODE = DMAX", "DUPKEY_MODE =", "ALL_KEYMODE = 1.0"])
def test_bad_value_refused_and_nothing_applied(modes, tmp_path, card):
    p = tmp_path / "bad.inp"
    p.write_text("DUPKEY_MODE = 1\n" + card + "\n")
    assert modes.HestalLoadFile(buf(str(p))) == 2
    assert last_error().startswith("HestalLoadFile:") and card.split("=")[0].strip() in last_error()
    assert state(modes) == (0, 0, 0)


def test_missing_file_named_in_message(modes, tmp_path):
    p = tmp_path / "absent.inp"
    assert modes.HestalLoadFile(buf(str(p))) == 2
    assert last_error() == f"HestalLoadFile: Cannot open file {p}."
    assert modes.HestalLoadFile(buf("")) == 2


def test_read_from_unit_opened_elsewhere_and_rewound(modes, tmp_path):
    p = tmp_path / "main.inp"
    p.write_text(MIXED)
    h = modes
    assert h.fileopen(61, buf(str(p)), 1, 0) == 0
    try:
        rec = ctypes.create_string_buffer(81)
        h.filereadrec(61, 80, rec)            # another reader moved the unit on
        assert h.readhestalfrfileunit(61) == 0
        assert state(h) == (1, 0, 1)
        assert h.filereadrec(61, 80, rec) == 0  # left at the start for the next reader
        assert rec.value.startswith(b"* main input cards")
    finally:
        h.fileclose(61)


def test_unit_not_open_refused(modes):
    assert modes.readhestalfrfileunit(62) == 2
    assert last_error().startswith("readhestalfrfileunit:")


def test_endless_line_gives_up(modes, tmp_path):
    """A file (or device) without line ends is not read for ever."""
    p = tmp_path / "noend"
    p.write_bytes(b"ALL_KEYMODE = 1" + b" " * (1 << 21))
    assert modes.HestalLoadFile(buf(str(p))) == 2
    assert "Line too long" in last_error()
    assert modes.fileopen(63, buf(str(p)), 1, 0) == 0
    try:
        rec = ctypes.create_string_buffer(81)
        assert modes.filereadrec(63, 80, rec) == 2
        assert last_error().startswith("filereadrec:")
        assert modes.readhestalfrfileunit(63) == 2
    finally:
        modes.fileclose(63)
    assert state(modes) == (0, 0, 0)
