// The SGP (PPT3) analytic theory: set-up of the per-satellite record and
// propagation.
//
// Secular J2/J4 rates with Brouwer's mean semi-major axis, drag through the
// mean-motion derivatives, lunar-solar secular and long-period terms, the
// one-day and half-day tesseral resonance, and the long-period J2-J5 and
// short-period J2 terms in Lyddane's non-singular form.
//
// Sources of the parts, as far as they are published:
// - the zonal theory (secular rates, mean semi-major axis, long-period J2-J5
//   and short-period J2 terms): D. Brouwer, "Solution of the problem of
//   artificial satellite theory without drag", Astronomical Journal 64,
//   378-397 (1959);
// - its periodic terms in non-singular variables: R. H. Lyddane, "Small
//   eccentricities or inclinations in the Brouwer theory of the artificial
//   satellite", Astronomical Journal 68, 555-558 (1963);
// - the drag polynomial of the mean anomaly in ndot / 2 and nddot / 6 and the
//   semi-major axis of a Kozai mean motion (n2a_kozai): the SGP model of
//   F. R. Hoots and R. L. Roehrich, "Spacetrack Report No. 3: Models for
//   Propagation of NORAD Element Sets" (1980);
// - the lunar-solar coupling terms and the resonance's eccentricity and
//   inclination functions: the deep-space terms of the same report (SDP4,
//   DeepSpace.hpp), here in the theory's own units and epoch.
#pragma once

#include <cstdint>

#include "AstroTypes.hpp"
#include "Ppt3Types.hpp"

namespace pelorin {

struct Sgp4object;
struct Pelorindata;
struct Posveltime;

// Theory time unit in minutes.
inline constexpr double kPpt3Tu = 13.446893238333153;

// Fills the satellite's SGP record from its epoch, mean elements, ndot and
// nddot; creates the record when absent. err 9 when the Kozai mean motion is
// not positive (words n and epoch written, nothing else), else 0.
void initblockppt3(Sgp4object& obj, int32_t& err);

// Secular rates into sec; writes parms.r0 and parms.mdotls of rec.
void secrev(Secrecdata& sec, const corvane::Keplerianelts& kep, Ppt3data& rec);

// Lunar and solar coupling terms at epoch.
void lunsol(Lunisoldata& out, const corvane::Keplerianelts& kep, const Ppt3parms& parms);

// Periodic and resonance coefficients; err 0.
void ppt3init(const corvane::Keplerianelts& kep, const Ppt3data& rec, const Secrecdata& sec,
              Ppt3initblock& block, int32_t& err);

// Smooth replacement of 1 / c near c = 0 (c = 1 - 5 cos^2 i):
// (1 - exp(-100 c^2)) / c, 0 at c = 0.
double ppt3critfactor(double c);

// Semi-major axis (ER) from a Kozai mean motion n (rad/min), e and i (rad).
double n2a_kozai(double e, double incli, double n);

// Greenwich angle of the theory (rad, [0, 2 pi)) at t TU from 2000 January 1.5.
double wetc(double t);

// Kepler's equation: cosine and sine of the true anomaly of mean anomaly m.
void tru(double m, double e, double& cosv, double& sinv);

// Propagates a type-3 satellite to t minutes since epoch. err 0, or 4/5 (mean
// e >= 1 / < 0), 7 (osculating e >= 1), 8 (inclination undefined), 2 (time not
// finite or too far for the resonance, orbit decayed, result not finite).
void propppt3(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd,
              const int32_t* reepoch);

}  // namespace pelorin
