// SGP4Interface: the propagator library libpelorin.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "sgp4/sgp4_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;

constexpr Text class_doc = "SGP4Interface()\n--\n\n";

constexpr Constant constants[] = {
    {"SGP4_EPHEM_ECI", 1},     {"SGP4_EPHEM_J2K", 2},     {"SGP4_TIMETYPE_MSE", 0},
    {"SGP4_TIMETYPE_DS50UTC", 1}, {"DYN_SS_BASIC", -1},   {"GP_ERR_NONE", 0},
    {"GP_ERR_BADFK", 1},       {"GP_ERR_ANEGATIVE", 2},   {"GP_ERR_ATOOLARGE", 3},
    {"GP_ERR_EHYPERPOLIC", 4}, {"GP_ERR_ENEGATIVE", 5},   {"GP_ERR_MATOOLARGE", 6},
    {"GP_ERR_E2TOOLARGE", 7},
};

}  // namespace

void register_sgp4_interface(PyObject* module) {
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "SGP4Interface",
            make_type(type_spec<Facade>("_wendrel.SGP4Interface", doc<class_doc>(),
                                        &construct<class_doc, construct_facade<sgp4::get_dll_info>>,
                                        nullptr, properties)));
  set_constants(module_class(module, "SGP4Interface").get(), constants);
}

}  // namespace tevra::bindings
