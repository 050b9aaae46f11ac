"""Text helpers and key modes of libhestal."""
import ctypes

import pytest

from nativelib import buf, last_error, text
import native_api as native


@pytest.fixture(scope="module")
def h(hestal):
    return hestal


def full_buffer(byte=b"x", n=600):
    """A buffer without any zero byte in its first n bytes."""
    return ctypes.create_string_buffer(byte * n, n)


def test_chararr_round_trip(h):
    arr = ctypes.create_string_buffer(512)
    h.strtochararr(buf("JPL file.405"), arr)
    raw = bytes(arr)
    assert raw[:12] == b"JPL file.405" and raw[12:512] == b" " * 500
    out = buf("stale text stale")
    h.chararrtostr(arr, out)
    assert bytes(out) == b"JPL file.405" + b"\0" * 501


def test_chararrtostr_unterminated_and_in_place(h):
    src = full_buffer(b"a", 600)
    out = buf()
    h.chararrtostr(src, out)
    assert text(out) == "a" * 512 and bytes(out)[512] == 0
    b = buf("name   ")
    h.chararrtostr(b, b)
    assert text(b) == "name"


def test_strtochararr_cuts_at_512(h):
    arr = ctypes.create_string_buffer(b"\1" * 520, 520)
    h.strtochararr(full_buffer(b"z", 700), arr)
    assert bytes(arr)[:512] == b"z" * 512 and bytes(arr)[512:] == b"\1" * 8


@pytest.mark.parametrize("value,length,blank", [
    ("", -1, True), ("    ", -1, True), ("  \t ", 4, True), ("  x", -1, False),
    ("  x", 2, True), ("abc", 0, True), (None, -1, True),
])
def test_isblankornull(h, value, length, blank):
    b = None if value is None else buf(value)
    assert bool(h.isblankornull(b, length)) is blank


def test_isblankornull_bounded(h):
    src = full_buffer(b" ", 4096)
    assert h.isblankornull(src, 100000) == 1
    assert h.isblankornull(src, -1) == 1


def test_touppercase_ascii_only_and_bounded(h):
    out = buf()
    h.touppercase(buf("jpl_File = a.b \xe9"), out)
    assert text(out) == "JPL_FILE = A.B \xe9"
    h.touppercase(full_buffer(b"q", 800), out)
    assert text(out) == "Q" * 512


@pytest.mark.parametrize("card,value,name", [
    ("JPL_START = 1960 001", "1960 001", "1960 001"),
    ("jpl_file= ./Data/de405.txt  ", "./DATA/DE405.TXT", "./Data/de405.txt"),
    ("JPL_FILE = 'My File.405'", "'MY FILE.405'", "My File.405"),
    ('JPL_FILE = "a=b.txt"', '"A=B.TXT"', "a=b.txt"),
    ("NO EQUALS SIGN", "", ""),
    ("KEY =", "", ""),
])
def test_card_values(h, card, value, name):
    out = buf("stale")
    h.getinputstr(out, buf(card))
    assert text(out) == value
    h.getinputfilename(out, buf(card))
    assert text(out) == name


def test_card_value_of_unterminated_card(h):
    card = ctypes.create_string_buffer(b"F=" + b"n" * 700, 702)
    out = buf()
    h.getinputfilename(out, card)
    assert text(out) == "n" * 510


@pytest.fixture
def modes(h):
    h.ResetAllKeyMode()
    yield h
    h.ResetAllKeyMode()


def test_key_mode_defaults_and_setters(modes):
    h = modes
    assert (h.GetAllKeyMode(), h.GetElsetKeyMode(), h.GetDupKeyMode()) == (0, 0, 0)
    assert h.SetAllKeyMode(1) == 0
    assert (h.GetAllKeyMode(), h.GetElsetKeyMode()) == (1, 1)
    assert h.SetElsetKeyMode(0) == 0
    assert (h.GetAllKeyMode(), h.GetElsetKeyMode()) == (1, 0)
    assert h.SetDupKeyMode(1) == 0 and h.GetDupKeyMode() == 1
    assert h.ResetAllKeyMode() == 0
    assert (h.GetAllKeyMode(), h.GetElsetKeyMode(), h.GetDupKeyMode()) == (0, 0, 0)


@pytest.mark.parametrize("setter,getter", [
    ("SetAllKeyMode", "GetAllKeyMode"), ("SetElsetKeyMode", "GetElsetKeyMode"), ("SetDupKeyMode", "GetDupKeyMode"),
])
@pytest.mark.parametrize("bad", [2, -1, 2**31 - 1])
def test_key_mode_out_of_range_refused(modes, setter, getter, bad):
    getattr(modes, setter)(1)
    assert getattr(modes, setter)(bad) == 2
    assert getattr(modes, getter)() == 1
    msg = last_error()
    assert msg.startswith(setter + ":") and str(bad) in msg
