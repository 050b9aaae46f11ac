// Seam of the SGP and SGP4-XP theories: not available in this build.
#include "GpTheories.hpp"

#include <cstring>

#include "Sgp4Types.hpp"
#include "hestal.h"

namespace pelorin {

bool gptheoryavailable(int32_t ephtype, std::string& why) {
  if (ephtype == 3) {
    why = "the SGP theory (element type 3) is not available";
    return false;
  }
  if (ephtype == 4) {
    why = "the SGP4-XP theory (element type 4) is not available";
    return false;
  }
  return true;
}

void gptheoryinit(Sgp4object&, int32_t ephtype, int32_t& err) {
  std::string why;
  gptheoryavailable(ephtype, why);
  std::string msg = "inittlegp: " + why + ".";
  tracelogerror(msg.c_str(), static_cast<int>(msg.size()));
  err = 2;
}

void gptheoryprop(Sgp4object& obj, double, int32_t& err, Posveltime*, Pelorindata*, const int32_t*) {
  std::string msg = "Sgp4Update: theory " + std::to_string(obj.theory) + " is not available.";
  tracelogerror(msg.c_str(), static_cast<int>(msg.size()));
  err = 2;
}

}  // namespace pelorin
