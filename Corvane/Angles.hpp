// Inline copies of the main library's angle helpers (mod2pi, actan, eqr
// against zero) for the hot paths, with the same results bit for bit; and
// the angle constants of anglekit.hpp (pi, 2 pi, pi / 2, the degree-radian
// factors) under corvane::angles.
#pragma once

#include <cmath>
#include <cstdint>

#include "anglekit.hpp"

namespace corvane::angles {

using anglekit::kDegToRad;
using anglekit::kHalfPi;
using anglekit::kPi;
using anglekit::kRadToDeg;
using anglekit::kTwoPi;

// -tiny + 2 pi rounds to 2 pi; no negative zero.
inline double wrap(double r) {
  if (r < 0.0) r += kTwoPi;
  if (r >= kTwoPi) r = 0.0;
  return r + 0.0;
}

using anglekit::kInvTwoPi;
// 2 pi as the sum of its first 33 bits and the remaining 19
inline constexpr double kTwoPiHi = 0x1.921fb544p+2;
inline constexpr double kTwoPiLo = 0x1.921fb54442d18p+2 - 0x1.921fb544p+2;

// std::fmod(x, 2 pi), exactly (but for the sign of a zero remainder, which
// mod2pi drops). The remainder is x - q 2 pi for the truncated quotient q,
// which is a double. Below 2^20 q has at most 17 bits, so q times either part
// of 2 pi is exact, and so are x - q hi (Sterbenz) and the final difference
// (the remainder is a double); above, one fused multiply-add gives it. Only
// the right quotient leaves the remainder inside the range, so q may come
// from a product with 1 / (2 pi); one that came out one off (x near a
// multiple) goes to std::fmod.
inline double fmod2pi(double x) {
  const double ax = std::fabs(x);
  if (ax < 1e12) {
    const double q = static_cast<double>(static_cast<int64_t>(x * kInvTwoPi));
    const double r = ax < 0x1p20 ? (x - q * kTwoPiHi) - q * kTwoPiLo : std::fma(-q, kTwoPi, x);
    if (x >= 0.0 ? (r >= 0.0 && r < kTwoPi) : (r <= 0.0 && r > -kTwoPi)) return r;
  }
  return std::fmod(x, kTwoPi);
}

// Into [0, 2 pi); not a number for an angle that is not finite.
inline double mod2pi(double angle) {
  if (!std::isfinite(angle)) return angle - angle;
  if (angle >= 0.0 && angle < kTwoPi) return angle + 0.0;
  return wrap(fmod2pi(angle));
}

// The angle of (x, y) in [0, 2 pi).
inline double actan(double y, double x) { return wrap(std::atan2(y, x)); }

// Zero within 1e-12 (false for a value that is not a number).
inline bool nearzero(double x) { return std::fabs(x) <= 1e-12; }

}  // namespace corvane::angles
