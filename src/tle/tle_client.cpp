#include "tle/tle_client.hpp"

#include "get_set_string/get_set_string.hpp"
#include "tessaly.h"

namespace tevra::tle {

std::string get_dll_info() {
  get_set_string::GetSetString text;
  TleGetInfo(text.data());
  return text.value();
}

}  // namespace tevra::tle
