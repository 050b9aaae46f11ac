// Date-time groups: writing the four fixed forms and reading them back,
// together with ISO 8601 date-times.
//
//   20  "YYYY/DDD HHMM SS.SSS"
//   19  "YYYYMonDDHHMMSS.SSS"
//   17  "YYYY/DDD.DDDDDDDD"
//   15  "YYDDDHHMMSS.SSS"      (years 1957 to 2056)
//   ISO "YYYY-MM-DDTHH:MM:SS.SSS" or with a blank for the T
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "hestal.h"
#include "hestal_internal.hpp"
#include "horvik.h"
#include "horvik_dates.hpp"
#include "horvik_internal.hpp"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace horvik {
namespace {

// Upper case, compared with the upper-cased input when reading the 19 form.
constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Mixed case, used when writing the 19 form.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ---- writing ---------------------------------------------------------------

// A time split into calendar fields, rounded to a number of units per day.
struct Fields {
  int64_t year = 0;
  // doy is 1-based: January 1 is 1.
  int month = 0, day = 0, doy = 0;
  // In [0, unitsperday) once splittime has carried a rounded-up day.
  int64_t units = 0;  // units since the start of the day
};

bool splittime(double ds50, double unitsperday, Fields& f) {
  if (!std::isfinite(ds50) || std::fabs(ds50) > 4.0e6) return false;  // +-10000 years
  double whole = std::floor(ds50);
  // Rounding to the unit can reach a whole day: ds50 1.9999999999 at 86400000 units per day gives
  // 86400000, carried into day 2 with units 0, so no form prints hour 24.
  int64_t units = std::llround((ds50 - whole) * unitsperday);
  if (units >= static_cast<int64_t>(unitsperday)) {
    whole += 1.0;
    units = 0;
  }
  const int64_t days = static_cast<int64_t>(whole) + kDs50Epoch;
  civilfromdays(days, f.year, f.month, f.day);
  // Day of year from the day counts, e.g. 1950-01-01 gives 1.
  f.doy = static_cast<int>(days - daysfromcivil(f.year, 1, 1) + 1);
  f.units = units;
  return true;
}

void clearout(char out[513]) { std::memset(out, 0, 513); }

// The buffer is zeroed and at most 512 bytes are copied, so out[512] stays a terminating NUL.
void writeout(char out[513], const char* text) {
  clearout(out);
  std::strncpy(out, text, 512);
}

bool writefields(const char* proc, double ds50, double unitsperday, int64_t ymin, int64_t ymax,
                 Fields& f, char out[513]) {
  // Cleared before any check, so a failed write leaves an empty string.
  clearout(out);
  char why[96];
  if (!splittime(ds50, unitsperday, f)) {
    std::snprintf(why, sizeof why, "Invalid time %.17g", ds50);
    tracelog::error(proc, why);
    return false;
  }
  // The four-digit forms allow years 0 to 9999; the 15 form allows 1957 to 2056, the span its
  // two-digit year reads back to.
  if (f.year < ymin || f.year > ymax) {
    std::snprintf(why, sizeof why, "Year %lld outside %lld to %lld", static_cast<long long>(f.year),
                  static_cast<long long>(ymin), static_cast<long long>(ymax));
    tracelog::error(proc, why);
    return false;
  }
  return true;
}

// Hours, minutes and milliseconds of a day counted in milliseconds.
void hms(int64_t ms, int& h, int& m, int& s, int& milli) {
  // ms is below 86400000, so h is at most 23.
  h = static_cast<int>(ms / 3600000);
  m = static_cast<int>(ms / 60000 % 60);
  s = static_cast<int>(ms / 1000 % 60);
  milli = static_cast<int>(ms % 1000);
}

// ---- reading ---------------------------------------------------------------

// A cursor over the text being read.
struct Scan {
  std::string_view s;
  std::size_t p = 0;
  bool end() const { return p >= s.size(); }
  // Past the end this gives '\0', which matches no character the readers take.
  char peek() const { return end() ? '\0' : s[p]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++p;
    return true;
  }
  // exactly n digits
  std::optional<int> digits(int n) {
    // Fails without moving the cursor when fewer than n characters remain or one is not a digit;
    // no sign is accepted.
    if (p + n > s.size()) return std::nullopt;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const char c = s[p + k];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    p += n;
    return v;
  }
  // digits, optionally followed by a point and at least one more digit;
  // the number read as a double
  std::optional<double> decimal(int intdigits) {
    // The whole span from start, integer digits and fraction, goes to std::from_chars, which must
    // consume exactly that span; "05.123" gives 5.123 and "05" gives 5.0.
    const std::size_t start = p;
    if (!digits(intdigits)) return std::nullopt;
    if (take('.')) {
      const std::size_t first = p;
      while (!end() && textkit::is_digit(s[p])) ++p;
      if (p == first) return std::nullopt;  // a point needs digits after it
    }
    double v = 0.0;
    auto [q, ec] = std::from_chars(s.data() + start, s.data() + p, v);
    if (ec != std::errc() || q != s.data() + p) return std::nullopt;
    return v;
  }
};

using textkit::is_digit;

double dayds50(int64_t y, int doy) {
  // ds50 of day doy at 0 h; day 1 of 1950 gives 1.0.
  return static_cast<double>(daysfromcivil(y, 1, 1) - kDs50Epoch) + (doy - 1);
}

bool validdoy(int64_t y, int doy) { return doy >= 1 && doy <= (leapyear(y) ? 366 : 365); }

bool validclock(int h, int m, double s) {
  // Seconds must be in [0, 60), so a leap second 60 is rejected.
  return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0.0 && s < 60.0;
}

double clockdays(int h, int m, double s) { return (h * 3600.0 + m * 60.0 + s) / kSecPerDay; }

// "YYYY/DDD", then ".DDDD" (17), or " HHMM SS.SSS" (20), or nothing.
std::optional<double> readslash(Scan& c) {
  const auto y = c.digits(4);
  if (!y || !c.take('/')) return std::nullopt;
  const auto doy = c.digits(3);
  if (!doy || !validdoy(*y, *doy)) return std::nullopt;
  const double day0 = dayds50(*y, *doy);
  // "YYYY/DDD" alone is 0 h of that day.
  if (c.end()) return day0;
  if (c.peek() == '.') {
    c.p -= 3;  // read the day with its fraction
    const auto d = c.decimal(3);
    if (!d || !c.end()) return std::nullopt;
    // day0 already holds the whole day, so only the fraction is added: "2024/100.5" reads d 100.5
    // and adds 0.5.
    return day0 + (*d - *doy);
  }
  if (!c.take(' ')) return std::nullopt;
  const auto h = c.digits(2);
  const auto m = c.digits(2);
  if (!h || !m) return std::nullopt;
  double s = 0.0;
  // The seconds group is optional: "YYYY/DDD HHMM" is read with seconds 0.
  if (!c.end()) {
    if (!c.take(' ')) return std::nullopt;
    const auto sec = c.decimal(2);
    if (!sec || !c.end()) return std::nullopt;
    s = *sec;
  }
  if (!validclock(*h, *m, s)) return std::nullopt;
  return day0 + clockdays(*h, *m, s);
}

std::optional<double> readcalendar(int64_t y, int mo, int d, int h, int mi, double s) {
  // Every field is checked here, the day against that month's length in that year, so 2023
  // February 29 fails.
  if (mo < 1 || mo > 12 || d < 1 || d > daysinmonth(y, mo) || !validclock(h, mi, s))
    return std::nullopt;
  return static_cast<double>(daysfromcivil(y, mo, d) - kDs50Epoch) + clockdays(h, mi, s);
}

// "YYYYMonDDHHMMSS.SSS" (19); the month name in any case.
std::optional<double> readmonthname(Scan& c) {
  const auto y = c.digits(4);
  // Three characters must remain for the month name before any of them are read.
  if (!y || c.p + 3 > c.s.size()) return std::nullopt;
  // The fourth zero keeps mon terminated for strcmp.
  char mon[4] = {0, 0, 0, 0};
  for (int k = 0; k < 3; ++k)
    mon[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(c.s[c.p + k])));
  int mo = 0;
  for (int k = 0; k < 12; ++k)
    if (std::strcmp(mon, kMonths[k]) == 0) mo = k + 1;
  if (mo == 0) return std::nullopt;
  c.p += 3;
  const auto d = c.digits(2);
  const auto h = c.digits(2);
  const auto mi = c.digits(2);
  if (!d || !h || !mi) return std::nullopt;
  // Seconds may come with or without a fraction, and nothing may follow them.
  const auto s = c.decimal(2);
  if (!s || !c.end()) return std::nullopt;
  return readcalendar(*y, mo, *d, *h, *mi, *s);
}

// "YYDDDHHMMSS.SSS" (15); years 57 to 99 are 1957 to 1999, 00 to 56 are
// 2000 to 2056.
std::optional<double> readshort(Scan& c) {
  const auto yy = c.digits(2);
  const auto doy = c.digits(3);
  const auto h = c.digits(2);
  const auto m = c.digits(2);
  if (!yy || !doy || !h || !m) return std::nullopt;
  const auto s = c.decimal(2);
  if (!s || !c.end()) return std::nullopt;
  // 57 gives 1957 and 56 gives 2056, the span UTCToDTG15 writes.
  const int64_t y = *yy < 57 ? 2000 + *yy : 1900 + *yy;
  if (!validdoy(y, *doy) || !validclock(*h, *m, *s)) return std::nullopt;
  return dayds50(y, *doy) + clockdays(*h, *m, *s);
}

// "YYYY-MM-DD", then optionally "T" or a blank and "HH:MM[:SS[.SSS]]",
// and optionally "Z".
std::optional<double> readiso(Scan& c) {
  const auto y = c.digits(4);
  if (!y || !c.take('-')) return std::nullopt;
  const auto mo = c.digits(2);
  if (!mo || !c.take('-')) return std::nullopt;
  const auto d = c.digits(2);
  if (!d) return std::nullopt;
  int h = 0, mi = 0;
  double s = 0.0;
  // Without a separator the date alone is read as 0 h; after one, hours and minutes are both
  // required.
  if (c.take('T') || c.take('t') || c.take(' ')) {
    const auto hh = c.digits(2);
    if (!hh || !c.take(':')) return std::nullopt;
    const auto mm = c.digits(2);
    if (!mm) return std::nullopt;
    h = *hh;
    mi = *mm;
    if (c.take(':')) {
      const auto ss = c.decimal(2);
      if (!ss) return std::nullopt;
      s = *ss;
    }
  }
  // A trailing Z or z is consumed and otherwise ignored.
  if (c.take('Z') || c.take('z')) {
  }
  // Any other trailing text makes the whole text unreadable.
  if (!c.end()) return std::nullopt;
  return readcalendar(*y, *mo, *d, h, mi, s);
}

double dtgorerror(const char* proc, std::string_view text) {
  if (const auto v = readdtg(text)) return *v;
  // The message quotes at most the first 400 bytes of the text.
  std::string shown;
  for (char ch : text.substr(0, 400))  // control bytes shown as '?'
    shown.push_back(static_cast<unsigned char>(ch) < 32 || ch == 127 ? '?' : ch);
  tracelog::error(proc, "Cannot read the date-time group \"" + shown + "\".");
  return 0.0;
}

}  // namespace

std::optional<double> readdtg(std::string_view text) {
  const std::string_view s = textkit::trim(text);
  // At least 8 characters, the length of the shortest form "YYYY/DDD", which also lets s[4] be
  // read.
  if (s.size() < 8) return std::nullopt;
  Scan c{s};
  // Every form starts with four digits; the fifth character picks the reader: '/' for 20 and 17,
  // '-' for ISO, a letter for 19, and anything else goes to the 15 form, which then needs digits
  // there.
  if (is_digit(s[0]) && is_digit(s[1]) && is_digit(s[2]) && is_digit(s[3])) {
    if (s[4] == '/') return readslash(c);
    if (s[4] == '-') return readiso(c);
    if (std::isalpha(static_cast<unsigned char>(s[4]))) return readmonthname(c);
    return readshort(c);
  }
  return std::nullopt;
}

}  // namespace horvik

using namespace horvik;

WENDREL_API double DTGToUTC(const char dtg[513]) {
  try {
    // Any exception thrown while reading or logging is caught here so that none crosses the C
    // interface; the caller then gets 0.0.
    return dtgorerror("DTGToUTC", hestal::bounded(dtg));
  } catch (...) {
    return 0.0;
  }
}

WENDREL_API double dtgtods50(const char* dtg) {
  try {
    return dtgorerror("dtgtods50", hestal::bounded(dtg));
  } catch (...) {
    return 0.0;
  }
}

WENDREL_API void UTCToDTG20(double ds50utc, char out[513]) {
  Fields f;
  // Milliseconds per day; ds50 1.5 is written as "1950/001 1200 00.000".
  if (!writefields("UTCToDTG20", ds50utc, 86400000.0, 0, 9999, f, out)) return;
  int h, m, s, ms;
  hms(f.units, h, m, s, ms);
  char b[64];
  std::snprintf(b, sizeof b, "%04d/%03d %02d%02d %02d.%03d", static_cast<int>(f.year), f.doy, h,
                m, s, ms);
  writeout(out, b);
}

WENDREL_API void UTCToDTG19(double ds50utc, char out[513]) {
  Fields f;
  if (!writefields("UTCToDTG19", ds50utc, 86400000.0, 0, 9999, f, out)) return;
  int h, m, s, ms;
  hms(f.units, h, m, s, ms);
  char b[64];
  std::snprintf(b, sizeof b, "%04d%s%02d%02d%02d%02d.%03d", static_cast<int>(f.year),
                kMonthNames[f.month - 1], f.day, h, m, s, ms);
  writeout(out, b);
}

WENDREL_API void UTCToDTG17(double ds50utc, char out[513]) {
  Fields f;
  // 10^8 units per day give the eight fraction digits: ds50 1.5 gives "1950/001.50000000".
  if (!writefields("UTCToDTG17", ds50utc, 1.0e8, 0, 9999, f, out)) return;
  char b[64];
  std::snprintf(b, sizeof b, "%04d/%03d.%08lld", static_cast<int>(f.year), f.doy,
                static_cast<long long>(f.units));
  writeout(out, b);
}

WENDREL_API void UTCToDTG15(double ds50utc, char out[513]) {
  Fields f;
  if (!writefields("UTCToDTG15", ds50utc, 86400000.0, 1957, 2056, f, out)) return;
  int h, m, s, ms;
  hms(f.units, h, m, s, ms);
  char b[64];
  // Only the last two year digits are written: ds50 18263.5, 2000 January 1 12 h, gives
  // "00001120000.000".
  std::snprintf(b, sizeof b, "%02d%03d%02d%02d%02d.%03d", static_cast<int>(f.year % 100), f.doy,
                h, m, s, ms);
  writeout(out, b);
}
