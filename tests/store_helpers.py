"""Helpers of the card-store tests (sensors, observations): the keys a
store lists and the forced-count hook."""
import ctypes


def loaded_keys(get_count, get_loaded, order):
    """(status, keys) of GetLoaded with an array of GetCount keys."""
    n = get_count()
    arr = (ctypes.c_int64 * max(n, 0))()
    st = get_loaded(order, arr if n > 0 else None)
    return st, list(arr)


def check_forced_count(get_count, get_loaded, force_count, real, forced):
    """With the count forced, GetLoaded writes exactly that many keys: the
    stored ones (real, ascending) then zeros, nothing past them."""
    force_count(1, forced)
    assert get_count() == forced
    n = max(forced, 0)
    guard = (ctypes.c_int64 * (n + 4))(*([-9] * (n + 4)))
    assert get_loaded(0, guard if n else None) == 0
    got = list(guard)
    assert got[n:] == [-9] * 4  # nothing past the count
    assert got[:n] == (real + [0] * n)[:n]
