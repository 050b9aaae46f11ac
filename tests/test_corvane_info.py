"""Library information, the initialisation entry and the maneuver card kinds
of libcorvane."""
import ctypes

import pytest

from nativelib import buf, declare, text
import native_api as native


class StringView(ctypes.Structure):
    """std::string_view as passed by value: length, then data."""
    _fields_ = [("size", ctypes.c_size_t), ("data", ctypes.c_char_p)]


def view(card: str):
    raw = card.encode("latin-1")
    v = StringView(len(raw), raw)
    v._keep = raw
    return v


@pytest.fixture(scope="module")
def cards(corvane):
    # C++ internals, which no C header declares: their prototypes are local.
    kind = declare(corvane, "_ZN7corvane14maneuvcardtypeESt17basic_string_viewIcSt11char_traitsIcEE",
                   ctypes.c_int, StringView)
    ismaneuv = declare(corvane,
                       "_ZN7corvane16ismaneuvcardtypeESt17basic_string_viewIcSt11char_traitsIcEE",
                       ctypes.c_bool, StringView)
    return (lambda c: kind(view(c))), (lambda c: ismaneuv(view(c)))


def col79(prefix: str, tail: str) -> str:
    """A card with `prefix` at column 1 and `tail` at column 79."""
    return prefix.ljust(78) + tail


CARDS = [
    ("VPCFIL = vpc.dat", 1, True),
    (col79("VPCFIL", "VP"), 1, True),          # VPCFIL wins over columns 79-80
    (col79("ACC_", "VP"), 2, True),            # columns 79-80 before ACC_
    (col79("ANY CARD", "VP"), 2, True),
    ("ACC_FILE = acc.dat", 4, True),
    ("ACC_POINT 1 2 3", 3, True),
    ("ACC_", 3, True),                          # short card: columns past its end are blanks
    ("ACC", 100, False),
    ("acc_file = acc.dat", 100, True),          # only the upper-cased test recognises it
    (col79("x", "vp"), 100, True),
    ("", 100, False),
    ("JPL_FILE = de.405", 100, False),
    (col79("ACC_", "V"), 3, True),              # column 80 blank
]


@pytest.mark.parametrize("card,kind,ismaneuv", CARDS)
def test_maneuver_card_kinds(cards, card, kind, ismaneuv):
    maneuvcardtype, ismaneuvcardtype = cards
    assert maneuvcardtype(card) == kind
    assert ismaneuvcardtype(card) is ismaneuv


def test_long_card_is_read_to_512_characters(cards):
    maneuvcardtype, ismaneuvcardtype = cards
    assert maneuvcardtype(col79("A", "VP") + "x" * 2000) == 2
    assert ismaneuvcardtype("acc_" + "y" * 5000) is True


def test_init_returns_zero(corvane):
    init = native.corvane.CorvaneInit
    assert [init(0), init(12345), init(-1)] == [0, 0, 0]


def test_info_text(corvane):
    b = buf("z" * 512)
    corvane.CorvaneGetInfo(b)
    info = text(b)
    assert "9.6" in info and "Corvane" in info and "Jun 11 2025" in info
    hestal_info = buf()
    getinfo = native.hestal.getsoftwareinfo
    getinfo(b"Corvane", b"Jun 11 2025", hestal_info)
    assert info == text(hestal_info)
