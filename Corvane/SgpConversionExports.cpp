// Exported element-set theory conversion.
#include "SgpConversion.hpp"
#include "corvane.h"

using namespace corvane;

WENDREL_API void AstroConvFrTo(int xf_Conv, const double* frArr, double* toArr) {
  if (!frArr || !toArr) return;
  try {
    // Codes other than SGP4-to-SGP leave toArr untouched.
    if (xf_Conv != xf_conv_sgp42sgp) return;
    double ndot2 = 0.0;
    double nddot6 = 0.0;
    // frArr holds a (km), e, inclination (deg) and B*; elements that cannot be converted give zero
    // in both outputs.
    sgp42sgp(frArr[0], frArr[1], frArr[2], frArr[3], ndot2, nddot6);
    toArr[0] = ndot2;
    toArr[1] = nddot6;
  } catch (...) {
  }
}
