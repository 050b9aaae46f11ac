#include "sgp4/sgp4_client.hpp"

#include "get_set_string/get_set_string.hpp"
#include "pelorin.h"

namespace tevra::sgp4 {

std::string get_dll_info() {
  get_set_string::GetSetString text;
  Sgp4GetInfo(text.data());
  return text.value();
}

}  // namespace tevra::sgp4
