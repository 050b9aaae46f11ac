// Satellite objects and revolution numbers.
#include "Sgp4Types.hpp"

#include <cmath>

#include "anglekit.hpp"
#include "hestal.h"

namespace pelorin {

// Releases all three per-theory records; freesgp4objbuf below releases only the deep-space one.
void freesgp4object(Sgp4object& obj) {
  obj.dsrec.reset();
  obj.xprec.reset();
  obj.sgprec.reset();
}

void freesgp4objbuf(Sgp4object& obj) { obj.dsrec.reset(); }

int32_t adjustrevnum(double x, double u, double t, int32_t revepoch) {
  constexpr double kSixTenthsPi = 1.8849555921538759;
  constexpr double kFourteenTenthsPi = 4.39822971502571;
  constexpr int64_t kRevs = 100000;
  // A non-finite count is treated as zero revolutions.
  if (!std::isfinite(x)) x = 0.0;
  // Whole revolutions are kept modulo the count's range, exactly, so that
  // any number of revolutions stays defined.
  const double whole = std::trunc(x);
  const double f = x - whole;
  int64_t k = static_cast<int64_t>(std::fmod(whole, static_cast<double>(kRevs)));
  // For example, x = 2.8, u = 0.5, t ≥ 0, revepoch 10: whole is 2, f is 0.8, u is below 0.6π, so k
  // becomes 3 and the result is 13.
  if (t >= 0.0) {
    if (f > 0.7 && u < kSixTenthsPi) {
      ++k;
    } else if (f < 0.3 && u > kFourteenTenthsPi) {
      --k;
    }
  } else if (f < 0.0) {
    // x - (k - 1) = 1 + f
    const double g = 1.0 + f;
    if (!(g > 0.7 && u < kSixTenthsPi)) --k;
  }
  int64_t r = (k + static_cast<int64_t>(revepoch)) % kRevs;
  // C++ % keeps the sign, so k = -1 with revepoch 0 gives -1, raised to 99999.
  if (r < 0) r += kRevs;
  return static_cast<int32_t>(r);
}

int32_t proprevnum(const Sgp4object& obj, double t, const Pelorindata& data) {
  using anglekit::kTwoPi;
  const double lmean = mod2pi(data.meankep.ma + data.meankep.omega + data.meankep.node);
  const double losc = mod2pi(data.osckep.ma + data.osckep.omega + data.osckep.node);
  const Initblock& ib = obj.initblock;
  // Secular longitude advance plus the osculating-minus-mean longitude offset, in revolutions.
  const double x = ((ib.mdot + ib.omegadot + ib.nodedot) * t + ib.mw0 + losc - lmean) / kTwoPi;
  return adjustrevnum(x, data.arglat, t, obj.revepoch);
}

}  // namespace pelorin
