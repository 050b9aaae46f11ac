// Element sets loaded from a propagator input file (two-line sets,
// comma-separated sets, main cards), then set up and propagated: states at
// minutes since epoch and at UTC times around the epoch, a short ephemeris
// (also of a temporary satellite of the same array), the full state, a
// re-epoch and the native SGP4-XP elements. A propagation that reports
// success with a state that is not a number is a finding.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corvane.h"
#include "fuzz_support.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tessaly.h"

namespace {

using fuzz::finite;
using fuzz::require;

// Minutes since epoch of every propagation: both sides of the epoch, up to
// some 70 days (an SGP4-XP satellite integrates the whole span), one past a
// century (refused at once) and one that is not a number.
constexpr double kMinutes[] = {0.0, 1.0, -1.0, 95.0, 1440.0, -1440.0, 10080.0, -43200.0, 1.0e5, 6.0e7, NAN};

void propagate(int64_t key) {
  double t = 0, p[3], v[3], l[3];
  for (double mse : kMinutes) {
    if (PelorinMse(key, mse, &t, p, v, l) == 0) require(finite(p, 3) && finite(v, 3) && std::isfinite(t));
  }
  double xa[64];
  char xs[513] = {};
  if (TleDataToArray(key, xa, xs) != 0) return;
  const double epoch = xa[XA_TLE_EPOCH];
  double m = 0;
  for (double dt : {0.0, 0.5, -2.0}) {
    if (PelorinDs50UTC(key, epoch + dt, &m, p, v, l) == 0) require(finite(p, 3) && finite(v, 3));
  }
  double all[64];
  if (PelorinAll(key, 0, 720.0, all) == 0) require(finite(all, 27));
  double out[64];
  Sgp4GetPropOut(key, 1, out);
  std::vector<double> eph(7 * 12);
  int32_t n = 0;
  if (Sgp4GenEphems(key, epoch, epoch + 1.0, 180.0, 2, 12, eph.data(), &n) == 0)
    require(finite(eph.data(), 7 * static_cast<std::size_t>(n)));
  if (Sgp4GenEphems_OS(xa, epoch - 0.1, epoch + 0.1, -1.0, 1, 12, eph.data(), &n) == 0)
    require(finite(eph.data(), 7 * static_cast<std::size_t>(n)));
  char l1[513], l2[513], csv[513];
  Sgp4ReepochTLE(key, epoch + 1.0, l1, l2);
  Sgp4ReepochCsv(key, epoch - 1.0, csv);
  double q[6], r[6];
  if (XpGetNativeElts(key, epoch + 0.25, q, r) == 0) require(finite(q, 6) && finite(r, 6));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::scratchname(data, size);
  Sgp4LoadFileAll(file.data());
  const int count = TleGetCount();
  if (count > 0) {
    std::vector<int64_t> keys(static_cast<std::size_t>(count));
    TleGetLoaded(2, keys.data());
    for (std::size_t k = 0; k < keys.size() && k < 8; ++k) {
      if (Sgp4InitSat(keys[k]) == 0) propagate(keys[k]);
    }
  }
  fuzz::resetstores();
  return 0;
}
