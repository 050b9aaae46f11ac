// EnvironmentInterface: the environment-constants library libulmeth.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "environment/environment_client.hpp"
#include "ulmeth.h"

namespace tevra::bindings {

namespace {

using namespace kit;

// Signature reads "=None" as a default, so file_name may be left out; Py_None then stands in for
// it.
constexpr Text class_doc = "EnvironmentInterface(file_name=None)\n--\n\n";

// The info text must pass check_version, which raises RuntimeError otherwise, before any file is
// loaded. The file is loaded only when a name is given, and a load failure is raised through
// unwrap.
Ref construct_environment(PyTypeObject* type, const Arguments& args) {
  const std::optional<std::string> file_name = args.optional_path(0);
  std::string info = environment::get_dll_info();
  check_version(info);
  if (file_name) unwrap(unlocked(environment::load_from_file, *file_name));
  return make(type, Facade{std::move(info)});
}

Ref load_from_file(PyObject*, const Arguments& args) {
  unwrap(unlocked(environment::load_from_file, args.path(0)));
  return none();
}

// Index picks the geo constant, and the native getter is called directly with no status check. The
// properties table below uses indices 1–4, 6, 12 and 13.
template <int Index>
Ref geo_constant(PyObject*) {
  return py_float(EnvGetGeoConst(Index));
}

template <int Index>
Ref fk_constant(PyObject*) {
  return py_float(EnvGetFkConst(Index));
}

// Both getters go through the client, whose Result is unwrapped before the int is boxed.
Ref geopotential_model(PyObject*) { return py_int(unwrap(environment::get_geopotential_model())); }
Ref fundamental_catalog(PyObject*) { return py_int(unwrap(environment::get_fundamental_catalog())); }

// to_int32 refuses floats and out-of-range ints before the native setter receives anything.
void set_geopotential_model(PyObject*, PyObject* value) {
  EnvSetGeoIdx(to_int32(value, "geo_model"));
}

void set_fundamental_catalog(PyObject*, PyObject* value) {
  EnvSetFkIdx(to_int32(value, "catalog"));
}

constexpr Constant constants[] = {{"XF_FKMOD_4", 4}, {"XF_FKMOD_5", 5}};

}  // namespace

// Loading can be repeated after construction through load_from_file.
void register_environment_interface(PyObject* module) {
  static PyMethodDef methods[] = {
      method<"load_from_file($self, file_name)\n--\n\n", load_from_file>(),
      {nullptr, nullptr, 0, nullptr},
  };
  // Only the two model indices can be written. Every other constant is read from the library each
  // time it is accessed, so it reflects the most recent load.
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      readonly<geo_constant<1>>("earth_flattening"),
      readonly<geo_constant<2>>("j2"),
      readonly<geo_constant<3>>("j3"),
      readonly<geo_constant<4>>("j4"),
      readonly<geo_constant<6>>("earth_radius"),
      readonly<geo_constant<12>>("j5"),
      readonly<geo_constant<13>>("earth_mu"),
      readonly<fk_constant<1>>("earth_rotation_rate"),
      readonly<fk_constant<2>>("earth_rotation_acceleration"),
      readwrite<geopotential_model, set_geopotential_model>("geopotential_model"),
      readwrite<fundamental_catalog, set_fundamental_catalog>("fundamental_catalog"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "EnvironmentInterface",
            make_type(type_spec<Facade>("_wendrel.EnvironmentInterface", doc<class_doc>(),
                                        &construct<class_doc, construct_environment>, methods,
                                        properties)));
  set_constants(module_class(module, "EnvironmentInterface").get(), constants);
}

}  // namespace tevra::bindings
