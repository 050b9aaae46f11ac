"""Messages whose misspellings and slips are the system's own: callers match
these texts as they are, so a tidy-minded correction is a fault. The two
that no export reaches ("Uknown GP element type", "postion/velocity") are
pinned by the native tests (tests/native/pelorin_messages_test.cpp)."""
import contextlib
import ctypes

import pytest

import nativelib as nl
import native_api as native
from pelorin_helpers import elset_key_mode

ISS1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"
ISS2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"


@contextlib.contextmanager
def jpl_parameters_cleared():
    """No ephemeris named; the named file and its span put back afterwards."""
    name, start, stop = nl.buf(), ctypes.c_double(), ctypes.c_double()
    native.corvane.JplGetParameters(name, ctypes.byref(start), ctypes.byref(stop))
    native.corvane.JplReset()
    try:
        yield
    finally:
        if nl.text(name).strip():
            native.corvane.JplSetParameters(name, start.value, stop.value)


def unknown_registry_key():
    """Propagates a registry key the (non-empty) tree does not hold."""
    with elset_key_mode(native.hestal, 0):
        key = native.tessaly.TleAddSatFrLines(nl.buf(ISS1), nl.buf(ISS2))
        try:
            assert native.pelorin.Sgp4InitSat(key) == 0, nl.last_error()
            ds50, pos = ctypes.c_double(), nl.darr(3)
            assert native.pelorin.PelorinMse(key + 12345, 10.0, ctypes.byref(ds50), pos, pos, pos) == 2
            return nl.last_error()
        finally:
            native.pelorin.Sgp4RemoveSat(key)
            native.tessaly.TleRemoveSat(key)


def sun_and_moon_without_ephemeris():
    with jpl_parameters_cleared():
        sun, moon = nl.darr(3), nl.darr(3)
        native.corvane.JplCompSunMoonPos(18300.0, sun, moon)
        return nl.last_error()


@pytest.mark.parametrize("trigger,message", [
    (unknown_registry_key, "FindRecPtr: search key doens't exist.".ljust(128)),
    (sun_and_moon_without_ephemeris, "JplEphem: JPL parameters haven't entered. "),
], ids=["doens't", "haven't entered"])
def test_the_message_is_recorded_as_written(trigger, message):
    assert trigger() == message
