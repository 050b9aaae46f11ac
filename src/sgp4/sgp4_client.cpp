#include "sgp4/sgp4_client.hpp"

#include "get_set_string/get_set_string.hpp"
#if WENDREL_HAVE_PELORIN
#include "pelorin.h"
#endif

namespace tevra::sgp4 {

Result<std::string> get_dll_info() {
#if WENDREL_HAVE_PELORIN
  get_set_string::GetSetString text;
  Sgp4GetInfo(text.data());
  return text.value();
#else
  return Error{"libpelorin is not part of this build"};
#endif
}

}  // namespace tevra::sgp4
