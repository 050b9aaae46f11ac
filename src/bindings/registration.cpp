/*
 * Builds the module's public names: each register_ function passes its types to add_class, which
 * appends the name to __all__ and then attaches the type. module_class reads a class back from the
 * module so that constants can be set on it. The order of calls in register_bindings is the order
 * of names in __all__.
 */
#include "bindings/registration.hpp"

namespace tevra::bindings {

using kit::check;
using kit::check_status;
using kit::Ref;

void add_class(PyObject* module, const char* name, Ref type) {
  Ref all = check(PyObject_GetAttrString(module, "__all__"));
  Ref text = check(PyUnicode_FromString(name));
  check_status(PyList_Append(all.get(), text.get()));
  check_status(PyModule_AddObjectRef(module, name, type.get()));
}

Ref module_class(PyObject* module, const char* name) {
  return check(PyObject_GetAttrString(module, name));
}

void register_bindings(PyObject* module) {
  register_main_interface(module);
  register_astro_interface(module);
  register_environment_interface(module);
  register_obs_interface(module);
  register_sensor_interface(module);
  register_sgp4_interface(module);
  add_class(module, "TimeInterface", make_time_interface_type());
  register_tle_interface(module);
}

}  // namespace tevra::bindings
