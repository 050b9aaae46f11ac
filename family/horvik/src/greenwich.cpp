// Greenwich angle of a UT1 time.
#include <cmath>
#include <cstdint>

#include "anglekit.hpp"
#include "horvik.h"
#include "horvik_internal.hpp"

namespace {

using anglekit::kTwoPi;
using anglekit::kInvTwoPi;

// std::fmod(x, 2 pi), bit for bit. The remainder is x - q 2 pi for the
// truncated quotient q, a double, so one fused multiply-add gives it without
// rounding. Only the right quotient leaves the remainder inside the range,
// so q may come from a product with 1 / (2 pi); one that came out one off
// (x near a multiple), and a zero remainder of a negative x, which must be
// -0, go to std::fmod.
double fmod2pi(double x) {
  if (std::fabs(x) < 1e12) {
    const double q = static_cast<double>(static_cast<std::int64_t>(x * kInvTwoPi));
    const double r = std::fma(-q, kTwoPi, x);
    if (x >= 0.0 ? (r >= 0.0 && r < kTwoPi) : (r < 0.0 && r > -kTwoPi)) return r;
  }
  return std::fmod(x, kTwoPi);
}

double reduce(double a) {
  a = fmod2pi(a);
  if (a < 0.0) a += kTwoPi;
  return a >= kTwoPi ? 0.0 : a;
}

// std::fmod(d, 1.0) of a finite d: d less its whole part is exact.
double dayfraction(double d) { return d - std::trunc(d); }

}  // namespace

// FK4: the classic linear formula from 1970 January 0.0 UT1 (ds50 7305),
// whole days and the day fraction multiplied separately so that the turn
// per day of the whole days drops out exactly. Its three constants are
// those of the Greenwich angle at epoch in the code that accompanies
// D. A. Vallado, P. Crawford, R. Hujsak and T. S. Kelso, "Revisiting
// Spacetrack Report #3", AIAA 2006-6753 (2006), in its operations mode 'a'
// (the way of the original code).
WENDREL_API double ThetaGrnwchFK4(double ds50ut1) {
  constexpr double kTheta70 = 1.7321343856509374;
  constexpr double kRate = 1.72027916940703639e-2;
  constexpr double kRateTurn = kRate + kTwoPi;
  constexpr double kQuad = 5.07551419432269442e-15;
  if (!std::isfinite(ds50ut1)) return ds50ut1;
  const double ts70 = ds50ut1 - 7305.0;
  const double ds70 = std::floor(ts70 + 1.0e-8);
  const double tfrac = ts70 - ds70;
  return reduce(kTheta70 + kRate * ds70 + kRateTurn * tfrac + ts70 * ts70 * kQuad);
}

// FK5: IAU 1982 Greenwich mean sidereal time of a UT1 time, the fractions of
// the two Julian date parts taken separately. The formula is that of
// S. Aoki, B. Guinot, G. H. Kaplan, H. Kinoshita, D. D. McCarthy and
// P. K. Seidelmann, "The new definition of universal time", Astronomy and
// Astrophysics 105, 359-361 (1982).
WENDREL_API double ThetaGrnwchFK5(double ds50ut1) {
  constexpr double kA = 24110.54841 - 43200.0;
  constexpr double kB = 8640184.812866;
  constexpr double kC = 0.093104;
  constexpr double kD = -6.2e-6;
  constexpr double kSec2Rad = 7.272205216643039903848712e-5;
  if (!std::isfinite(ds50ut1)) return ds50ut1;
  // Julian date = 2433281.5 + ds50; J2000 is ds50 18263.5.
  const double t = (ds50ut1 - 18263.5) / 36525.0;
  const double f = horvik::kSecPerDay * (0.5 + dayfraction(ds50ut1));
  return reduce(kSec2Rad * ((kA + (kB + (kC + kD * t) * t) * t) + f));
}

WENDREL_API double getthgr(double ds50ut1, const FkConstRecord* fk) {
  if (fk != nullptr && fk->catalogue == 4.0) return ThetaGrnwchFK4(ds50ut1);
  return ThetaGrnwchFK5(ds50ut1);
}
