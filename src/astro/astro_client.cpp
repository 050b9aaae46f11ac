#include "astro/astro_client.hpp"

#include "corvane.h"
#include "get_set_string/get_set_string.hpp"
#include "horvik.h"

namespace tevra::astro {

using get_set_string::GetSetString;

std::string get_dll_info() {
  GetSetString text;
  CorvaneGetInfo(text.data());
  return text.value();
}

void set_jpl_ephemeris_file_path(std::string_view path) {
  const GetSetString name(path);
  const double start = YrDaysToUTC(1960, 1.0);
  const double stop = YrDaysToUTC(2050, 1.0);
  JplSetParameters(name.data(), start, stop);
}

}  // namespace tevra::astro
