"""Argument conversions of the binding layer and their exact errors, seen
through the time and main facades (the same kit serves every class)."""

import numpy as np
import pytest

import _wendrel
import native_api as native

T = _wendrel.TimeInterface()
M = _wendrel.MainInterface()


class BadFloat:
    def __float__(self):
        raise ValueError("no float here")


class Indexable:
    def __index__(self):
        return 1999


def year_doy(*args, **kwargs):
    return T.year_doy_to_ds50(*args, **kwargs)


REFUSED = [
    # (call, exception, exact message)
    (lambda: year_doy(2**31, 1.0), OverflowError, "signed integer is greater than maximum"),
    (lambda: year_doy(-2**31 - 1, 1.0), OverflowError, "signed integer is less than minimum"),
    (lambda: year_doy(2**80, 1.0), OverflowError, "signed integer is greater than maximum"),
    (lambda: year_doy(1.0, 1.0), TypeError,
     "argument 'year': 'float' object cannot be interpreted as an integer"),
    (lambda: year_doy("2020", 1.0), TypeError,
     "argument 'year': 'str' object cannot be interpreted as an integer"),
    (lambda: year_doy(2020, "1"), TypeError, "argument 'doy': must be real number, not str"),
    (lambda: year_doy(2020, None), TypeError,
     "argument 'doy': must be real number, not NoneType"),
    (lambda: year_doy(2020, BadFloat()), ValueError, "no float here"),
    (lambda: year_doy(2020), TypeError,
     "year_doy_to_ds50() missing required argument 'doy' (pos 2)"),
    (lambda: year_doy(), TypeError,
     "year_doy_to_ds50() missing required argument 'year' (pos 1)"),
    (lambda: year_doy(2020, 1.0, 3), TypeError,
     "year_doy_to_ds50() takes at most 2 arguments (3 given)"),
    (lambda: year_doy(2020, 1.0, yr=3), TypeError,
     "'yr' is an invalid keyword argument for year_doy_to_ds50()"),
    (lambda: year_doy(2020, year=3), TypeError,
     "argument for year_doy_to_ds50() given by name ('year') and position (1)"),
    (lambda: T.ymd_components_to_ds50(2024, 1, 1, 0, 0.0, 0), TypeError,
     "argument 'minute': 'float' object cannot be interpreted as an integer"),
    (lambda: T.dtg_to_ds50(b"24001"), TypeError, "argument 'dtg': expected str, got bytes"),
    (lambda: T.load_constants(3), TypeError, "argument 'path': expected str, got int"),
    (lambda: T.load_constants(path="a\0b"), ValueError, "embedded null byte"),
    (lambda: T.clear_constants(1), TypeError,
     "clear_constants() takes at most 0 arguments (1 given)"),
    (lambda: _wendrel.MainInterface(3), TypeError,
     "argument 'file_name': expected str, got int"),
    (lambda: _wendrel.MainInterface(file="x"), TypeError,
     "'file' is an invalid keyword argument for MainInterface()"),
    (lambda: _wendrel.AstroInterface(None), TypeError,
     "AstroInterface() takes at most 0 arguments (1 given)"),
    (lambda: setattr(M, "key_mode", 1.0), TypeError,
     "argument 'mode': 'float' object cannot be interpreted as an integer"),
    (lambda: setattr(M, "elset_key_mode", 2**31), OverflowError,
     "signed integer is greater than maximum"),
    (lambda: setattr(M, "duplicate_key_mode", "1"), TypeError,
     "argument 'mode': 'str' object cannot be interpreted as an integer"),
    (lambda: setattr(_wendrel.EnvironmentInterface(), "geopotential_model", 72.0), TypeError,
     "argument 'geo_model': 'float' object cannot be interpreted as an integer"),
    (lambda: setattr(_wendrel.EnvironmentInterface(), "fundamental_catalog", None), TypeError,
     "argument 'catalog': 'NoneType' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize("call,exception,message", REFUSED)
def test_refused_argument(call, exception, message):
    with pytest.raises(exception) as info:
        call()
    assert type(info.value) is exception
    assert str(info.value) == message


@pytest.fixture(scope="module")
def yrdays():
    return native.horvik.YrDaysToUTC


@pytest.mark.parametrize("year,doy", [
    (True, 1.0),                 # bool is an int
    (np.int32(1999), 45.5),      # objects with __index__
    (Indexable(), 45.5),
    (1999, 45),                  # int for a float
    (1999, np.float64(45.25)),
    (1999, np.float32(45.25)),
    (-2**31, 1.0),               # the ends of the 32-bit range pass
    (2**31 - 1, 1.0),
])
def test_accepted_argument(yrdays, year, doy):
    expected = yrdays(int(year.__index__() if hasattr(year, "__index__") else year), float(doy))
    got = T.year_doy_to_ds50(year, doy)
    assert type(got) is float
    assert got == expected or (got != got and expected != expected)


def test_keywords_in_any_order():
    assert T.year_doy_to_ds50(doy=32.0, year=2001) == T.year_doy_to_ds50(2001, 32.0)
    assert T.ymd_components_to_ds50(second=0, minute=0, hour=0, day=1, month=1, year=2024) == \
        T.ymd_components_to_ds50(2024, 1, 1, 0, 0, 0.0)


def test_optional_text_accepts_none_by_position_and_keyword():
    for obj in (_wendrel.MainInterface(None), _wendrel.MainInterface(file_name=None),
                _wendrel.TimeInterface(None), _wendrel.EnvironmentInterface(file_name=None)):
        assert "9.6" in obj.info


def test_a_failing_setter_conversion_leaves_the_value():
    before = M.duplicate_key_mode
    with pytest.raises(TypeError):
        M.duplicate_key_mode = 0.5
    assert M.duplicate_key_mode == before
