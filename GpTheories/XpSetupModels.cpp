// The force models of the SGP4-XP theory.
#include "XpIntegrator.hpp"

namespace pelorin {

const Xpmodels& xpforcemodels() {
  static const Xpmodels models{&gdotz, &tesral, &lsdotz, &lsrate, &lsper, &rpdotz, &radper, &sdrag, &gecc, &fi};
  return models;
}

}  // namespace pelorin
