// Client of the time library libhorvik (namespace tevra::time).
#ifndef TEVRA_TIME_CLIENT_HPP
#define TEVRA_TIME_CLIENT_HPP

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tevra::time {

std::string get_dll_info();

// Hands the path whole (any length, zero-terminated) to TConLoadFile; a
// path holding a zero byte is refused before the call.
Status load_constants(std::string_view path);
Status clear_constants();
bool constants_loaded();

std::string ds50_to_dtg15(double ds50_utc);
std::string ds50_to_dtg17(double ds50_utc);
std::string ds50_to_dtg19(double ds50_utc);
std::string ds50_to_dtg20(double ds50_utc);
double dtg_to_ds50(std::string_view dtg);

struct YearDay {
  int year;
  double day;
};
YearDay ds50_to_year_doy(double ds50_utc);

struct Components {
  int year, month, day, hour, minute;
  double second;
};
Components ds50_to_ymd_components(double ds50_utc);

}  // namespace tevra::time

#endif
