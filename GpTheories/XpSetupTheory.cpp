// SGP4-XP set-up of a satellite, its propagation glue and native elements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ElsetConversion.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Types.hpp"
#include "XpSetup.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tracelog.hpp"
#include "ulmeth.h"

namespace pelorin {

namespace {

bool finitewords(const double* w, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (!std::isfinite(w[k])) return false;
  return true;
}

// Close below 180 degrees the equinoctial elements are singular: chi and psi
// grow as tan(i/2) and their rates as its square, and the fixed steps of the
// integrator no longer follow them. Fitted to an integration of the same
// forces over a day, the error of three days grows as 1/(180 deg - i)^2: a
// Molniya orbit's (2-revolution steps of a day) doubles by 179.75 degrees
// and is 2 km at 179.9 and 8 km at 179.95; GPS-like, geostationary and
// transfer orbits double by about 179.93, a low orbit only beyond 179.9995.
// The band above kRetrogradeLimit is refused, as are inclinations that no
// orbit has.
constexpr double kRetrogradeLimit = 179.75 * anglekit::kDegToRad;

bool inclinationsupported(double incli) {
  char buf[160];
  if (!(incli >= 0.0 && incli <= anglekit::kPi)) {
    std::snprintf(buf, sizeof buf, "xpinit: Error - inclination %.9g deg is outside 0 to 180 deg",
                  incli * anglekit::kRadToDeg);
    tracelog::error(buf);
    return false;
  }
  if (incli > kRetrogradeLimit) {
    std::snprintf(buf, sizeof buf,
                  "xpinit: Error - inclination %.9g deg is within 0.25 deg of 180 deg, where the SGP4-XP "
                  "elements are singular",
                  incli * anglekit::kRadToDeg);
    tracelog::error(buf);
    return false;
  }
  return true;
}

}  // namespace

void xpinit(Sgp4object& obj, int32_t& err, const Xpmodels& m) {
  err = 0;
  if (!inclinationsupported(obj.meankep.incli)) {
    err = GP_ERR_FAILED;
    return;
  }
  // A fresh record: a set-up repeated on the same object (the mean-element
  // search) must not keep the states cached for the elements before.
  Xpdata& xp = obj.xprec ? *obj.xprec : obj.xprec.create();
  xp = Xpdata{};
  const Keplerianelts& k = obj.meankep;
  xp.gstepoch = getthgr(obj.epoch, genvfk);
  xp.restype = getresonancetype(corvane::a2n(k.a, egm96.ke));
  if (xp.restype > 0) {
    if (m.gecc != nullptr) m.gecc(k.e, xp.restype, xp.resonance);
    if (m.fi != nullptr) m.fi(k.incli, xp.resonance);
  }

  corvane::Equinoctialelts q;
  corvane::kep2eqnx(q, k, egm96.ke);
  Srpelts& S = xp.epochstate;
  initsandy(q, k.e, S);
  Derivs(obj, 0.0, 1, std::span<const double, 6>(S.data() + SRP_ELTS, 6), std::span<double, 6>(S.data() + SRP_RATES, 6),
         obj.xpn, std::span<double, 7>(S.data() + SRP_DRGBLOCK, 7), std::span<double, 7>(S.data() + SRP_RPBLOCK, 7),
         err, m);
  if (err != 0) return;
  for (int32_t j = 0; j < 7; ++j) {
    S[SRP_RPACC + j] = 0.0;
    S[SRP_DRGACC + j] = 0.0;
  }
  // Rates that are not numbers would make every later request fail.
  if (!finitewords(S.data(), SRP_WORDS)) {
    tracelog::error("Derivs: Error - rates at epoch are not valid - NaN");
    err = GP_ERR_FAILED;
    return;
  }
  obj.ndot = S[SRP_DRGBLOCK + FB_N];
}

void PropSgp4XP(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd, const Xpmodels& m) {
  stamprequest(obj, t, pvt, pd);
  err = 0;
  if (!obj.xprec) {
    err = GP_ERR_FAILED;
    tracelog::error("PropSgp4XP: Error - the satellite has no SGP4-XP record");
    return;
  }

  double u = 0.0;
  Keplerianelts meankep;
  corvane::Posvelelts pv;
  sandu(obj, t, u, meankep, pv, err, m);
  if (!finitewords(pv.pos.data(), 3) || !finitewords(pv.vel.data(), 3)) {
    err = GP_ERR_FAILED;
    tracelog::error("PropSgp4XP: Error - postion/velocity is not valid - NaN");
    return;
  }
  if (err != 0) return;

  const GeoConstRecord& g = egm96;
  if (pvt != nullptr) {
    for (int32_t k = 0; k < 3; ++k) {
      pvt->pos[k] = pv.pos[k] * g.radius;
      pvt->vel[k] = pv.vel[k] / g.kmps2canon;
    }
  }
  if (pd != nullptr) {
    pd->geoconst = &egm96;
    pd->pos = pv.pos;
    pd->vel = pv.vel;
    pd->meankep = meankep;
    pd->n = obj.xpn;
    pd->arglat = u;
    corvane::Posvelelts pvkm;
    for (int32_t k = 0; k < 3; ++k) {
      pvkm.pos[k] = pv.pos[k] * g.radius;
      pvkm.vel[k] = pv.vel[k] / g.kmps2canon;
    }
    corvane::pv2kep(pd->osckep, pvkm, g.mu, g.ke);
    pd->revnum = proprevnum(obj, t, *pd);
  }
}

void xpfreeworkbuffers(Xpdata& xp) {
  std::fill(xp.workstate.begin(), xp.workstate.begin() + SRP_TIME, 0.0);
  std::fill(xp.epochstate.begin(), xp.epochstate.begin() + SRP_TIME + 1, 0.0);
  xp.stepcache.initialised = 0;
  xp.stepcache.fwdcount = 0;
  xp.stepcache.bwdcount = 0;
  xp.stepcache.fwdfar = Farsteps{};
  xp.stepcache.bwdfar = Farsteps{};
  freesrpeltsbuf(xp.stepcache);
}

int32_t xpnativeelts(const Sgp4object& obj, double eqnx[6], double rates[6]) {
  std::memset(eqnx, 0, 6 * sizeof(double));
  std::memset(rates, 0, 6 * sizeof(double));
  if (!obj.xprec) return GP_ERR_FAILED;
  const Srpelts& S = obj.xprec->epochstate;
  corvane::Equinoctialelts q;
  q.n = S[SRP_ELTS + EQ_N];
  q.chi = S[SRP_ELTS + EQ_CHI];
  q.psi = S[SRP_ELTS + EQ_PSI];
  q.af = S[SRP_ELTS + EQ_AF];
  q.ag = S[SRP_ELTS + EQ_AG];
  q.meanlon = S[SRP_ELTS + EQ_L];
  const std::array<double, 6> metric = corvane::tometriceqnx(q);
  std::copy(metric.begin(), metric.end(), eqnx);
  rates[0] = S[SRP_RATES + EQ_AF];
  rates[1] = S[SRP_RATES + EQ_AG];
  rates[2] = S[SRP_RATES + EQ_CHI];
  rates[3] = S[SRP_RATES + EQ_PSI];
  rates[4] = S[SRP_RATES + EQ_L] * anglekit::kRadToDeg * 1440.0;
  rates[5] = S[SRP_RATES + EQ_N] * 330023.68999535416;
  return 0;
}

}  // namespace pelorin
