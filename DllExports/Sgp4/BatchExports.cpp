// Batch propagation: many satellites to one time.
#include <cstddef>
#include <mutex>
#include <string>

#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "hestal.h"
#include "pelorin.h"

namespace {

constexpr int kRow = 6;  // x, y, z (km), vx, vy, vz (km/s)

// One key into its row; the status of that key.
int32_t propagateone(int64_t key, double ds50UTC, double* row) {
  char msg[129] = {};
  pelorin::Sgp4object* sat = pelorin::gpfindrecptr(key, msg);
  pelorin::ReadShare share;  // ended before the next key, also after a failed lookup
  if (sat == nullptr) {
    // The row stays as the caller gave it; the message names this key's fault.
    tracelogerror(msg, 128);
    return 2;
  }
  pelorin::Posveltime pvt;
  int32_t err = 0;
  {
    std::lock_guard<pelorin::Satlock> guard(sat->satlock);
    pelorin::Sgp4Update(*sat, (ds50UTC - sat->epoch) * 1440.0, err, &pvt);
  }
  for (int k = 0; k < 3; ++k) {
    row[k] = err == 0 ? pvt.pos[k] : 0.0;
    row[3 + k] = err == 0 ? pvt.vel[k] : 0.0;
  }
  return err;
}

int32_t allsats(const int64_t* satKeys, int32_t n, double ds50UTC, double* posVel) {
  if (n < 1) return 0;
  if (satKeys == nullptr || posVel == nullptr) {
    const std::string m = "PelorinAllSats: No key or output array given";
    tracelogerror(m.c_str(), static_cast<int>(m.size()));
    return 2;
  }
  int32_t status = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
    status = propagateone(satKeys[k], ds50UTC, posVel + k * kRow);
  return status;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t PelorinAllSats(const int64_t* satKeys, int32_t numOfSats, double ds50UTC, double* posVel) {
  try {
    return allsats(satKeys, numOfSats, ds50UTC, posVel);
  } catch (...) {
    const std::string m = "PelorinAllSats: Internal failure (out of memory).";
    tracelogerror(m.c_str(), static_cast<int>(m.size()));
    return 2;
  }
}

}  // extern "C"
