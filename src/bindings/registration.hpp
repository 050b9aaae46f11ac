// Registration of the module's classes.
#ifndef TEVRA_BINDINGS_REGISTRATION_HPP
#define TEVRA_BINDINGS_REGISTRATION_HPP

#include "bindings/kit.hpp"

namespace tevra::bindings {

// Adds a class to the module under its name and to the module's __all__.
void add_class(PyObject* module, const char* name, kit::Ref type);
// The class of that name, read back from the module.
kit::Ref module_class(PyObject* module, const char* name);

void register_bindings(PyObject* module);
void register_main_interface(PyObject* module);
void register_astro_interface(PyObject* module);
void register_environment_interface(PyObject* module);
void register_obs_interface(PyObject* module);
void register_sensor_interface(PyObject* module);
void register_sgp4_interface(PyObject* module);
kit::Ref make_time_interface_type();
void register_tle_interface(PyObject* module);

}  // namespace tevra::bindings

#endif
