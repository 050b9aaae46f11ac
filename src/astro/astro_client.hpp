// Client of the astrodynamics-function library libcorvane
// (namespace tevra::astro).
#ifndef TEVRA_ASTRO_CLIENT_HPP
#define TEVRA_ASTRO_CLIENT_HPP

#include <string>
#include <string_view>

namespace tevra::astro {

std::string get_dll_info();
// Names the JPL ephemeris file (its first 512 bytes) for the window from
// 1960 day 1 to 2050 day 1; the file is read when first needed.
void set_jpl_ephemeris_file_path(std::string_view path);

}  // namespace tevra::astro

#endif
