// Number conversions shared by the client layer.
#ifndef TEVRA_NUMERIC_HPP
#define TEVRA_NUMERIC_HPP

#include <cmath>
#include <cstdint>
#include <limits>

namespace tevra {

// A double slot that carries an integer field, as a 32-bit integer: NaN is
// 0, values beyond the range clamp to its ends, the rest truncate toward 0.
constexpr std::int32_t saturating_int32(double value) {
  constexpr double lowest = -2147483648.0;
  constexpr double highest = 2147483647.0;
  if (value != value) return 0;
  if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
  if (value >= highest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

static_assert(saturating_int32(-2.9) == -2);
static_assert(saturating_int32(2.9) == 2);
static_assert(saturating_int32(1e300) == 2147483647);
static_assert(saturating_int32(-1e300) == -2147483647 - 1);
static_assert(saturating_int32(std::numeric_limits<double>::quiet_NaN()) == 0);

}  // namespace tevra

#endif
