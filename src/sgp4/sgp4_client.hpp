// Client of the propagator library libpelorin (namespace tevra::sgp4).
#ifndef TEVRA_SGP4_CLIENT_HPP
#define TEVRA_SGP4_CLIENT_HPP

#include <string>

#include "lib/result.hpp"

namespace tevra::sgp4 {

Result<std::string> get_dll_info();

}  // namespace tevra::sgp4

#endif
