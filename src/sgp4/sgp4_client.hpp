// Client of the propagator library libpelorin (namespace tevra::sgp4).
#ifndef TEVRA_SGP4_CLIENT_HPP
#define TEVRA_SGP4_CLIENT_HPP

#include <string>

namespace tevra::sgp4 {

std::string get_dll_info();

}  // namespace tevra::sgp4

#endif
