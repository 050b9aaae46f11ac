// The module entry: the module object is built once per process.
#include <cstdint>

#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "lib/startup.hpp"

namespace tevra {

using bindings::kit::check;
using bindings::kit::check_status;
using bindings::kit::Ref;

// The module body: __all__ and the classes.
void _wendrel(PyObject* module) {
  // __all__ starts empty, before the bindings are registered.
  Ref all = check(PyList_New(0));
  check_status(PyModule_AddObjectRef(module, "__all__", all.get()));
  bindings::register_bindings(module);
}

namespace {

// Single-phase definition with no per-module state and no module-level methods.
PyModuleDef definition = {PyModuleDef_HEAD_INIT, "_wendrel", nullptr, 0,      nullptr,
                          nullptr,               nullptr,    nullptr, nullptr};

struct ModuleState {
  PyObject* module = nullptr;  // alive for the life of the process
  std::int64_t interpreter = -1;
};

ModuleState& state() {
  static ModuleState module_state;
  return module_state;
}

PyObject* import_module() {
  ModuleState& s = state();
  const std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
  // The first successful import pins the interpreter. An import from any other interpreter fails,
  // since one module object serves the whole process.
  if (s.interpreter >= 0 && s.interpreter != interpreter) {
    PyErr_SetString(PyExc_ImportError,
                    "_wendrel cannot be imported in more than one interpreter of a process");
    return nullptr;
  }
  if (s.module != nullptr) return Py_NewRef(s.module);
  // A start-up failure recorded at load time makes every import fail with its text.
  if (const auto& failure = startup_failure()) {
    PyErr_SetString(PyExc_ImportError, failure->c_str());
    return nullptr;
  }
  return bindings::kit::guard([&] {
    Ref module = check(PyModule_Create(&definition));
    _wendrel(module.get());
    // The state is set only after the body is built. A failed build therefore records nothing, and
    // a later import tries again.
    s.interpreter = interpreter;
    s.module = Py_NewRef(module.get());
    return module;
  });
}

}  // namespace

}  // namespace tevra

// The entry name must be PyInit_ followed by the module name given in the definition.
PyMODINIT_FUNC PyInit__wendrel(void) {
  return tevra::import_module();
}
