"""The named constants of the public C headers (status codes, time types,
array slots), read from the headers themselves, so that the tests use the
names the native code uses."""
import functools
import pathlib
import re

import pytest

REPO = pathlib.Path(__file__).resolve().parents[1]
# Folders of the tree that hold no sources.
_SKIPPED = {"build", "dist", "tests", "bench", "docs", "examples", "assets", "tools"}


@functools.lru_cache(maxsize=None)
def header_path(name):
    """The public header of this name in the source tree (in an include
    folder); skips the calling test when the tree is not beside the tests."""
    for top in sorted(REPO.iterdir()):
        if top.is_dir() and not top.name.startswith(".") and top.name not in _SKIPPED:
            for path in sorted(top.rglob(name)):
                if path.parent.name == "include":
                    return path
    pytest.skip(f"header {name} not found beside the tests", allow_module_level=True)


@functools.lru_cache(maxsize=None)
def enum_constants(name):
    """NAME -> value of the enumerators of the C part of a public header."""
    source = header_path(name).read_text()
    source = re.sub(r"/\*.*?\*/", " ", source, flags=re.S)
    source = re.sub(r"//[^\n]*", " ", source)
    source = re.split(r"\bnamespace\s+\w+\s*\{", source)[0]
    values = {}
    for body in re.findall(r"\benum\s*\{(.*?)\}", source, flags=re.S):
        value = -1
        for item in filter(None, (part.strip() for part in body.split(","))):
            enumerator, _, given = (word.strip() for word in item.partition("="))
            value = int(given, 0) if given else value + 1
            values[enumerator] = value
    return values


class _Constants:
    """The enumerators of one header as attributes (pelorin_h.GP_ERR_NONE)."""

    def __init__(self, name):
        self._name = name

    def __getattr__(self, enumerator):
        values = enum_constants(self._name)
        if enumerator not in values:
            raise AttributeError(f"{self._name} names no {enumerator}")
        return values[enumerator]


pelorin_h = _Constants("pelorin.h")


def slots(array, start, count=3):
    """count slots of an array from the slot named start."""
    return array[start:start + count]
