// What the element-set codecs share: a field's text in a message, whole
// integers, the fixed-point writer, blank buffers and the epoch calendar.
// The codecs themselves are two_line.cpp, csv_line.cpp and elset_array.cpp.
//
// Numbers are read with std::from_chars and written with std::to_chars, so
// neither depends on the process locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "codec.hpp"
#include "codec_text.hpp"
#include "hestal.h"
#include "horvik.h"

namespace tessaly::codec {

namespace {

// ds50 of January 0.0 of year y (a whole number of days).
double year_base(int32_t y) { return YrDaysToUTC(y, 1.0) - 1.0; }

}  // namespace

std::string shown(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (!is_printable(c)) c = '?';
  }
  return out;
}

// Strip the line end (CR, LF) of a line.
std::string_view strip_eol(std::string_view s) {
  return textkit::trim_back(s, textkit::is_line_end);
}

bool integer_value(std::string_view s, int64_t& value) {
  if (s.empty()) return false;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return false;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || v > (uint64_t{1} << 62)) return false;
  value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

std::string fixed(double v, int decimals) {
  char tmp[400];
  auto [ptr, ec] = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return std::string();
  return std::string(tmp, ptr);
}

// The calendar is libhorvik's, so that an element set's epoch and the
// propagator's times come from one code.
int days_in_year(int32_t y) { return isleapyr(y) ? 366 : 365; }

std::string fixed_text(double v, int decimals) { return fixed(v, decimals); }

void put_blank(char* out) {
  std::memset(out, ' ', HESTAL_TEXT_LEN);
  out[HESTAL_TEXT_LEN] = '\0';
}

// ---- epoch -----------------------------------------------------------------------

double yrdays_to_ds50(int32_t year, double days) { return year_base(year) + days; }

void ds50_to_yrdays(double ds50, int32_t& year, double& days) {
  if (!std::isfinite(ds50) || std::fabs(ds50) > 1e8) {
    year = 0;
    days = 0.0;
    return;
  }
  int y = 0;
  double day_of_year = 0.0;
  UTCToYrDays(ds50, &y, &day_of_year);
  year = y;
  days = ds50 - year_base(y);
}

}  // namespace tessaly::codec
