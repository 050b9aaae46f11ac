"""The binding kit on its own: a small probe module is compiled from the
kit's sources and exercises the conversions that the facades of this
module use for sequences, matrices, key lists, texts and the saturating
conversion."""
import importlib.util
import math
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import pytest
from hypothesis import given, settings, strategies as st

SRC = pathlib.Path(__file__).resolve().parents[1] / "src"

PROBE = r"""
#include "bindings/kit.hpp"
#include "get_set_string/get_set_string.hpp"
#include "lib/numeric.hpp"

using namespace tevra::bindings::kit;
using tevra::get_set_string::GetSetString;

namespace {

Ref array6(PyObject*, const Arguments& a) { return py_list(to_array<6>(a[0], a.name(0))); }
Ref matrix6(PyObject*, const Arguments& a) { return py_matrix6(to_matrix6(a[0], a.name(0))); }
Ref keys(PyObject*, const Arguments& a) { return py_key_list(to_key_list(a[0], a.name(0))); }
Ref key(PyObject*, const Arguments& a) { return py_int(a.i64(0)); }
Ref optional_double(PyObject*, const Arguments& a) {
  const auto v = to_optional_double(a[0], a.name(0));
  return v ? py_float(*v) : none();
}
Ref flag(PyObject*, const Arguments& a) { return py_bool(to_bool(a[0], a.name(0))); }
Ref saturate(PyObject*, const Arguments& a) { return py_int(tevra::saturating_int32(a.f64(0))); }
Ref through_buffer(PyObject*, const Arguments& a) { return py_text(GetSetString(a.text(0)).value()); }
Ref set_at(PyObject*, const Arguments& a) {
  GetSetString buffer;
  const auto position = static_cast<std::size_t>(a.i32(0));
  unwrap(buffer.set(position, a.text(1)));
  return py_int(static_cast<long long>(buffer.bytes().size()));
}
Ref valid_utf8(PyObject*, const Arguments& a) {
  char* data;
  Py_ssize_t size;
  if (PyBytes_AsStringAndSize(a[0], &data, &size) < 0) throw PythonError{};
  return py_text(tevra::get_set_string::to_valid_utf8(std::string_view(data, size)));
}
Ref pair(PyObject*, const Arguments&) {
  const double xs[3] = {1.0, 2.0, 3.0};
  return py_tuple(py_float(0.5), py_list(xs));
}
Ref fail(PyObject*, const Arguments& a) {
  unwrap(tevra::Status(tevra::Error{a.text(0)}));
  return none();
}

PyMethodDef methods[] = {
    method<"array6($module, values)\n--\n\n", array6>(),
    method<"matrix6($module, matrix)\n--\n\n", matrix6>(),
    method<"keys($module, sat_keys)\n--\n\n", keys>(),
    method<"key($module, sat_key)\n--\n\n", key>(),
    method<"optional_double($module, value)\n--\n\n", optional_double>(),
    method<"flag($module, remove_nulls=False)\n--\n\n", flag>(),
    method<"saturate($module, value)\n--\n\n", saturate>(),
    method<"through_buffer($module, text)\n--\n\n", through_buffer>(),
    method<"set_at($module, position, text)\n--\n\n", set_at>(),
    method<"valid_utf8($module, data)\n--\n\n", valid_utf8>(),
    method<"pair($module)\n--\n\n", pair>(),
    method<"fail($module, text)\n--\n\n", fail>(),
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef definition = {PyModuleDef_HEAD_INIT, "_kit_probe", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__kit_probe(void) { return PyModule_Create(&definition); }
"""


@pytest.fixture(scope="module")
def probe(tmp_path_factory):
    cxx = shutil.which("g++") or shutil.which("c++")
    include = sysconfig.get_paths()["include"]
    if cxx is None or not (pathlib.Path(include) / "Python.h").is_file():
        pytest.skip("no C++ compiler or Python headers to build the probe module")
    folder = tmp_path_factory.mktemp("kit")
    source = folder / "probe.cpp"
    source.write_text(PROBE)
    target = folder / ("_kit_probe" + sysconfig.get_config_var("EXT_SUFFIX"))
    # The stub's descriptions, as the build generates them for the kit.
    (folder / "bindings").mkdir()
    subprocess.run([sys.executable, str(SRC / "bindings" / "stub_docs.py"), str(SRC / "_wendrel.pyi"),
                    str(folder / "bindings" / "stub_docs.hpp")], check=True)
    subprocess.run([cxx, "-std=c++20", "-O1", "-shared", "-fPIC", "-fvisibility=hidden",
                    f"-I{include}", f"-I{SRC}", f"-I{folder}", str(source),
                    str(SRC / "bindings" / "kit.cpp"),
                    str(SRC / "get_set_string" / "get_set_string.cpp"), "-o", str(target)],
                   check=True, capture_output=True)
    module_spec = importlib.util.spec_from_file_location("_kit_probe", target)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


class BadItem:
    def __float__(self):
        raise ValueError("bad item")


class Sequence6:
    def __len__(self):
        return 6

    def __getitem__(self, i):
        if not 0 <= i < 6:
            raise IndexError(i)
        return i * 1.5


REFUSED = [
    ("array6", ([1, 2, 3, 4, 5],), ValueError, "expected a sequence of length 6 (got 5)"),
    ("array6", ([0] * 7,), ValueError, "expected a sequence of length 6 (got 7)"),
    ("array6", (5,), TypeError, "argument 'values': expected a sequence, got int"),
    ("array6", ({i: i for i in range(6)},), TypeError,
     "argument 'values': expected a sequence, got dict"),
    ("array6", ((x for x in range(6)),), TypeError,
     "argument 'values': expected a sequence, got generator"),
    ("array6", ([1, 2, 3, 4, 5, "6"],), TypeError,
     "argument 'values': must be real number, not str"),
    ("array6", ([1, 2, 3, 4, 5, BadItem()],), ValueError, "bad item"),
    ("matrix6", ([[0] * 6] * 5,), ValueError, "expected a sequence of length 6 (got 5)"),
    ("matrix6", ([[0] * 6] * 5 + [[0] * 5],), ValueError,
     "expected a sequence of length 6 (got 5)"),
    ("matrix6", ([[0] * 6] * 5 + [3],), TypeError,
     "argument 'matrix': expected a sequence, got int"),
    ("keys", ("12345",), TypeError, "argument 'sat_keys': expected a sequence of integers, got str"),
    ("keys", ([1, 2.0],), TypeError,
     "argument 'sat_keys': 'float' object cannot be interpreted as an integer"),
    ("keys", ([2**63],), OverflowError, "signed integer is greater than maximum"),
    ("key", (2**63,), OverflowError, "signed integer is greater than maximum"),
    ("key", (-2**63 - 1,), OverflowError, "signed integer is less than minimum"),
    ("key", (1.0,), TypeError,
     "argument 'sat_key': 'float' object cannot be interpreted as an integer"),
    ("optional_double", ("x",), TypeError, "argument 'value': must be real number, not str"),
    ("flag", ("yes",), TypeError, "argument 'remove_nulls': expected bool, got str"),
    ("set_at", (0, "x" * 513), RuntimeError, "Value exceeds buffer length"),
    ("set_at", (1, "x" * 512), RuntimeError, "Value exceeds buffer length"),
    ("set_at", (600, ""), RuntimeError, "Value exceeds buffer length"),
    ("fail", ("Demo: it failed",), RuntimeError, "Demo: it failed"),
]


@pytest.mark.parametrize("name,args,exception,message", REFUSED)
def test_refused(probe, name, args, exception, message):
    with pytest.raises(exception) as info:
        getattr(probe, name)(*args)
    assert type(info.value) is exception
    assert str(info.value) == message


def test_sequences_become_lists(probe):
    for values in ([1, 2, 3, 4, 5, 6], (1, 2, 3, 4, 5, 6), range(1, 7), Sequence6()):
        got = probe.array6(values)
        assert type(got) is list and all(type(v) is float for v in got)
        assert got == [float(v) for v in values]
    rows = tuple(tuple(float(6 * r + c) for c in range(6)) for r in range(6))
    got = probe.matrix6(matrix=rows)
    assert type(got) is list and all(type(r) is list for r in got)
    assert got == [list(r) for r in rows]  # row after row, not transposed
    assert probe.keys([]) == [] and probe.keys((-1, 0, 2**63 - 1)) == [-1, 0, 2**63 - 1]
    assert probe.key(-2**63) == -2**63


def test_results_and_optional_values(probe):
    assert probe.pair() == (0.5, [1.0, 2.0, 3.0])
    assert probe.optional_double(None) is None and probe.optional_double(2) == 2.0
    assert probe.flag() is False and probe.flag(True) is True and probe.flag(remove_nulls=0) is False


@pytest.mark.parametrize("value,expected", [
    (math.nan, 0), (-1e300, -2147483648), (1e300, 2147483647), (-2.9, -2), (2.9, 2),
    (-2147483648.0, -2147483648), (2147483647.0, 2147483647), (2147483646.5, 2147483646),
    (-0.0, 0), (math.inf, 2147483647), (-math.inf, -2147483648)])
def test_saturating_conversion(probe, value, expected):
    assert probe.saturate(value) == expected


def test_text_buffer_cuts_at_512_bytes(probe):
    assert probe.through_buffer("a" * 600) == "a" * 512
    assert probe.through_buffer("abc\0def") == "abc"
    # A cut inside a multi-byte character leaves a replacement character.
    assert probe.through_buffer("a" * 511 + "\u00e9") == "a" * 511 + "\ufffd"
    assert probe.set_at(0, "x" * 512) == 512
    assert probe.set_at(500, "y" * 12) == 0  # text from byte 500 on, after zeros


@settings(max_examples=400, deadline=None)
@given(st.binary(max_size=40) | st.lists(st.sampled_from(
    [b"\xe0", b"\xa0", b"\x80", b"\xed", b"\xf0", b"\x90", b"\xf4", b"\x8f", b"\xc2", b"\xbf",
     b"a", b"\xf5", b"\xc0", b"\xff"]), max_size=12).map(b"".join))
def test_invalid_utf8_is_replaced_as_python_does(probe, data):
    assert probe.valid_utf8(data) == data.decode("utf-8", "replace")
