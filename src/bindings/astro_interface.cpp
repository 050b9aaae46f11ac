// AstroInterface: the astrodynamics-function library libcorvane.
#include "astro/astro_client.hpp"
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;

constexpr Text class_doc = "AstroInterface()\n--\n\n";
constexpr Constant constants[] = {{"XF_CONV_SGP42SGP", 101}};

}  // namespace

void register_astro_interface(PyObject* module) {
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "AstroInterface",
            make_type(type_spec<Facade>(
                "_wendrel.AstroInterface", doc<class_doc>(),
                &construct<class_doc, construct_facade<astro::get_dll_info>>, nullptr,
                properties)));
  set_constants(module_class(module, "AstroInterface").get(), constants);
}

}  // namespace tevra::bindings
