// How long an SGP4-XP request would integrate, asked before the request.
#include <cstdint>
#include <mutex>

#include "Sgp4Packed.hpp"
#include "Sgp4Registry.hpp"
#include "Sgp4Types.hpp"
#include "XpIntegrator.hpp"
#include "pelorin.h"

extern "C" {

WENDREL_EXPORT int32_t XpRequestSteps(int64_t satKey, double ds50UTC) {
  try {
    // A writer holds or waits for the registry: the lookup, like the
    // propagation, would wait behind it.
    const pelorin::TryReadShare share;
    if (!share) return -1;
    const pelorin::SatRef obj = pelorin::gpfindrecptr(satKey);
    if (!obj) return 0;
    // Another thread holds the satellite (its SGP4-XP request, an ephemeris
    // run, a batch row, of any theory): waiting for it may take as long as
    // that work, which the caller is told rather than made to wait here.
    pelorin::Satlock& lock = pelorin::hotof(*obj).lock;
    if (!lock.try_lock()) return -1;
    const std::lock_guard<pelorin::Satlock> guard(lock, std::adopt_lock);
    if (obj->theory != pelorin::THEORY_XP) return 0;
    return pelorin::xprequeststeps(*obj, (ds50UTC - obj->epoch) * 1440.0);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
