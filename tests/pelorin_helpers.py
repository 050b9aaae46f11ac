"""Set-up helpers of the propagator tests: the element-set key mode for a
module, and satellites stored and set up for one."""
import contextlib
import ctypes
import math

import numpy as np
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


class BatchApi:
    """Single propagations, batches, fixed-step ephemerides and last
    propagation times through the exports."""

    def __init__(self):
        tes, pel = native.tessaly, native.pelorin
        self.add = tes.TleAddSatFrLines
        self.load_file = tes.TleLoadFile
        self.count = tes.TleGetCount
        self.loaded = tes.TleGetLoaded
        self.to_array = tes.TleDataToArray
        self.tle_remove = tes.TleRemoveSat
        self.init = pel.Sgp4InitSat
        self.remove = pel.Sgp4RemoveSat
        self.posvel_fn = pel.PelorinDs50UtcPosVel
        self.ds50_fn = pel.PelorinDs50UTC
        self.all_fn = pel.PelorinAllSats
        self.gen_fn = pel.Sgp4GenEphems

    def single(self, key, ds50):
        """(status, state of 6, last error text) on the scalar path."""
        p, v = nl.darr(3), nl.darr(3)
        st = self.posvel_fn(key, ds50, p, v)
        return st, list(p) + list(v), nl.last_error() if st else ""

    def batch(self, keys, ds50):
        rows = nl.darr(6 * len(keys), fill=-7.0)
        st = self.all_fn((ctypes.c_int64 * len(keys))(*keys), len(keys), ds50, rows)
        return st, np.array(rows[:]).reshape(-1, 6), nl.last_error() if st else ""

    def ephemeris(self, key, start, stop, step, size=4000):
        arr = nl.darr(7 * size)
        n = ctypes.c_int(-1)
        st = self.gen_fn(key, start, stop, step, 1, size, arr, ctypes.byref(n))
        return st, np.array(arr[: 7 * n.value]).reshape(-1, 7), nl.last_error() if st else ""

    def lastmse(self, key):
        mse = ctypes.c_double(0.0)
        p, v, llh = nl.darr(3), nl.darr(3), nl.darr(3)
        self.ds50_fn(key, 0.0, ctypes.byref(mse), p, v, llh)
        return mse.value

    def epoch(self, key):
        return elset_array(key)[1]
