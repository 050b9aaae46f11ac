"""Set-up helpers of the propagator tests: the element-set key mode for a
module, and satellites stored and set up for one."""
import contextlib
import ctypes
import math

import pytest

import nativelib as nl
import native_api as native


@contextlib.contextmanager
def elset_key_mode(hestal, mode):
    """The element-set key mode set to mode, the previous one restored after."""
    get = native.hestal.GetElsetKeyMode
    setmode = native.hestal.SetElsetKeyMode
    before = get()
    setmode(mode)
    try:
        yield
    finally:
        setmode(before)


@contextlib.contextmanager
def registered(api, sets):
    """name -> key of every (line 1, line 2) element set, stored and set up;
    removed after. api holds add (TleAddSatFrLines), init (Sgp4InitSat),
    remove (Sgp4RemoveSat) and remove_elset (TleRemoveSat)."""
    keys = {}
    try:
        for name, (l1, l2) in sets.items():
            key = api.add(nl.buf(l1), nl.buf(l2))
            assert key > 0, nl.last_error()
            keys[name] = key
            assert api.init(key) == 0, nl.last_error()
        yield keys
    finally:
        for key in keys.values():
            api.remove(key)
            api.remove_elset(key)


class PelorinApi:
    """Satellites of the element-set store set up in libpelorin and states
    at minutes from epoch; every satellite that sat() of a subclass keeps in
    keys is removed from both libraries by close()."""

    def __init__(self):
        self.tes, self.pel = native.tessaly, native.pelorin
        self.tle_remove = native.tessaly.TleRemoveSat
        self.init = native.pelorin.Sgp4InitSat
        self.remove = native.pelorin.Sgp4RemoveSat
        self.mse_fn = native.pelorin.PelorinMse
        self.keys = []

    def mse(self, key, t):
        """(status, position, velocity, time in days since 1950) at t."""
        ds50 = ctypes.c_double(-1.0)
        pos, vel, llh = nl.darr(3), nl.darr(3), nl.darr(3)
        rc = self.mse_fn(key, t, ctypes.byref(ds50), pos, vel, llh)
        return rc, list(pos), list(vel), ds50.value

    def state(self, key, t):
        rc, pos, vel, _ = self.mse(key, t)
        assert rc == 0, (t, nl.last_error())
        return pos, vel

    def close(self):
        for key in self.keys:
            self.remove(key)
            self.tle_remove(key)


def api_fixture(cls):
    """A fixture named where it is assigned: an instance of cls (a
    PelorinApi), closed after the test."""

    @pytest.fixture
    def api(pelorin, tessaly):
        a = cls()
        yield a
        a.close()

    return api


def dist(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def elset_array(key):
    """The 64 fields of a stored element set (TleDataToArray), as a list."""
    xa = nl.darr(64)
    assert native.tessaly.TleDataToArray(key, xa, nl.buf()) == 0, nl.last_error()
    return list(xa)
