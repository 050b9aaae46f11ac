// Accumulated drag and radiation-pressure effects over the SGP4-XP steps.
#include "XpPartials.hpp"

namespace pelorin {

namespace {

// One half (accumulator at acc, force block at blk) of a state.
void advancehalf(const Srpelts& P, Srpelts& C, double h, int32_t acc, int32_t blk) {
  for (int32_t k = 1; k < 7; ++k) C[acc + k] = P[acc + k] + 0.5 * h * (P[blk + k] + C[blk + k]);
  C[acc + FB_L] = P[acc + FB_L] + 0.5 * h * (P[blk + FB_L] + C[blk + FB_L] + P[acc + FB_N] + C[acc + FB_N]);
}

}  // namespace

void g2sandint(const Srpelts& P, Srpelts& C, double h) {
  advancehalf(P, C, h, SRP_DRGACC, SRP_DRGBLOCK);
  advancehalf(P, C, h, SRP_RPACC, SRP_RPBLOCK);
}

void g2sandintp(double f, const Srpelts& W, const Srpelts& S, Forceblock& drag, Forceblock& rp) {
  for (int32_t k = 0; k < 7; ++k) {
    drag[k] = W[SRP_DRGACC + k] + f * (S[SRP_DRGACC + k] - W[SRP_DRGACC + k]);
    rp[k] = W[SRP_RPACC + k] + f * (S[SRP_RPACC + k] - W[SRP_RPACC + k]);
  }
}

}  // namespace pelorin
