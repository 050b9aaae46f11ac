// ObsInterface and ParsedB3: the observation store libwexla.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "obs/obs_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;

constexpr Text class_doc = "ObsInterface()\n--\n\n";
constexpr Text record_doc = "ParsedB3()\n--\n\n";

Ref construct_record(PyTypeObject* type, const Arguments&) {
  return make(type, obs::ParsedB3{});
}

constexpr Constant constants[] = {
    {"EQUINOX_OBSTIME", 0}, {"EQUINOX_OBSYEAR", 1},   {"EQUINOX_J2K", 2},
    {"EQUINOX_B1950", 3},   {"OBSFORM_B3", 0},        {"OBSFORM_TTY", 1},
    {"OBSFORM_CSV", 2},     {"OBSFORM_RF", 3},        {"BADOBSKEY", -1},
    {"DUPOBSKEY", 0},       {"OBS_KEYMODE_NODUP", 0}, {"OBS_KEYMODE_DMA", 1},
};

}  // namespace

void register_obs_interface(PyObject* module) {
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "ObsInterface",
            make_type(type_spec<Facade>("_wendrel.ObsInterface", doc<class_doc>(),
                                        &construct<class_doc, construct_facade<obs::get_dll_info>>,
                                        nullptr, properties)));
  add_class(module, "ParsedB3",
            make_type(type_spec<obs::ParsedB3>("_wendrel.ParsedB3", doc<record_doc>(),
                                               &construct<record_doc, construct_record>, nullptr,
                                               nullptr)));
  set_constants(module_class(module, "ObsInterface").get(), constants);
}

}  // namespace tevra::bindings
