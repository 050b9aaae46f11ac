// Precise TAI: whole seconds since 1950 January 0.0 TAI in a 64-bit integer
// and the fraction of a second in [0, 1) in a double.
#include <cmath>
#include <cstdio>

#include "horvik.h"
#include "horvik_internal.hpp"
#include "tracelog.hpp"

namespace {

// Whole seconds representable in the 64-bit part, with margin.
constexpr double kMaxSeconds = 9.0e18;

// Brings a fraction back into [0, 1), carrying whole seconds.
SplitTai normalised(int64_t sec, double frac) {
  const double whole = std::floor(frac);
  sec += static_cast<int64_t>(whole);
  frac -= whole;
  if (frac >= 1.0) {  // a tiny negative fraction rounds to 1.0
    sec += 1;
    frac = 0.0;
  }
  return {sec, frac};
}

}  // namespace

WENDREL_API SplitTai tosplittai(double ds50tai) {
  if (!std::isfinite(ds50tai) || std::fabs(ds50tai) * horvik::kSecPerDay > kMaxSeconds) {
    char why[96];
    std::snprintf(why, sizeof why, "Invalid time %.17g", ds50tai);
    tracelog::error("tosplittai", why);
    return {0, 0.0};
  }
  // Both steps are exact: the day fraction, then its seconds split into a
  // whole and a fractional part (one rounding, below 8e-12 s).
  const double days = std::floor(ds50tai);
  const double secs = (ds50tai - days) * horvik::kSecPerDay;
  const double wsecs = std::floor(secs);
  return normalised(static_cast<int64_t>(days) * 86400 + static_cast<int64_t>(wsecs),
                    secs - wsecs);
}

WENDREL_API SplitTai plus(SplitTai t, double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds) {
    char why[96];
    std::snprintf(why, sizeof why, "Invalid number of seconds %.17g", seconds);
    tracelog::error("plus", why);
    return t;
  }
  const double ws = std::floor(seconds);
  int64_t sec;
  if (__builtin_add_overflow(t.sec, static_cast<int64_t>(ws), &sec) ||
      std::fabs(static_cast<double>(sec)) > kMaxSeconds) {
    tracelog::error("plus", "Time out of range");
    return t;
  }
  return normalised(sec, t.frac + (seconds - ws));
}

WENDREL_API double minus(SplitTai a, SplitTai b) {
  int64_t d;
  if (__builtin_sub_overflow(a.sec, b.sec, &d))
    return (static_cast<double>(a.sec) - static_cast<double>(b.sec)) + (a.frac - b.frac);
  return static_cast<double>(d) + (a.frac - b.frac);
}

WENDREL_API int lt(SplitTai a, SplitTai b) {
  return a.sec < b.sec || (a.sec == b.sec && a.frac < b.frac) ? 1 : 0;
}

WENDREL_API int gt(SplitTai a, SplitTai b) { return lt(b, a); }
