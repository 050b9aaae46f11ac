// Client of the environment-constants library libulmeth
// (namespace tevra::environment).
#ifndef TEVRA_ENVIRONMENT_CLIENT_HPP
#define TEVRA_ENVIRONMENT_CLIENT_HPP

#include <string>

#include "lib/result.hpp"

namespace tevra::environment {

std::string get_dll_info();
// Failure text: "Failed to load environment from file: ", the whole name,
// ": " and the reason (the library's message, or a name longer than a native
// text carries).
Status load_from_file(const std::string& file_name);
Result<int> get_geopotential_model();
Result<int> get_fundamental_catalog();

}  // namespace tevra::environment

#endif
