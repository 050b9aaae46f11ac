"""Shared test harness.

Native libraries are loaded with ctypes from the installed package (its
private folder site-packages/wendrel.libs/), or from WENDREL_LIBDIR when it
is set (a build tree's lib/ folder, which holds the module as well).
"""
import os
import pathlib
import sys

import pytest

from nativelib import LIBRARIES, find_libdir, load  # noqa: F401

# A build tree's lib/ folder also holds the _wendrel module.
if os.environ.get("WENDREL_LIBDIR"):
    sys.path.insert(0, str(pathlib.Path(os.environ["WENDREL_LIBDIR"]).resolve()))

SHARED = pathlib.Path(__file__).resolve().parents[1].parent / "shared"
SHARED_DATA = SHARED / "data"


@pytest.fixture(scope="session")
def libdir():
    return find_libdir()


@pytest.fixture(scope="session")
def native():
    """native('hestal') -> the ctypes CDLL of libhestal (loaded once)."""
    return load


@pytest.fixture(scope="session")
def hestal():
    return load("hestal")


@pytest.fixture(scope="session")
def ulmeth():
    return load("ulmeth")


@pytest.fixture(scope="session")
def horvik():
    return load("horvik")


@pytest.fixture(scope="session")
def tessaly():
    return load("tessaly")


@pytest.fixture(scope="session")
def corvane():
    return load("corvane")


@pytest.fixture(scope="session")
def pelorin():
    return load("pelorin")


@pytest.fixture(scope="session")
def shared_data():
    """The folder of shared test data; skips when it is not beside the project."""
    if not SHARED_DATA.is_dir():
        pytest.skip(f"shared test data not found at {SHARED_DATA}")
    return SHARED_DATA
