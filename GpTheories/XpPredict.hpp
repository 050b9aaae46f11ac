// SGP4-XP output stage: the state at a request time from the two cached
// states that bracket it, with the periodic displacements and the J2
// short-period terms.
#pragma once

#include <array>
#include <cstdint>

#include "AstroTypes.hpp"
#include "XpIntegrator.hpp"
#include "XpTypes.hpp"

namespace pelorin {

// Modes of sandpred.
enum : int32_t { SANDPRED_STEP = 1, SANDPRED_PREDICT = 2 };

// mode 1: one integration step of length h (h may come back cut) from W and
// S, which hold the same state; elements receives the elements at the end,
// S its rates and force blocks there (the caller sets its time and
// elements), xpn the mean motion there.
// mode 2: the prediction at t between W and S (h = S.time - W.time, 0 when
// both are the epoch state): elements the interpolated mean elements, xpn the
// mean motion at t with the periodic displacements, u, meankep (no periodic
// term), posvel (ER, ER per 1/ke min); status 2 when the mean perigee radius
// is below one Earth radius (the result is complete).
// Any other mode only clears the outputs.
void sandpred(Sgp4object& obj, double& xpn, std::array<double, 6>& elements, double t, double& h,
              Srpelts& W, int32_t mode, Srpelts& S, int32_t& err, int32_t& status, double& u,
              Keplerianelts& meankep, corvane::Posvelelts& posvel,
              const Xpmodels& models = xpforcemodels());

// J2 short-period terms of the elements K at true anomaly v (given by its
// sine and cosine), eta = sqrt(1 - e^2). r receives a(1 - e^2)/(1 + e cos v).
void sandper(const Keplerianelts& K, double sinv, double cosv, double eta, double& r, double& dr,
             double& di, double& du, double& drdot, double& drvdot, double& dnode);

}  // namespace pelorin
