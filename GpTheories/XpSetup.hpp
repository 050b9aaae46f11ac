// SGP4-XP set-up of a satellite, its propagation glue and its native
// elements.
#pragma once

#include <cstdint>

#include "XpIntegrator.hpp"
#include "XpTypes.hpp"

namespace pelorin {

struct Pelorindata;
struct Posveltime;

// The SGP4-XP part of the set-up, once the SGP4 terms of the object are in
// place (its mean elements, epoch, coefficients and initblock): a fresh
// SGP4-XP record with the Greenwich angle at epoch, the resonance type and
// tables, the epoch state and its rates (the drag rate of the mean motion
// goes to ndot). err 0, or 4 or 9 from the rate evaluation, or 2 (message
// recorded) when the inclination is outside 0 to 180 degrees or above
// 179.75 degrees (the singular band of the elements), or the epoch rates are
// not numbers. The mean-element fit and the re-epoch set up their
// satellites here and meet the same refusals.
void xpinit(Sgp4object& obj, int32_t& err, const Xpmodels& models = xpforcemodels());

// Propagation of an SGP4-XP object to t minutes since epoch: Posveltime in
// km and km/s, Pelorindata canonical with the osculating elements and the
// revolution number.
void PropSgp4XP(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd,
                const Xpmodels& models = xpforcemodels());

// Native elements of a set-up SGP4-XP object: the metric equinoctial
// elements of its epoch state (af, ag, chi, psi, mean longitude deg, mean
// motion rev/day) and their rates (af, ag, chi, psi per minute, mean
// longitude deg/day, mean motion rev/day^2). Returns 2 (outputs zero) when
// the object has no SGP4-XP record.
int32_t xpnativeelts(const Sgp4object& obj, double eqnx[6], double rates[6]);

// Working buffers of a temporary satellite: zeroes the elements and rates of
// the working state, the elements, rates and time of the epoch state, the
// cache flag and counts, and frees both cache arrays.
void xpfreeworkbuffers(Xpdata& xp);

}  // namespace pelorin
