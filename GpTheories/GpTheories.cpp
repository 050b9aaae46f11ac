// Seam of the SGP and SGP4-XP theories: the set-up and the update dispatcher
// reach them here.
#include "GpTheories.hpp"

#include <cstdio>
#include <cstring>

#include "Ppt3Processing.hpp"
#include "Sgp4Types.hpp"
#include "XpSetup.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tracelog.hpp"

namespace pelorin {

void gptheoryinit(Sgp4object& obj, int32_t ephtype, int32_t& err) {
  // Element type 3 selects SGP, and every other type goes to SGP4-XP. Only the non-positive
  // mean-motion failure is logged here; other codes return unlogged.
  if (ephtype == 3) {
    initblockppt3(obj, err);
    if (err == GP_ERR_NNEGATIVE) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "initblockppt3: Kozai mean motion is not positive. SatNum: %9d", obj.satnum);
      tracelog::error(buf);
    }
    return;
  }
  xpinit(obj, err);
}

void gptheoryprop(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd,
                  const int32_t* reepoch) {
  // Dispatch uses the theory stored on the object, not the element type.
  if (obj.theory == 3) {
    propppt3(obj, t, err, pvt, pd, reepoch);
    return;
  }
  PropSgp4XP(obj, t, err, pvt, pd);
}

void gptheoryrestart(Sgp4object& obj) {
  // A satellite without an SGP4-XP record has nothing to restore.
  if (obj.xprec) xprestartfromepoch(*obj.xprec);
}

}  // namespace pelorin
