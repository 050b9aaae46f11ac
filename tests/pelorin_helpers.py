"""Set-up helpers of the propagator tests: the element-set key mode for a
module, and satellites stored and set up for one."""
import contextlib
import ctypes

import nativelib as nl


@contextlib.contextmanager
def elset_key_mode(hestal, mode):
    """The element-set key mode set to mode, the previous one restored after."""
    get = nl.declare(hestal, "GetElsetKeyMode", ctypes.c_int)
    setmode = nl.declare(hestal, "SetElsetKeyMode", ctypes.c_int, ctypes.c_int)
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
