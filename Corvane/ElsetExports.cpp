// Exported element-set, Kepler and drag functions: metric values in, the
// canonical procedures, metric values out. No status; a null array leaves the
// outputs untouched (a double result is then 0). The mean-motion conversions
// refuse what is no ellipse with 0 and a message.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "AstroTypes.hpp"
#include "ElsetConversion.hpp"
#include "corvane.h"
#include "tracelog.hpp"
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

// Why the Kozai-Brouwer conversions have no result for these elements
// (canonical), or empty: only an ellipse (0 <= e < 1) with a finite
// inclination and a positive finite mean motion whose J2 correction is below
// 1 (the conversions are series in it) has one.
std::string kozairefusal(double e, double incli, double n) {
  if (!(e >= 0.0 && e < 1.0)) return "eccentricity " + tracelog::number(e) + " is not in [0, 1).";
  if (!std::isfinite(incli)) return "inclination " + tracelog::number(incli) + " is not a finite number.";
  if (!(n > 0.0) || !std::isfinite(n)) return "mean motion " + tracelog::number(n) + " is not a positive finite number.";
  if (!(std::fabs(kozaicorrection(e, degtorad(incli), n * kRevPerDayToRadPerMin)) < 1.0))
    return "the J2 correction of these elements is not small (no orbit has them).";
  return {};
}

// A Kozai-Brouwer conversion of a mean motion (rev/day) with the
// inclination in degrees; 0 and a message for elements that have none, or a
// result that is not a positive finite number.
double meanmotionconverted(const char* who, double (*convert)(double, double, double), double e, double incli,
                           double n) {
  std::string why = kozairefusal(e, incli, n);
  if (why.empty()) {
    const double out = convert(e, degtorad(incli), n * kRevPerDayToRadPerMin) * kRadPerMinToRevPerDay;
    if (out > 0.0 && std::isfinite(out)) return out;
    why = "the elements give no positive finite mean motion.";
  }
  tracelog::error(who, why);
  return 0.0;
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

void rowsout(const Rows3& rows, double* a, double* b, double* c) {
  out(rows[0], a);
  out(rows[1], b);
  out(rows[2], c);
}

std::array<double, 6> metric(const Keplerianelts& k) { return tometrickep(k); }
std::array<double, 6> metric(const Equinoctialelts& q) { return tometriceqnx(q); }
std::array<double, 6> metric(const Classicalelts& c) { return tometricclass(c); }

// The elements op(result) gives, out in metric units to `to`; nothing
// happens when an input array or `to` is missing.
template <class R, class F>
void elementsout(std::initializer_list<const double*> inputs, double* to, F&& op) {
  if (!to || std::any_of(inputs.begin(), inputs.end(), [](const double* p) { return p == nullptr; })) return;
  R r;
  op(r);
  out(metric(r), to);
}

}  // namespace

WENDREL_API void KepToPosVel(const double kep[6], double pos[3], double vel[3]) {
  if (!kep || !pos || !vel) return;
  Posvelelts pv;
  kep2pv(pv, kepin(kep));
  canonicalpvout(pv, pos, vel);
}

WENDREL_API void KepToEqnx(const double kep[6], double eqnx[6]) {
  elementsout<Equinoctialelts>({kep}, eqnx, [&](Equinoctialelts& q) { kep2eqnx(q, kepin(kep)); });
}

WENDREL_API void KepToUVW(const double kep[6], double u[3], double v[3], double w[3]) {
  if (!kep || !u || !v || !w) return;
  Uvwelts uvw;
  kep2uvw(uvw, kepin(kep));
  rowsout({uvw.u, uvw.v, uvw.w}, u, v, w);
}

WENDREL_API void KepOscToMean(const double osckep[6], double meankep[6]) {
  elementsout<Keplerianelts>({osckep}, meankep, [&](Keplerianelts& k) { keposc2mean(k, kepin(osckep)); });
}

WENDREL_API void EqnxToKep(const double eqnx[6], double kep[6]) {
  elementsout<Keplerianelts>({eqnx}, kep, [&](Keplerianelts& k) { eqnx2kep(k, eqnxin(eqnx)); });
}

WENDREL_API void EqnxToClass(const double eqnx[6], double cls[6]) {
  elementsout<Classicalelts>({eqnx}, cls, [&](Classicalelts& c) { eqnx2class(c, eqnxin(eqnx)); });
}

WENDREL_API void ClassToEqnx(const double cls[6], double eqnx[6]) {
  elementsout<Equinoctialelts>({cls}, eqnx, [&](Equinoctialelts& q) { class2eqnx(q, classin(cls)); });
}

WENDREL_API void EqnxToPosVel(const double eqnx[6], double pos[3], double vel[3]) {
  if (!eqnx || !pos || !vel) return;
  Posvelelts pv;
  eqnx2pv(pv, eqnxin(eqnx));
  canonicalpvout(pv, pos, vel);
}

WENDREL_API void PosVelToKep(const double pos[3], const double vel[3], double kep[6]) {
  elementsout<Keplerianelts>({pos, vel}, kep, [&](Keplerianelts& k) { pv2kep(k, pvin(pos, vel)); });
}

WENDREL_API void PosVelMuToKep(const double pos[3], const double vel[3], double mu, double kep[6]) {
  elementsout<Keplerianelts>({pos, vel}, kep, [&](Keplerianelts& k) { pv2kep(k, pvin(pos, vel), mu); });
}

WENDREL_API void PosVelToEqnx(const double pos[3], const double vel[3], double eqnx[6]) {
  elementsout<Equinoctialelts>({pos, vel}, eqnx, [&](Equinoctialelts& q) { pv2eqnx(q, pvin(pos, vel)); });
}

WENDREL_API void PosVelMuToEqnx(const double pos[3], const double vel[3], double mu, double eqnx[6]) {
  elementsout<Equinoctialelts>({pos, vel}, eqnx, [&](Equinoctialelts& q) { pv2eqnx(q, pvin(pos, vel), mu); });
}

WENDREL_API void PosVelToPTW(const double pos[3], const double vel[3], double p[3], double t[3], double w[3]) {
  if (!pos || !vel || !p || !t || !w) return;
  rowsout(pv2uvvw(pvin(pos, vel)), p, t, w);
}

WENDREL_API void PosVelToUUVW(const double pos[3], const double vel[3], double u[3], double v[3], double w[3]) {
  if (!pos || !vel || !u || !v || !w) return;
  rowsout(pv2uuvw(pvin(pos, vel)), u, v, w);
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
  return meanmotionconverted("BrouwerToKozai", brouwer2kozai, e, incli, nbrouwer);
}

WENDREL_API double KozaiToBrouwer(double e, double incli, double nkozai) {
  return meanmotionconverted("KozaiToBrouwer", kozai2brouwer, e, incli, nkozai);
}

WENDREL_API void GetInitialDrag(double a, double e, double* ndot, double* bstar) {
  if (!ndot || !bstar) return;
  initialdrag(kmtoer(a), e, *ndot, *bstar);
}
