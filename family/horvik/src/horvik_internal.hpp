// Internal helpers shared by the sources of libhorvik.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace horvik {

// ds50 0.0 is 1949 December 31 0 h; ds50 1.0 is 1950 January 1 0 h.
// Days since 1970-01-01 of ds50 0.0.
inline constexpr int64_t kDs50Epoch = -7306;
inline constexpr double kSecPerDay = 86400.0;
// Largest |ds50| the calendar code accepts (about +-270 million years).
inline constexpr double kMaxDs50 = 1.0e11;

// Proleptic Gregorian calendar (days counted from 1970-01-01).
int64_t daysfromcivil(int64_t y, int m, int d);
void civilfromdays(int64_t z, int64_t& y, int& m, int& d);
bool leapyear(int64_t y);
int daysinmonth(int64_t y, int m);

// ds50 of January 1 0 h of a year.
inline double yearstartds50(int64_t y) {
  return static_cast<double>(daysfromcivil(y, 1, 1) - kDs50Epoch);
}

}  // namespace horvik
