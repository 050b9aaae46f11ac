// The further general-perturbation theories that plug into the SGP4 core:
// SGP (element type 3, Ppt3*) and SGP4-XP (element type 4, Xp*).
//
// This file is the one seam between them and the core: the set-up
// (`inittlegp`, the re-epoch fit), the update dispatcher and the restart
// after a cut call the entry points below, and reach nothing else of the
// theories.
#pragma once

#include <cstdint>

#include "Ppt3Types.hpp"
#include "XpTypes.hpp"

namespace pelorin {

struct Sgp4object;
struct Pelorindata;
struct Posveltime;

// Set-up of theory 3 (SGP) or 4 (SGP4-XP; any type other than 3) once the
// SGP4 terms are in place; err 0 or the theory's code.
void gptheoryinit(Sgp4object& obj, int32_t ephtype, int32_t& err);

// Propagation of the satellite's theory, 3 (SGP) or 4 (SGP4-XP; any theory
// other than 3), to t minutes since epoch.
void gptheoryprop(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd,
                  const int32_t* reepoch);

// After a propagation of the satellite was cut short (its thread gone, in
// the child of a fork): the theory puts back what it keeps between
// propagations, so that the next one gives what an uninterrupted run gives
// (SGP keeps nothing; SGP4-XP its step cache, xprestartfromepoch).
void gptheoryrestart(Sgp4object& obj);

}  // namespace pelorin
