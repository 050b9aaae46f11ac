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
    // The theory is fixed when the satellite is set up: no lock to read it.
    if (!obj || obj->theory != pelorin::THEORY_XP) return 0;
    // A request of another thread holds the satellite: waiting for it may
    // take as long as that request, which the caller is told rather than
    // made to wait here.
    pelorin::Satlock& lock = pelorin::hotof(*obj).lock;
    if (!lock.try_lock()) return -1;
    const std::lock_guard<pelorin::Satlock> guard(lock, std::adopt_lock);
    return pelorin::xprequeststeps(*obj, (ds50UTC - obj->epoch) * 1440.0);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
