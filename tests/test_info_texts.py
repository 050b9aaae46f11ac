"""Every library's information text names the family version."""
import pytest

from nativelib import buf, text
import native_api as native

INFO = [
    ("hestal", "HestalGetInfo"),
    ("ulmeth", "EnvGetInfo"),
    ("horvik", "HorvikGetInfo"),
    ("tessaly", "TleGetInfo"),
    ("wexla", "ObsGetInfo"),
    ("dunmar", "SensorGetInfo"),
    ("corvane", "CorvaneGetInfo"),
]


@pytest.mark.parametrize("lib,fn", INFO)
def test_info_text_contains_version(lib, fn):
    b = buf("x" * 512)
    getattr(native.library(lib), fn)(b)
    t = text(b)
    assert "9.6" in t
    assert len(t) <= 512
