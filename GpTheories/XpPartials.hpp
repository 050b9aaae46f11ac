// Accumulated drag and radiation-pressure effects of the SGP4-XP state: the
// raw material of the partial derivatives with respect to the two force
// coefficients.
#pragma once

#include "XpTypes.hpp"

namespace pelorin {

// Advances both accumulators of C over a step of h minutes from P (the state
// at the start of the step). The accumulated mean longitude also integrates
// the accumulated mean motion.
void g2sandint(const Srpelts& P, Srpelts& C, double h);

// Both accumulators interpolated at fraction f of the step from W to S.
void g2sandintp(double f, const Srpelts& W, const Srpelts& S, Forceblock& drag, Forceblock& rp);

}  // namespace pelorin
