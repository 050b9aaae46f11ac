#include "bindings/kit.hpp"

#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>

#include "bindings/stub_docs.hpp"

namespace tevra::bindings::kit {

// ---- errors -------------------------------------------------------------

void raise(PyObject* type, const std::string& text) {
  PyErr_SetString(type, text.c_str());
  throw PythonError{};
}

void raise_runtime(const std::string& text) { raise(PyExc_RuntimeError, text); }

void set_python_error() noexcept {
  try {
    throw;
  } catch (const PythonError&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error without an exception set");
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unexpected C++ exception");
  }
}

namespace {

// A TypeError just raised by converting the named argument gets the
// argument's name in front of its message; other errors pass unchanged.
[[noreturn]] void argument_error(const char* name) {
  if (PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref type_ref = Ref::steal(type), value_ref = Ref::steal(value);
    Ref traceback_ref = Ref::steal(traceback);
    Ref message = check(PyObject_Str(value_ref.get()));
    PyErr_Format(PyExc_TypeError, "argument '%s': %U", name, message.get());
  }
  throw PythonError{};
}

[[noreturn]] void type_error(const char* name, const char* expected, PyObject* value) {
  PyErr_Format(PyExc_TypeError, "expected %s, got %s", expected, Py_TYPE(value)->tp_name);
  argument_error(name);
}

}  // namespace

// ---- signatures and arguments ---------------------------------------------

Signature::Signature(const char* doc) {
  const std::string_view text(doc);
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(')', open);
  name_ = std::string(text.substr(0, open));
  std::string_view list = text.substr(open + 1, close - open - 1);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.empty() || item.front() == '$') continue;
    const std::size_t equals = item.find('=');
    parameters_.emplace_back(item.substr(0, equals));
    defaults_.push_back(nullptr);
    if (equals == std::string_view::npos) continue;
    const std::string_view value = item.substr(equals + 1);
    if (value == "None") {
      defaults_.back() = Py_None;
    } else if (value == "False") {
      defaults_.back() = Py_False;
    } else if (value == "True") {
      defaults_.back() = Py_True;
    } else {
      throw std::logic_error("unsupported default in text signature: " + std::string(doc));
    }
  }
}

std::size_t Signature::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    if (parameters_[i] == name) return i;
  }
  return parameters_.size();
}

Arguments::Arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames)
    : signature_(signature), values_(signature.size()) {
  bind_positional(nargs, args);
  if (kwnames != nullptr) {
    const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < count; ++i) {
      bind_keyword(PyTuple_GET_ITEM(kwnames, i), args[nargs + i]);
    }
  }
  check_complete();
}

Arguments::Arguments(const Signature& signature, PyObject* args, PyObject* kwargs)
    : signature_(signature), values_(signature.size()) {
  bind_positional(PyTuple_GET_SIZE(args), &PyTuple_GET_ITEM(args, 0));
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &position, &key, &value)) bind_keyword(key, value);
  }
  check_complete();
}

void Arguments::bind_positional(Py_ssize_t nargs, PyObject* const* args) {
  const auto size = static_cast<Py_ssize_t>(values_.size());
  if (nargs > size) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zd argument%s (%zd given)",
                 signature_.name().c_str(), size, size == 1 ? "" : "s", nargs);
    throw PythonError{};
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) values_[i] = args[i];
}

void Arguments::bind_keyword(PyObject* key, PyObject* value) {
  const char* key_text = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
  if (key_text == nullptr) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "keywords must be strings");
    throw PythonError{};
  }
  const std::size_t i = signature_.index_of(key_text);
  if (i == values_.size()) {
    PyErr_Format(PyExc_TypeError, "'%s' is an invalid keyword argument for %s()", key_text,
                 signature_.name().c_str());
    throw PythonError{};
  }
  if (values_[i] != nullptr) {
    PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)",
                 signature_.name().c_str(), key_text, i + 1);
    throw PythonError{};
  }
  values_[i] = value;
}

void Arguments::check_complete() {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] != nullptr) continue;
    if (!signature_.has_default(i)) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)",
                   signature_.name().c_str(), name(i), i + 1);
      throw PythonError{};
    }
    values_[i] = signature_.default_value(i);
  }
}

double Arguments::f64(std::size_t i) const {
  PyObject* value = values_[i];
  if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);  // what to_double gives, sooner
  return to_double(value, name(i));
}
std::int32_t Arguments::i32(std::size_t i) const { return to_int32(values_[i], name(i)); }
std::int64_t Arguments::i64(std::size_t i) const { return to_int64(values_[i], name(i)); }
std::string Arguments::text(std::size_t i) const { return to_text(values_[i], name(i)); }
std::string Arguments::path(std::size_t i) const { return to_path(values_[i], name(i)); }

std::optional<std::string> Arguments::optional_text(std::size_t i) const {
  if (values_[i] == Py_None) return std::nullopt;
  return to_text(values_[i], name(i));
}

std::optional<std::string> Arguments::optional_path(std::size_t i) const {
  if (values_[i] == Py_None) return std::nullopt;
  return to_path(values_[i], name(i));
}

// ---- conversions of one value ---------------------------------------------

double to_double(PyObject* value, const char* name) {
  const double out = PyFloat_AsDouble(value);
  if (out == -1.0 && PyErr_Occurred()) argument_error(name);
  return out;
}

namespace {

// An integer within [lowest, highest]; floats are refused.
long long to_integer(PyObject* value, const char* name, long long lowest, long long highest) {
  int overflow = 0;
  const long long out = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (out == -1 && PyErr_Occurred()) argument_error(name);
  if (overflow > 0 || out > highest) {
    raise(PyExc_OverflowError, "signed integer is greater than maximum");
  }
  if (overflow < 0 || out < lowest) {
    raise(PyExc_OverflowError, "signed integer is less than minimum");
  }
  return out;
}

}  // namespace

std::int64_t to_int64(PyObject* value, const char* name) {
  return to_integer(value, name, INT64_MIN, INT64_MAX);
}

std::int32_t to_int32(PyObject* value, const char* name) {
  return static_cast<std::int32_t>(to_integer(value, name, INT32_MIN, INT32_MAX));
}

std::string to_text(PyObject* value, const char* name) {
  if (!PyUnicode_Check(value)) type_error(name, "str", value);
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) argument_error(name);
  return std::string(utf8, static_cast<std::size_t>(size));
}

std::string to_path(PyObject* value, const char* name) {
  std::string text = to_text(value, name);
  if (text.find('\0') != std::string::npos) raise(PyExc_ValueError, "embedded null byte");
  return text;
}

std::optional<double> to_optional_double(PyObject* value, const char* name) {
  if (value == Py_None) return std::nullopt;
  return to_double(value, name);
}

bool to_bool(PyObject* value, const char* name) {
  if (value == Py_True) return true;
  if (value == Py_False) return false;
  if (PyLong_Check(value)) return to_int64(value, name) != 0;
  type_error(name, "bool", value);
}

std::vector<double> to_doubles(PyObject* value, std::size_t length, const char* name) {
  if (!PySequence_Check(value)) type_error(name, "a sequence", value);
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) argument_error(name);
  if (static_cast<std::size_t>(size) != length) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length %zu (got %zd)", length, size);
    throw PythonError{};
  }
  std::vector<double> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(value, static_cast<Py_ssize_t>(i)));
    if (!item) argument_error(name);
    out[i] = to_double(item.get(), name);
  }
  return out;
}

std::array<double, 36> to_matrix6(PyObject* value, const char* name) {
  if (!PySequence_Check(value)) type_error(name, "a sequence", value);
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) argument_error(name);
  if (size != 6) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length 6 (got %zd)", size);
    throw PythonError{};
  }
  std::array<double, 36> out{};
  for (std::size_t row = 0; row < 6; ++row) {
    Ref item = Ref::steal(PySequence_GetItem(value, static_cast<Py_ssize_t>(row)));
    if (!item) argument_error(name);
    const std::vector<double> values = to_doubles(item.get(), 6, name);
    std::copy(values.begin(), values.end(), out.begin() + static_cast<std::ptrdiff_t>(6 * row));
  }
  return out;
}

std::vector<std::int64_t> to_key_list(PyObject* value, const char* name) {
  if (PyUnicode_Check(value) || !PySequence_Check(value)) {
    type_error(name, "a sequence of integers", value);
  }
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) argument_error(name);
  std::vector<std::int64_t> out(static_cast<std::size_t>(size));
  const bool list = PyList_CheckExact(value);
  for (Py_ssize_t i = 0; i < size; ++i) {
    // A plain int of a list is read in place: reading it runs no Python code.
    if (list && i < PyList_GET_SIZE(value)) {
      PyObject* borrowed = PyList_GET_ITEM(value, i);
      if (PyLong_CheckExact(borrowed)) {
        out[static_cast<std::size_t>(i)] = to_int64(borrowed, name);
        continue;
      }
    }
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    if (!item) argument_error(name);
    out[static_cast<std::size_t>(i)] = to_int64(item.get(), name);
  }
  return out;
}

// ---- results ------------------------------------------------------------

Ref none() { return Ref::borrow(Py_None); }
Ref py_float(double value) { return check(PyFloat_FromDouble(value)); }
Ref py_int(long long value) { return check(PyLong_FromLongLong(value)); }
Ref py_bool(bool value) { return Ref::borrow(value ? Py_True : Py_False); }

Ref py_text(std::string_view utf8) {
  return check(PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace"));
}

// Result lists and tuples are taken out of the cycle collector's tracking
// once they are filled, so that results a caller keeps cost the collector
// nothing: an untracked object is never visited by a collection, whereas
// every kept tracked container is scanned again by each full collection.
//
// Why it is safe. Only containers can close a reference cycle, and a result
// list made here holds numbers only (a matrix: lists of numbers), a result
// tuple only numbers, texts and such lists; so as made, none of them can be
// part of a cycle, and reference counting alone frees them. The tuple stays
// so (it is immutable): this is the interpreter's own rule for tuples,
// which it applies at the first collection a tuple lives through. A list,
// unlike a dict, is not tracked again when the caller later stores a
// container in it. Then:
// - nothing is ever freed early: the collector counts references held by
//   an object it does not track as references from outside, so whatever
//   the list holds stays alive while the list does, and is collected as
//   usual once the list has let go of it;
// - the one case left to reference counting alone is a cycle closed
//   through the result itself (a result list made to hold, directly or
//   through what it holds, a reference back to itself or to its tuple):
//   such a cycle is not collected, as with any object that takes no part
//   in collection. A caller who builds such structures can hand them over
//   to the collector by copying the list (list(x)), which is tracked.
// Both follow from the collector's algorithm (it only subtracts references
// held by tracked objects of the generation it collects), so this holds for
// every CPython version that has PyObject_GC_UnTrack.
namespace {

Ref untracked(Ref container) {
  PyObject_GC_UnTrack(container.get());
  return container;
}

}  // namespace

Ref try_py_list(std::span<const double> values) noexcept {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return list;
  PyObject** items = reinterpret_cast<PyListObject*>(list.get())->ob_item;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = PyFloat_FromDouble(values[i]);
    if (item == nullptr) return Ref();  // the list, its empty slots included, goes with `list`
    items[i] = item;
  }
  return untracked(std::move(list));
}

Ref py_list(std::span<const double> values) {
  Ref list = try_py_list(values);
  if (!list) throw PythonError{};
  return list;
}

Ref py_matrix6(const std::array<double, 36>& rows) {
  Ref list = check(PyList_New(6));
  for (std::size_t row = 0; row < 6; ++row) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(row),
                    py_list(std::span<const double>(rows.data() + 6 * row, 6)).release());
  }
  return untracked(std::move(list));
}

Ref py_key_list(std::span<const std::int64_t> keys) {
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(keys.size())));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), py_int(keys[i]).release());
  }
  return untracked(std::move(list));
}

Ref result_tuple(std::span<Ref> items) {
  Ref tuple = check(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  bool holds_tracked = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    holds_tracked = holds_tracked || PyObject_GC_IsTracked(items[i].get());
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), items[i].release());
  }
  return holds_tracked ? std::move(tuple) : untracked(std::move(tuple));
}

// ---- types --------------------------------------------------------------

namespace {

// The stub's one-line description of a class ("" as member) or of one of
// its members, or null.
const char* stub_description(std::string_view owner, std::string_view member) {
  for (const stub::Description& entry : stub::descriptions) {
    if (owner == entry.owner && member == entry.member) return entry.text;
  }
  return nullptr;
}

// A method's documentation: its text signature, then its description. The
// texts live as long as the classes, that is as long as the process.
const char* method_doc(const char* signature, const char* text) {
  static std::deque<std::string> docs;
  const std::string_view before(signature == nullptr ? "" : signature);
  if (before.ends_with(text)) return signature;  // described already
  return docs.emplace_back(std::string(before) + text).c_str();
}

// Gives the methods and properties of a class their descriptions.
void describe_members(std::string_view owner, const TypeSpec& description) {
  for (PyMethodDef* m = description.methods; m != nullptr && m->ml_name != nullptr; ++m) {
    if (const char* text = stub_description(owner, m->ml_name)) m->ml_doc = method_doc(m->ml_doc, text);
  }
  for (PyGetSetDef* p = description.properties; p != nullptr && p->name != nullptr; ++p) {
    if (const char* text = stub_description(owner, p->name)) p->doc = text;
  }
}

}  // namespace

Ref make_type(const TypeSpec& description) {
  const std::string_view qualified(description.name);
  const std::string_view owner = qualified.substr(qualified.rfind('.') + 1);
  describe_members(owner, description);
  // The text signature (when it can be made from Python), then the
  // description; the type keeps its own copy.
  std::string doc = description.doc == nullptr ? "" : description.doc;
  if (const char* text = stub_description(owner, "")) doc += text;
  std::vector<PyType_Slot> slots;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(description.dealloc)});
  if (!doc.empty()) slots.push_back({Py_tp_doc, doc.data()});
  if (description.constructor != nullptr) {
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(description.constructor)});
  }
  if (description.methods != nullptr) slots.push_back({Py_tp_methods, description.methods});
  if (description.properties != nullptr) slots.push_back({Py_tp_getset, description.properties});
  slots.push_back({0, nullptr});
  unsigned flags = Py_TPFLAGS_DEFAULT;
  if (description.constructor == nullptr) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  PyType_Spec python_type{description.name, description.basicsize, 0, flags, slots.data()};
  return check(PyType_FromSpec(&python_type));
}

void set_constants(PyObject* type, std::span<const Constant> constants) {
  for (const Constant& constant : constants) {
    Ref value = py_int(constant.value);
    check_status(PyObject_SetAttrString(type, constant.name, value.get()));
  }
}

// ---- facades ------------------------------------------------------------

void check_version(const std::string& info) {
  constexpr const char* version = "9.6";
  if (info.find(version) == std::string::npos) {
    raise_runtime(std::string("Expected DLL ") + version + " inconsistent with " + info);
  }
}

Ref facade_info(PyObject* self) { return py_text(unbox<Facade>(self).info); }

}  // namespace tevra::bindings::kit
