// The binding kit: everything the Python classes of the module share.
//
// Heap types deriving from object whose documentation is the text signature
// followed by the type stub's one-line description (of the class and of each
// method and property, set by make_type), argument parsing by the signature's parameter names, argument and result
// conversions, properties, facade construction and the mapping of C++
// failures to Python exceptions. Every entry point the interpreter calls is
// made by a template of this file and catches everything (but the forced
// unwind of a thread the interpreter ends, which it hands on).
#ifndef TEVRA_BINDINGS_KIT_HPP
#define TEVRA_BINDINGS_KIT_HPP

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace tevra::bindings::kit {

// ---- errors -------------------------------------------------------------

// Thrown once a Python exception is set; the entry point returns the error.
struct PythonError {};

[[noreturn]] void raise(PyObject* type, const std::string& text);
[[noreturn]] void raise_runtime(const std::string& text);
// The Python exception of the current C++ exception (entry points only).
void set_python_error() noexcept;

template <class T>
T unwrap(Result<T> result) {
  if (!result.ok()) raise_runtime(result.error());
  return std::move(result.value());
}

inline void unwrap(const Status& status) {
  if (!status.ok()) raise_runtime(status.error());
}

// ---- the interpreter lock ------------------------------------------------

// Lets other Python threads run while this one does native work that
// touches no Python object: the lock is given up on construction and taken
// back on destruction (also when the work throws). Nothing is given up
// while this is the interpreter's only thread: no one could take the lock,
// and a single-threaded caller pays nothing for it.
//
// Taking the lock back may not return: while the interpreter finalises, it
// ends a thread that asks for the lock with pthread_exit, whose forced
// unwind passes through this destructor and every frame up to the
// interpreter's. None of them may be noexcept (that aborts the process), and
// the entry points' catch-alls hand that unwind on (see guard).
class ReleasedLock {
 public:
  ReleasedLock() : ReleasedLock(other_threads()) {}
  // Gives the lock up only when `release` is true.
  explicit ReleasedLock(bool release) : state_(release ? PyEval_SaveThread() : nullptr) {}
  ReleasedLock(const ReleasedLock&) = delete;
  ReleasedLock& operator=(const ReleasedLock&) = delete;
  ~ReleasedLock() noexcept(false) {
    if (state_ != nullptr) PyEval_RestoreThread(state_);
  }

  // Whether the interpreter has a thread besides this one. Reads the
  // interpreter's list of threads without the runtime's lock of that list:
  // only the head and this thread's own successor are read, and neither is
  // followed, so a thread being added or removed at this moment can only
  // make this answer late, never unsafe.
  static bool other_threads() {
    PyThreadState* self = PyThreadState_Get();
    PyThreadState* first = PyInterpreterState_ThreadHead(PyThreadState_GetInterpreter(self));
    return first != self || PyThreadState_Next(first) != nullptr;
  }

 private:
  PyThreadState* state_;
};

// Work(args...) without the interpreter lock. The work and its arguments
// must be native values: it may neither read nor make a Python object, nor
// raise a PythonError; what it returns is turned into Python objects by the
// caller once the lock is back.
template <class Work, class... Args>
decltype(auto) unlocked(Work&& work, Args&&... args) {
  ReleasedLock released;
  return std::forward<Work>(work)(std::forward<Args>(args)...);
}

// ---- owned references ---------------------------------------------------

class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* object) { return Ref(object); }
  static Ref borrow(PyObject* object) {
    Py_XINCREF(object);
    return Ref(object);
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

// A new reference from the API, or the API's error thrown.
inline Ref check(PyObject* object) {
  if (object == nullptr) throw PythonError{};
  return Ref::steal(object);
}

inline void check_status(int status) {
  if (status < 0) throw PythonError{};
}

// ---- signatures and arguments ---------------------------------------------

// Fixed text usable as a template argument.
template <std::size_t N>
struct Text {
  char value[N];
  constexpr Text(const char (&text)[N]) { std::copy_n(text, N, value); }
};

// The parameters of a text signature "name($self, a, b=None)\n--\n\n".
class Signature {
 public:
  explicit Signature(const char* doc);
  const std::string& name() const { return name_; }
  std::size_t size() const { return parameters_.size(); }
  const std::string& parameter(std::size_t i) const { return parameters_[i]; }
  bool has_default(std::size_t i) const { return defaults_[i] != nullptr; }
  // The default of a parameter (None, False or True; borrowed).
  PyObject* default_value(std::size_t i) const { return defaults_[i]; }
  std::size_t index_of(std::string_view name) const;

 private:
  std::string name_;
  std::vector<std::string> parameters_;
  std::vector<PyObject*> defaults_;
};

// Arguments bound to the parameters of a signature, by position or by
// keyword; a parameter left out reads as its default. Borrowed references.
class Arguments {
 public:
  Arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
            PyObject* kwnames);
  Arguments(const Signature& signature, PyObject* args, PyObject* kwargs);

  PyObject* operator[](std::size_t i) const { return values_[i]; }
  const char* name(std::size_t i) const { return signature_.parameter(i).c_str(); }

  double f64(std::size_t i) const;
  std::int32_t i32(std::size_t i) const;
  std::int64_t i64(std::size_t i) const;
  std::string text(std::size_t i) const;
  std::optional<std::string> optional_text(std::size_t i) const;
  std::string path(std::size_t i) const;
  std::optional<std::string> optional_path(std::size_t i) const;

 private:
  void bind_positional(Py_ssize_t nargs, PyObject* const* args);
  void bind_keyword(PyObject* key, PyObject* value);
  void check_complete();

  // The bound values: inline for the few parameters of most signatures, so
  // that a call allocates nothing; on the heap beyond that.
  class Values {
   public:
    explicit Values(std::size_t size) : size_(size) {
      if (size > inline_.size()) heap_.assign(size, nullptr);
    }
    std::size_t size() const { return size_; }
    PyObject*& operator[](std::size_t i) { return size_ > inline_.size() ? heap_[i] : inline_[i]; }
    PyObject* operator[](std::size_t i) const {
      return size_ > inline_.size() ? heap_[i] : inline_[i];
    }

   private:
    std::array<PyObject*, 8> inline_{};
    std::vector<PyObject*> heap_;
    std::size_t size_;
  };

  const Signature& signature_;
  Values values_;
};

// ---- conversions of one value ---------------------------------------------

// Each raises TypeError prefixed "argument '<name>': " when the value has
// the wrong type; other errors pass through unchanged.
double to_double(PyObject* value, const char* name);
std::int32_t to_int32(PyObject* value, const char* name);
std::int64_t to_int64(PyObject* value, const char* name);
std::string to_text(PyObject* value, const char* name);
// Text that is handed on as a file name: a zero byte is refused.
std::string to_path(PyObject* value, const char* name);
std::optional<double> to_optional_double(PyObject* value, const char* name);
bool to_bool(PyObject* value, const char* name);
std::vector<double> to_doubles(PyObject* value, std::size_t length, const char* name);
std::vector<std::int64_t> to_key_list(PyObject* value, const char* name);

template <std::size_t N>
std::array<double, N> to_array(PyObject* value, const char* name) {
  const std::vector<double> items = to_doubles(value, N, name);
  std::array<double, N> out{};
  std::copy(items.begin(), items.end(), out.begin());
  return out;
}

// A sequence of 6 sequences of 6 numbers, row after row.
std::array<double, 36> to_matrix6(PyObject* value, const char* name);

// ---- results ------------------------------------------------------------

Ref none();
Ref py_float(double value);
Ref py_int(long long value);
Ref py_bool(bool value);
Ref py_text(std::string_view utf8);
Ref py_list(std::span<const double> values);
// The same without a C++ exception: null, with the Python error set, when
// the list cannot be made (the first exception of a thread needs memory).
Ref try_py_list(std::span<const double> values) noexcept;
Ref py_matrix6(const std::array<double, 36>& rows);
Ref py_key_list(std::span<const std::int64_t> keys);

// The lists above and the tuples below that hold no object the cycle
// collector tracks are not tracked themselves (see kit.cpp for why that is
// safe): results a caller keeps cost the collector nothing.
Ref result_tuple(std::span<Ref> items);

template <class... Items>
Ref py_tuple(Items&&... items) {
  Ref parts[] = {std::forward<Items>(items)...};
  return result_tuple(parts);
}

// ---- objects ------------------------------------------------------------

template <class T>
struct Box {
  PyObject_HEAD
  T value;
};

template <class T>
T& unbox(PyObject* self) {
  return reinterpret_cast<Box<T>*>(self)->value;
}

template <class T>
Ref make(PyTypeObject* type, T value) {
  static_assert(std::is_nothrow_move_constructible_v<T>);
  Ref object = check(type->tp_alloc(type, 0));
  new (&reinterpret_cast<Box<T>*>(object.get())->value) T(std::move(value));
  return object;
}

template <class T>
void dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  unbox<T>(self).~T();
  type->tp_free(self);
  Py_DECREF(type);
}

// ---- entry points -------------------------------------------------------

// Every entry point runs its body through guard or guard_status: a C++
// failure becomes the Python exception. The forced unwind of a thread that
// the finalising interpreter ends (see ReleasedLock) is no failure: it goes
// on to the interpreter's frames, so no entry point is noexcept.
template <class F>
PyObject* guard(F&& body) {
  try {
    return body().release();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    set_python_error();
    return nullptr;
  }
}

template <class F>
int guard_status(F&& body) {
  try {
    body();
    return 0;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    set_python_error();
    return -1;
  }
}

template <Text Doc>
constexpr const char* doc() {
  return Doc.value;
}

template <Text Doc>
const Signature& signature() {
  static const Signature parsed(Doc.value);
  return parsed;
}

using MethodImpl = Ref (*)(PyObject* self, const Arguments& args);
using ConstructorImpl = Ref (*)(PyTypeObject* type, const Arguments& args);
using Getter = Ref (*)(PyObject* self);
using Setter = void (*)(PyObject* self, PyObject* value);

template <Text Doc, MethodImpl Impl>
PyObject* call_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  return guard([&] { return Impl(self, Arguments(signature<Doc>(), args, nargs, kwnames)); });
}

// A method; its documentation is its text signature Doc, to which make_type
// adds the stub's description.
template <Text Doc, MethodImpl Impl>
PyMethodDef method(int extra_flags = 0) {
  return {signature<Doc>().name().c_str(),
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call_method<Doc, Impl>)),
          METH_FASTCALL | METH_KEYWORDS | extra_flags, Doc.value};
}

template <Text Doc, MethodImpl Impl>
PyMethodDef static_method() {
  return method<Doc, Impl>(METH_STATIC);
}

template <Text Doc, ConstructorImpl Impl>
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guard([&] { return Impl(type, Arguments(signature<Doc>(), args, kwargs)); });
}

template <Getter Get>
PyObject* get_property(PyObject* self, void*) {
  return guard([&] { return Get(self); });
}

template <Setter Set>
int set_property(PyObject* self, PyObject* value, void*) {
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
    return -1;
  }
  return guard_status([&] { Set(self, value); });
}

template <Getter Get>
PyGetSetDef readonly(const char* name) {
  return {name, &get_property<Get>, nullptr, nullptr, nullptr};
}

// A settable property; deleting it raises AttributeError.
template <Getter Get, Setter Set>
PyGetSetDef readwrite(const char* name) {
  return {name, &get_property<Get>, &set_property<Set>, nullptr, nullptr};
}

// ---- types --------------------------------------------------------------

struct TypeSpec {
  const char* name;             // qualified: "_wendrel.MainInterface"
  const char* doc;              // the text signature, or null
  int basicsize;
  destructor dealloc;
  newfunc constructor;          // null: cannot be created from Python
  PyMethodDef* methods;         // null-terminated, or null
  PyGetSetDef* properties;      // null-terminated, or null
};

template <class T>
TypeSpec type_spec(const char* name, const char* doc, newfunc constructor,
                   PyMethodDef* methods, PyGetSetDef* properties) {
  return {name, doc, static_cast<int>(sizeof(Box<T>)), &dealloc<T>, constructor, methods,
          properties};
}

// A new heap type deriving from object; the class, its methods and its
// properties get the descriptions the type stub gives them.
Ref make_type(const TypeSpec& description);

// Sets the class attributes in the given order.
struct Constant {
  const char* name;
  long long value;
};
void set_constants(PyObject* type, std::span<const Constant> constants);

// ---- facades ------------------------------------------------------------

// The state of every facade object: its library's information text.
struct Facade {
  std::string info;
};

// Refuses an information text without the family version.
void check_version(const std::string& info);
Ref facade_info(PyObject* self);

// Construction of a facade without arguments: information text, version
// check, object.
template <std::string (*Info)()>
Ref construct_facade(PyTypeObject* type, const Arguments&) {
  std::string info = Info();
  check_version(info);
  return make(type, Facade{std::move(info)});
}

}  // namespace tevra::bindings::kit

#endif
