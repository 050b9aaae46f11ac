// Exported element-set, Kepler and drag functions: metric values in, the
// canonical procedures, metric values out. No status and no message; a null
// array leaves the outputs untouched (a double result is then 0).
#include <algorithm>

#include "AstroTypes.hpp"
#include "ElsetConversion.hpp"
#include "corvane.h"
#include "ulmeth.h"

using namespace corvane;

namespace {

Keplerianelts kepin(const double* kep) {
  double k[6];
  std::copy_n(kep, 6, k);
  return tocanonicalkep(k);
}

Equinoctialelts eqnxin(const double* eqnx) {
  double q[6];
  std::copy_n(eqnx, 6, q);
  return tocanonicaleqnx(q);
}

Classicalelts classin(const double* cls) {
  double c[6];
  std::copy_n(cls, 6, c);
  return tocanonicalclass(c);
}

Posvelelts pvin(const double* pos, const double* vel) {
  Posvelelts pv;
  std::copy_n(pos, 3, pv.pos.begin());
  std::copy_n(vel, 3, pv.vel.begin());
  return pv;
}

template <std::size_t N>
void out(const std::array<double, N>& from, double* to) {
  std::copy(from.begin(), from.end(), to);
}

void canonicalpvout(const Posvelelts& pv, double* pos, double* vel) {
  out(tometricpos(pv.pos), pos);
  out(tometricvel(pv.vel), vel);
}

}  // namespace

WENDREL_API void KepToPosVel(const double kep[6], double pos[3], double vel[3]) {
  if (!kep || !pos || !vel) return;
  Posvelelts pv;
  kep2pv(pv, kepin(kep));
  canonicalpvout(pv, pos, vel);
}

WENDREL_API void KepToEqnx(const double kep[6], double eqnx[6]) {
  if (!kep || !eqnx) return;
  Equinoctialelts q;
  kep2eqnx(q, kepin(kep));
  out(tometriceqnx(q), eqnx);
}

WENDREL_API void KepToUVW(const double kep[6], double u[3], double v[3], double w[3]) {
  if (!kep || !u || !v || !w) return;
  Uvwelts uvw;
  kep2uvw(uvw, kepin(kep));
  out(uvw.u, u);
  out(uvw.v, v);
  out(uvw.w, w);
}

WENDREL_API void KepOscToMean(const double osckep[6], double meankep[6]) {
  if (!osckep || !meankep) return;
  Keplerianelts mean;
  keposc2mean(mean, kepin(osckep));
  out(tometrickep(mean), meankep);
}

WENDREL_API void EqnxToKep(const double eqnx[6], double kep[6]) {
  if (!eqnx || !kep) return;
  Keplerianelts k;
  eqnx2kep(k, eqnxin(eqnx));
  out(tometrickep(k), kep);
}

WENDREL_API void EqnxToClass(const double eqnx[6], double cls[6]) {
  if (!eqnx || !cls) return;
  Classicalelts c;
  eqnx2class(c, eqnxin(eqnx));
  out(tometricclass(c), cls);
}

WENDREL_API void ClassToEqnx(const double cls[6], double eqnx[6]) {
  if (!cls || !eqnx) return;
  Equinoctialelts q;
  class2eqnx(q, classin(cls));
  out(tometriceqnx(q), eqnx);
}

WENDREL_API void EqnxToPosVel(const double eqnx[6], double pos[3], double vel[3]) {
  if (!eqnx || !pos || !vel) return;
  Posvelelts pv;
  eqnx2pv(pv, eqnxin(eqnx));
  canonicalpvout(pv, pos, vel);
}

WENDREL_API void PosVelToKep(const double pos[3], const double vel[3], double kep[6]) {
  if (!pos || !vel || !kep) return;
  Keplerianelts k;
  pv2kep(k, pvin(pos, vel));
  out(tometrickep(k), kep);
}

WENDREL_API void PosVelMuToKep(const double pos[3], const double vel[3], double mu, double kep[6]) {
  if (!pos || !vel || !kep) return;
  Keplerianelts k;
  pv2kep(k, pvin(pos, vel), mu);
  out(tometrickep(k), kep);
}

WENDREL_API void PosVelToEqnx(const double pos[3], const double vel[3], double eqnx[6]) {
  if (!pos || !vel || !eqnx) return;
  Equinoctialelts q;
  pv2eqnx(q, pvin(pos, vel));
  out(tometriceqnx(q), eqnx);
}

WENDREL_API void PosVelMuToEqnx(const double pos[3], const double vel[3], double mu, double eqnx[6]) {
  if (!pos || !vel || !eqnx) return;
  Equinoctialelts q;
  pv2eqnx(q, pvin(pos, vel), mu);
  out(tometriceqnx(q), eqnx);
}

WENDREL_API void PosVelToPTW(const double pos[3], const double vel[3], double p[3], double t[3], double w[3]) {
  if (!pos || !vel || !p || !t || !w) return;
  const Rows3 rows = pv2uvvw(pvin(pos, vel));
  out(rows[0], p);
  out(rows[1], t);
  out(rows[2], w);
}

WENDREL_API void PosVelToUUVW(const double pos[3], const double vel[3], double u[3], double v[3], double w[3]) {
  if (!pos || !vel || !u || !v || !w) return;
  const Rows3 rows = pv2uuvw(pvin(pos, vel));
  out(rows[0], u);
  out(rows[1], v);
  out(rows[2], w);
}

WENDREL_API double CompTrueAnomaly(const double kep[6]) {
  if (!kep) return 0.0;
  return gettrueanomaly(kepin(kep));
}

WENDREL_API double SolveKepEqtn(const double kep[6]) {
  if (!kep) return 0.0;
  return finde(kepin(kep));
}

WENDREL_API double AToN(double a) { return a2n(kmtoer(a)) * kRadPerMinToRevPerDay; }

WENDREL_API double NToA(double n) { return ertokm(n2a(n * kRevPerDayToRadPerMin)); }

WENDREL_API double BrouwerToKozai(double e, double incli, double nbrouwer) {
  return brouwer2kozai(e, degtorad(incli), nbrouwer * kRevPerDayToRadPerMin) * kRadPerMinToRevPerDay;
}

WENDREL_API double KozaiToBrouwer(double e, double incli, double nkozai) {
  return kozai2brouwer(e, degtorad(incli), nkozai * kRevPerDayToRadPerMin) * kRadPerMinToRevPerDay;
}

WENDREL_API void GetInitialDrag(double a, double e, double* ndot, double* bstar) {
  if (!ndot || !bstar) return;
  initialdrag(kmtoer(a), e, *ndot, *bstar);
}
