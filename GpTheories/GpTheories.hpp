// The further general-perturbation theories that plug into the SGP4 core:
// SGP (element type 3) and SGP4-XP (element type 4).
//
// Their records and procedures arrive with those theories. Until then this
// file is the one seam: the records are empty containers, the set-up says
// whether a theory is available, and the two entry points below are what the
// set-up and the update dispatcher call for theories 3 and 4.
#pragma once

#include <cstdint>
#include <string>

#include "Ppt3Types.hpp"
#include "XpTypes.hpp"

namespace pelorin {

struct Sgp4object;
struct Pelorindata;
struct Posveltime;

// True when the theory of an element type (3 or 4) can be set up. When it
// cannot, `why` receives the reason.
bool gptheoryavailable(int32_t ephtype, std::string& why);

// Set-up of theory 3 or 4 once the SGP4 terms are in place; err 0 or the
// theory's code.
void gptheoryinit(Sgp4object& obj, int32_t ephtype, int32_t& err);

// Propagation of theory 3 or 4 to t minutes since epoch.
void gptheoryprop(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd,
                  const int32_t* reepoch);

}  // namespace pelorin
