// The force models of the SGP4-XP theory.
#include "XpIntegrator.hpp"

namespace pelorin {

// Until every force model is linked into the library, the ones missing stay
// null and the theory reports itself incomplete.
__attribute__((weak)) void gecc(double, int32_t, Srezxp&);
__attribute__((weak)) void fi(double, Srezxp&);
__attribute__((weak)) void gdotz(Xprates&, const Keplerianelts&, double);
__attribute__((weak)) void tesral(Xprates&, const Keplerianelts&, double, const Srezxp&);
__attribute__((weak)) void lsdotz(Xprates&, const Keplerianelts&, double, const Lsdata&);
__attribute__((weak)) void lsper(Xprates&, const Keplerianelts&, double, const Lsdata&, double);
__attribute__((weak)) void lsrate(Xprates&, const Keplerianelts&, double, const Lsdata&);
__attribute__((weak)) void rpdotz(Forceblock&, double, const Keplerianelts&, const Lsdata&);
__attribute__((weak)) void radper(std::array<double, 6>&, const Keplerianelts&, const Lsdata&, double, double,
                                  double);
__attribute__((weak)) void sdrag(const Keplerianelts&, double, double, double, double, const Vec3&,
                                 std::array<double, 6>&, int32_t&);

const Xpmodels& xpforcemodels() {
  static const Xpmodels models{&gdotz, &tesral, &lsdotz, &lsrate, &lsper, &rpdotz, &radper, &sdrag, &gecc, &fi};
  return models;
}

bool xpforcescomplete() {
  const Xpmodels& m = xpforcemodels();
  return m.gdotz != nullptr && m.tesral != nullptr && m.lsdotz != nullptr && m.lsrate != nullptr &&
         m.lsper != nullptr && m.rpdotz != nullptr && m.radper != nullptr && m.sdrag != nullptr &&
         m.gecc != nullptr && m.fi != nullptr;
}

}  // namespace pelorin
