#include "environment/environment_client.hpp"

#include "get_set_string/get_set_string.hpp"
#include "lib/main_client.hpp"
#include "ulmeth.h"

namespace tevra::environment {

using get_set_string::GetSetString;

std::string get_dll_info() {
  GetSetString text;
  EnvGetInfo(text.data());
  return text.value();
}

// The fixed text, the path as given and the reason: the library's message,
// or why the path cannot be handed to it.
Status load_from_file(const std::string& file_name) {
  const std::string failed = "Failed to load environment from file: " + file_name + ": ";
  const Result<GetSetString> name = GetSetString::whole(file_name, "File path");
  if (!name.ok()) return Error{failed + name.error()};
  if (EnvLoadFile(name.value().data()) != 0) return Error{failed + get_last_error_message()};
  return success();
}

Result<int> get_geopotential_model() {
  const int model = EnvGetGeoIdx();
  if (model == GEO_UNNUMBERED) return Error{"Unknown geopotential model"};
  return model;
}

Result<int> get_fundamental_catalog() {
  const int catalog = EnvGetFkIdx();
  if (catalog != FK4 && catalog != FK5) {
    return Error{"Unknown fundamental catalog index: " + std::to_string(catalog)};
  }
  return catalog;
}

}  // namespace tevra::environment
