// SensorInterface and ParsedSensor: the sensor store libdunmar.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "sensor/sensor_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;

constexpr Text class_doc = "SensorInterface()\n--\n\n";
constexpr Constant constants[] = {
    {"SEN_KEYMODE_NODUP", 0}, {"SEN_KEYMODE_DMA", 1},  {"BADSENKEY", -1},
    {"DUPSENKEY", 0},         {"SENLOC_TYPE_ECR", 1},  {"SENLOC_TYPE_EFG", 2},
    {"SENLOC_TYPE_LLH", 3},   {"SENLOC_TYPE_ECI", 4},
};

}  // namespace

void register_sensor_interface(PyObject* module) {
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "SensorInterface",
            make_type(type_spec<Facade>(
                "_wendrel.SensorInterface", doc<class_doc>(),
                &construct<class_doc, construct_facade<sensor::get_dll_info>>, nullptr,
                properties)));
  // Made only by the sensor operations: no constructor, no text signature.
  add_class(module, "ParsedSensor",
            make_type(type_spec<sensor::ParsedSensor>("_wendrel.ParsedSensor", nullptr, nullptr,
                                                      nullptr, nullptr)));
  set_constants(module_class(module, "SensorInterface").get(), constants);
}

}  // namespace tevra::bindings
