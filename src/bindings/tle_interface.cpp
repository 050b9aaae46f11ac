// TLEInterface and ParsedTLE: the element-set store libtessaly.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "tle/tle_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;

constexpr Text class_doc = "TLEInterface()\n--\n\n";
constexpr Text record_doc = "ParsedTLE()\n--\n\n";

Ref construct_record(PyTypeObject* type, const Arguments&) {
  return make(type, tle::ParsedTLE{});
}

constexpr Constant constants[] = {
    {"TLETYPE_SGP", 0}, {"TLETYPE_SGP4", 2}, {"TLETYPE_XP", 4}, {"TLETYPE_SP", 6}};

}  // namespace

void register_tle_interface(PyObject* module) {
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "TLEInterface",
            make_type(type_spec<Facade>("_wendrel.TLEInterface", doc<class_doc>(),
                                        &construct<class_doc, construct_facade<tle::get_dll_info>>,
                                        nullptr, properties)));
  add_class(module, "ParsedTLE",
            make_type(type_spec<tle::ParsedTLE>("_wendrel.ParsedTLE", doc<record_doc>(),
                                                &construct<record_doc, construct_record>, nullptr,
                                                nullptr)));
  set_constants(module_class(module, "TLEInterface").get(), constants);
}

}  // namespace tevra::bindings
