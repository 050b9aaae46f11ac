#include "sensor/sensor_client.hpp"

#include "get_set_string/get_set_string.hpp"
#include "dunmar.h"

namespace tevra::sensor {

std::string get_dll_info() {
  get_set_string::GetSetString text;
  SensorGetInfo(text.data());
  return text.value();
}

}  // namespace tevra::sensor
