"""ctypes helpers for the native libraries: loading, 513-byte text buffers,
double and integer arrays, and a small signature declaration helper."""
import ctypes
import functools
import os
import pathlib

LIBRARIES = ("hestal", "ulmeth", "horvik", "tessaly", "wexla", "dunmar", "corvane", "pelorin")

TEXT_LEN = 512
BUF_LEN = 513

c_double_p = ctypes.POINTER(ctypes.c_double)
c_int_p = ctypes.POINTER(ctypes.c_int)
c_int64_p = ctypes.POINTER(ctypes.c_int64)


def _installed_file(prefix: str) -> pathlib.Path:
    """A file of the installed wendrel distribution whose name starts with prefix."""
    from importlib import metadata

    dist = metadata.distribution("wendrel")
    for f in dist.files or ():
        if f.name.startswith(prefix):
            return pathlib.Path(dist.locate_file(f)).resolve()
    raise RuntimeError(f"the wendrel distribution holds no {prefix}*")


@functools.lru_cache(maxsize=None)
def find_libdir() -> pathlib.Path:
    """Folder holding the shared libraries under test: WENDREL_LIBDIR (a
    build tree's lib/, which holds the module too), else the installed
    package's private library folder (wendrel.libs/ beside the module)."""
    env = os.environ.get("WENDREL_LIBDIR")
    if env:
        return pathlib.Path(env).resolve()
    return _installed_file("libhestal.so").parent


@functools.lru_cache(maxsize=None)
def find_module_dir() -> pathlib.Path:
    """Folder holding the _wendrel module under test."""
    env = os.environ.get("WENDREL_LIBDIR")
    if env:
        return pathlib.Path(env).resolve()
    return _installed_file("_wendrel.").parent


@functools.lru_cache(maxsize=None)
def load(name: str) -> ctypes.CDLL:
    path = find_libdir() / f"lib{name}.so"
    # RTLD_GLOBAL is not needed: the libraries find each other through their
    # $ORIGIN run paths.
    return ctypes.CDLL(str(path))


def buf(text: str = "") -> ctypes.Array:
    """A 513-byte zero-filled text buffer, optionally holding text (cut at 512)."""
    b = ctypes.create_string_buffer(BUF_LEN)
    raw = text.encode("latin-1")[:TEXT_LEN]
    ctypes.memmove(b, raw, len(raw))
    return b


def text(b) -> str:
    """Text of a buffer up to its first zero byte."""
    return bytes(b).split(b"\0", 1)[0].decode("latin-1")


def darr(n_or_values, *, fill=0.0):
    """A ctypes double array: darr(6) zero-filled, or darr([1, 2, 3])."""
    if isinstance(n_or_values, int):
        return (ctypes.c_double * n_or_values)(*([fill] * n_or_values))
    vals = list(n_or_values)
    return (ctypes.c_double * len(vals))(*vals)


def iarr(n_or_values, ctype=ctypes.c_int):
    if isinstance(n_or_values, int):
        return (ctype * n_or_values)()
    vals = list(n_or_values)
    return (ctype * len(vals))(*vals)


def values(arr):
    return list(arr)


@functools.lru_cache(maxsize=None)
def load_internals(name: str) -> ctypes.CDLL:
    """lib<name>_internals.so: the sources of lib<name> built once more with
    their C++ internals exported, in internals/ below the libraries of a
    development build (WENDREL_BUILD_TESTS) only; lib<name> itself exports
    its C interface alone. It calls the same shared libraries (their state is
    shared); its own state is its own."""
    path = find_libdir() / "internals" / f"lib{name}_internals.so"
    if not path.is_file():
        import pytest

        pytest.skip(f"{path.name} is built in development builds only (WENDREL_BUILD_TESTS)")
    return ctypes.CDLL(str(path))


def internal(lib, name):
    """The C++ internal (mangled name) of a library: from the library when it
    exports it (one a sibling library calls), else from its internals copy."""
    try:
        return getattr(lib, name)
    except AttributeError:
        if not name.startswith("_Z"):
            raise
    return getattr(load_internals(pathlib.Path(lib._name).stem.removeprefix("lib")), name)


def declare(lib, name, restype, *argtypes):
    """Set the ctypes signature of lib.name and return the function (a C++
    internal that lib does not export comes from its internals copy)."""
    fn = internal(lib, name)
    fn.restype = restype
    fn.argtypes = list(argtypes)
    return fn


def last_error() -> str:
    b = buf()
    load("hestal").GetLastErrMsg(b)
    return text(b)


def last_info() -> str:
    b = buf()
    load("hestal").GetLastInfoMsg(b)
    return text(b)
