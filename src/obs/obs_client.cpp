#include "obs/obs_client.hpp"

#include "get_set_string/get_set_string.hpp"
#include "wexla.h"

namespace tevra::obs {

std::string get_dll_info() {
  get_set_string::GetSetString text;
  ObsGetInfo(text.data());
  return text.value();
}

}  // namespace tevra::obs
