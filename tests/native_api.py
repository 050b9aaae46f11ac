"""The native libraries with every export's ctypes prototype taken from its
public header, so a header change is the one place a prototype changes.

    import native_api as native
    native.corvane.KepToPosVel(kep, pos, vel)
    native.horvik.SplitTai        # structures the headers define

The headers are flat C: each `WENDREL_EXPORT <type> <name>(<params>);` in
them becomes one ctypes function with argtypes and restype set. Pointers and
arrays of double/int/int64_t are POINTER(...) (a ctypes array, byref() or
None passes), char pointers and arrays are c_char_p (a bytes value or a
create_string_buffer passes), structures are ctypes.Structure types built
from the header's `typedef struct`. Declarations in C++ sections (references,
std:: types, default arguments) are not part of the C interface and are left
out.

native.internals("corvane") is the same over the library's internals copy
(development builds), whose exports work on the copy's own state; C++
internals by mangled name stay local through nativelib.declare, which
takes them from that copy when the shipped library does not export them.

Each function is a fresh ctypes object of its own, so a test that needs a
deliberately different prototype (lib[name] on the CDLL) never changes the
one declared here.
"""
import ctypes
import functools
import pathlib
import re

from nativelib import load, load_internals

ROOT = pathlib.Path(__file__).resolve().parents[1]

# The public header first, then the headers of the test hooks, exports of
# development builds only (beside the library's sources).
HEADERS = {
    "hestal": ("family/hestal/include/hestal.h",),
    "ulmeth": ("family/ulmeth/include/ulmeth.h",),
    "horvik": ("family/horvik/include/horvik.h",),
    "tessaly": ("family/tessaly/include/tessaly.h", "family/tessaly/src/tessaly_testhooks.h"),
    "wexla": ("family/wexla/include/wexla.h", "family/wexla/src/wexla_testhooks.h"),
    "dunmar": ("family/dunmar/include/dunmar.h", "family/dunmar/src/dunmar_testhooks.h"),
    "corvane": ("Corvane/include/corvane.h",),
    "pelorin": ("DllExports/Sgp4/include/pelorin.h",),
}

SCALARS = {
    "void": None,
    "char": ctypes.c_char,
    "bool": ctypes.c_bool,
    "int": ctypes.c_int,
    "int32_t": ctypes.c_int32,
    "int64_t": ctypes.c_int64,
    "uint32_t": ctypes.c_uint32,
    "uint64_t": ctypes.c_uint64,
    "size_t": ctypes.c_size_t,
    "float": ctypes.c_float,
    "double": ctypes.c_double,
}

_COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)
_STRUCT = re.compile(r"typedef\s+struct\s+(\w+)\s*\{([^}]*)\}\s*\1\s*;")
_EXPORT = re.compile(r"WENDREL_EXPORT\s+([^;{}()]*?)\b(\w+)\s*\(([^(){};]*)\)\s*;")
_DECL = re.compile(r"^(?P<type>(?:const\s+)?\w+(?:\s*\*)*)\s*(?P<name>\w+)?\s*(?P<array>\[\s*\d*\s*\])?$")


class HeaderError(ValueError):
    """A declaration of the headers this reader cannot turn into ctypes."""


def _source(relpath: str) -> str:
    text = (ROOT / relpath).read_text()
    text = _COMMENT.sub(" ", text)
    return "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))


def _parts(decl: str) -> re.Match:
    """Type, name and array bounds of one declaration, its stars next to the
    type ('double *v' reads as 'double* v')."""
    m = _DECL.match(" ".join(decl.replace("*", " * ").split()).replace(" *", "*"))
    if not m:
        raise HeaderError(f"cannot read the declaration {decl!r}")
    return m


def _ctype(decl: str, structs: dict, *, param: bool):
    """The ctypes type of one declaration: 'const double v[3]', 'char* s',
    'int64_t key', 'SplitTai t', 'void** slot'. An array is a pointer as a
    parameter and an array as a structure member."""
    m = _parts(decl)
    base = m["type"].removeprefix("const").strip()
    stars = base.count("*") + (1 if m["array"] and param else 0)
    base = base.rstrip("*").strip()
    if base in SCALARS:
        t = SCALARS[base]
    elif base in structs:
        t = structs[base]
    else:
        raise HeaderError(f"unknown type {base!r} in {decl!r}")
    if m["array"] and not param:
        return t * int(m["array"].strip("[] "))
    if stars == 0:
        return t
    if base == "char" and stars == 1:
        return ctypes.c_char_p
    if base == "void" and stars == 1:
        return ctypes.c_void_p
    if base == "void":
        t, stars = ctypes.c_void_p, stars - 1
    for _ in range(stars):
        t = ctypes.POINTER(t)
    return t


def _is_c(ret: str, params: str) -> bool:
    return not any(tok in ret + params for tok in ("::", "&", "=", "extern", "class", "<"))


@functools.lru_cache(maxsize=None)
def structures() -> dict:
    """Every `typedef struct` of the headers as a ctypes.Structure."""
    structs: dict = {}
    for paths in HEADERS.values():
        for path in paths:
            for name, body in _STRUCT.findall(_source(path)):
                fields = [f.strip() for f in body.split(";") if f.strip()]
                members = [(_parts(f)["name"], _ctype(f, structs, param=False)) for f in fields]
                structs[name] = type(name, (ctypes.Structure,), {"_fields_": members})
    return structs


@functools.lru_cache(maxsize=None)
def prototypes(library: str) -> dict:
    """name -> (restype, [argtypes]) of every C export in the library's headers."""
    structs = structures()
    protos = {}
    for path in HEADERS[library]:
        for ret, name, params in _EXPORT.findall(_source(path)):
            if not _is_c(ret, params):
                continue
            restype = _ctype(ret.strip(), structs, param=False)
            params = params.strip()
            args = [] if params in ("", "void") else [
                _ctype(p.strip(), structs, param=True) for p in params.split(",")]
            protos[name] = (restype, args)
    return protos


class Library:
    """One native library: attribute access gives the export declared from
    the header; .dll is the ctypes CDLL itself."""

    def __init__(self, name: str, dll: ctypes.CDLL | None = None):
        self.name = name
        self.dll = load(name) if dll is None else dll
        self._protos = prototypes(name)

    def __getattr__(self, export: str):
        if export in ("_handle", "_name"):  # what ctypes' in_dll and friends read
            return getattr(self.dll, export)
        if export.startswith("_") or export not in self._protos:
            raise AttributeError(f"lib{self.name}'s headers declare no {export}")
        restype, argtypes = self._protos[export]
        fn = self.dll[export]
        fn.restype = restype
        fn.argtypes = argtypes
        setattr(self, export, fn)
        return fn

    def __dir__(self):
        return sorted(self._protos)


@functools.lru_cache(maxsize=None)
def library(name: str) -> Library:
    return Library(name)


@functools.lru_cache(maxsize=None)
def internals(name: str) -> Library:
    """The library's internals copy (development builds; the test skips
    otherwise) with the same header prototypes: its exports work on the
    copy's own state, the one its C++ internals see."""
    return Library(name, load_internals(name))


class Exports:
    """The exports of every library under one name (export names are unique
    across the headers): native.exports.UTCToTAI is native.horvik.UTCToTAI."""

    def __getattr__(self, export: str):
        for name in HEADERS:
            if export in prototypes(name):
                return getattr(library(name), export)
        raise AttributeError(f"no header declares {export}")


exports = Exports()


class Namespace:
    """Functions the tests name themselves (C++ internals with local
    prototypes, exports under a short name) in front of every export:
    ns.kepler is what the test set, ns.KepToPosVel native.corvane's. Items
    (ns["kepler"]) are attributes."""

    def __getattr__(self, name: str):
        if name.startswith("_"):
            raise AttributeError(name)
        return getattr(exports, name)

    def __getitem__(self, name: str):
        return getattr(self, name)

    def __setitem__(self, name: str, fn) -> None:
        setattr(self, name, fn)


def __getattr__(name: str):
    if name in HEADERS:
        return library(name)
    if name in structures():
        return structures()[name]
    raise AttributeError(name)
