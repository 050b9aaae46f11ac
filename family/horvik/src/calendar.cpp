// Calendar conversions: year and day of year, calendar components, leap
// years and the rounding of a time to a whole millisecond.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hestal.h"
#include "horvik.h"
#include "horvik_internal.hpp"
#include "tracelog.hpp"

namespace horvik {

// Days from civil and back: H. Hinnant's algorithms on the proleptic
// Gregorian calendar, exact for every 64-bit year the callers can reach.
int64_t daysfromcivil(int64_t y, int m, int d) {
  // Counting the year from March puts February, and so any leap day, at its end, with January and
  // February in the year before. Traced for 1970-01-01: y 1969, era 4, yoe 369, mp 10, doy 306,
  // doe 135080, and 4 × 146097 + 135080 − 719468 gives 0.
  y -= m <= 2;
  // Floored division, so negative years fall into the era below and yoe stays in [0, 399].
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of daysfromcivil: z counts days from 1970-01-01, and y, m and d come back through the
// references.
void civilfromdays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The divisions take the era's leap days back out so that yoe lands in [0, 399].
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the March-based year before, so they move one year on.
  y = yoe + era * 400 + (m <= 2);
}

// A zero remainder is the same under truncating %, so negative years are judged too: 1900 is not
// leap, 2000 is.
bool leapyear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysinmonth(int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; it indexes the table directly.
  return m == 2 && leapyear(y) ? 29 : kDays[m - 1];
}

namespace {

// Year and day of year (1.0 = January 1 0 h) of a ds50 time.
bool yeardays(double ds50, int* year, double* day) {
  // On failure *year and *day are left untouched; the callers log the error and write zeros.
  if (!std::isfinite(ds50) || std::fabs(ds50) > kMaxDs50) return false;
  const double whole = std::floor(ds50);
  int64_t y;
  int m, d;
  civilfromdays(static_cast<int64_t>(whole) + kDs50Epoch, y, m, d);
  if (y < INT32_MIN || y > INT32_MAX) return false;
  *year = static_cast<int>(y);
  *day = ds50 - yearstartds50(y) + 1.0;
  return true;
}

// Nothing is checked: a day of year outside 1 to 366 runs on into the neighbouring years.
double yeardaystods50(int year, double day) { return yearstartds50(year) + (day - 1.0); }

// Calendar components to ds50; month and day 0 stand for 1, so that
// all-zero components give the start of the year.
double compstods50(const char* proc, int year, int month, int day, int hour, int minute,
                   double second) {
  // With these, components 1950, 0, 0, 0, 0, 0 give ds50 1.0.
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  char why[160];
  why[0] = '\0';
  if (month < 1 || month > 12)
    std::snprintf(why, sizeof why, "Invalid month %d", month);
  else if (day < 1 || day > daysinmonth(year, month))
    std::snprintf(why, sizeof why, "Invalid day %d of month %d of year %d", day, month, year);
  else if (hour < 0 || hour > 23)
    std::snprintf(why, sizeof why, "Invalid hour %d", hour);
  else if (minute < 0 || minute > 59)
    std::snprintf(why, sizeof why, "Invalid minute %d", minute);
  else if (!(second >= 0.0 && second < 60.0))
    std::snprintf(why, sizeof why, "Invalid seconds %.17g", second);
  // Only the first bad field is reported, and the 0.0 returned is also the valid time 1949
  // December 31 0 h.
  if (why[0] != '\0') {
    tracelog::error(proc, why);
    return 0.0;
  }
  const double days = static_cast<double>(daysfromcivil(year, month, day) - kDs50Epoch);
  return days + (hour * 3600.0 + minute * 60.0 + second) / kSecPerDay;
}

void ds50tocomps(const char* proc, double ds50, int* year, int* month, int* day, int* hour,
                 int* minute, double* second) {
  int y0 = 0, m0 = 0, d0 = 0, h0 = 0, mi0 = 0;
  double s0 = 0.0;
  if (!std::isfinite(ds50) || std::fabs(ds50) > kMaxDs50) {
    tracelog::error(proc, "Invalid time");
  } else {
    double whole = std::floor(ds50);
    double secs = (ds50 - whole) * kSecPerDay;
    if (secs >= kSecPerDay) {  // a fraction just below 1 rounded up
      whole += 1.0;
      secs = 0.0;
    }
    int64_t y;
    civilfromdays(static_cast<int64_t>(whole) + kDs50Epoch, y, m0, d0);
    y0 = static_cast<int>(y);
    // The clamps absorb rounding in secs; ds50 1.75 gives secs 64800, hour 18, minute 0, second 0.
    h0 = static_cast<int>(secs / 3600.0);
    if (h0 > 23) h0 = 23;
    mi0 = static_cast<int>((secs - h0 * 3600.0) / 60.0);
    if (mi0 > 59) mi0 = 59;
    s0 = secs - h0 * 3600.0 - mi0 * 60.0;
    if (s0 < 0.0) s0 = 0.0;
  }
  // Null output pointers are skipped; after an invalid time each given output is set to zero.
  if (year) *year = y0;
  if (month) *month = m0;
  if (day) *day = d0;
  if (hour) *hour = h0;
  if (minute) *minute = mi0;
  if (second) *second = s0;
}

}  // namespace
}  // namespace horvik

using namespace horvik;

WENDREL_API int isleapyr(int year) { return leapyear(year) ? 1 : 0; }

WENDREL_API void UTCToYrDays(double ds50utc, int* year, double* dayofyear) {
  int y = 0;
  double d = 0.0;
  if (!yeardays(ds50utc, &y, &d)) tracelog::error("UTCToYrDays", "Invalid time");
  if (year) *year = y;
  if (dayofyear) *dayofyear = d;
}

// Same as UTCToYrDays with the outputs in the other order.
WENDREL_API void fyklok(double ds50, double* dayofyear, int* year) {
  int y = 0;
  double d = 0.0;
  if (!yeardays(ds50, &y, &d)) tracelog::error("fyklok", "Invalid time");
  if (dayofyear) *dayofyear = d;
  if (year) *year = y;
}

WENDREL_API double YrDaysToUTC(int year, double dayofyear) {
  return yeardaystods50(year, dayofyear);
}

WENDREL_API double yrdays2ds50(int year, double dayofyear) {
  return yeardaystods50(year, dayofyear);
}

WENDREL_API void UTCToTimeComps2(double ds50utc, int* year, int* month, int* day, int* hour,
                                 int* minute, double* second) {
  ds50tocomps("UTCToTimeComps2", ds50utc, year, month, day, hour, minute, second);
}

WENDREL_API double TimeComps2ToUTC(int year, int month, int day, int hour, int minute,
                                   double second) {
  return compstods50("TimeComps2ToUTC", year, month, day, hour, minute, second);
}

WENDREL_API double tcomps2utc(int year, int month, int day, int hour, int minute,
                              double second) {
  return compstods50("tcomps2utc", year, month, day, hour, minute, second);
}

WENDREL_API double towholemilisecdays(double ds50) {
  if (!std::isfinite(ds50) || std::fabs(ds50) > kMaxDs50) return ds50;
  const double whole = std::floor(ds50);
  // nearbyint follows the current rounding mode, ties to even by default. A fraction that rounds
  // to 86400000 gives whole + 1, the next day's start. Non-finite or out-of-range times come back
  // unchanged.
  const double ms = std::nearbyint((ds50 - whole) * 86400000.0);
  return whole + ms / 86400000.0;
}
