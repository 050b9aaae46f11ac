// Element-set conversions, Kepler's equation, Kozai/Brouwer mean motion,
// the SGP4 drag terms and the osculating-to-mean conversion.
//
// Everything here works in canonical units (Earth radii, radians, minutes,
// velocity in Earth radii per 1/ke minutes), except the conversions from a
// position and velocity, which take km and km/s. An optional ke (ER^1.5/min)
// or mu (km^3/s^2) replaces the current geopotential record's value. None of
// these procedures keeps state, logs or fails: degenerate input gives the
// arithmetic result.
#pragma once

#include <array>
#include <optional>

#include "AstroTypes.hpp"
#include "wendrel_export.h"

namespace corvane {

// 3x3 matrix held as three rows.
using Rows3 = std::array<Vec3, 3>;

// ---- mean motion and semi-major axis ----
// k / a^1.5 (a in ER and k = ke gives rad/min); k defaults to the current ke.
WENDREL_SIBLING_EXPORT double a2n(double a, std::optional<double> k = std::nullopt);
// (k / n)^(2/3); k defaults to the current ke.
WENDREL_SIBLING_EXPORT double n2a(double n, std::optional<double> k = std::nullopt);

// ---- Kozai and Brouwer mean motion (always the WGS-72 J2 and ke) ----
// incli in rad, n in rad/min.
WENDREL_SIBLING_EXPORT double brouwer2kozai(double e, double incli, double nbrouwer);
WENDREL_SIBLING_EXPORT double kozai2brouwer(double e, double incli, double nkozai);
// The relative J2 correction d / a1^2 both conversions expand in; it must be
// well below 1 for them to mean anything.
double kozaicorrection(double e, double incli, double n);
// a in km; WGS-72 J2 and Earth radius.
double a_kozai2brouwer(double e, double incli, double a);

// ---- Kepler's equation ----
// Eccentric anomaly (rad, not reduced) of the record's mean anomaly,
// advanced by the mean motion over dt minutes when dt is given.
WENDREL_SIBLING_EXPORT double finde(const Keplerianelts& k,
                                    std::optional<double> dt = std::nullopt);
// True anomaly in degrees, [0, 360).
double gettrueanomaly(const Keplerianelts& k);
// Two-body position and velocity of the record for mean motion n and
// gravitational parameter mu (a = cube root of mu / n^2), optionally dt
// minutes later.
void kepler(const Keplerianelts& k, double n, double mu, Vec3& pos, Vec3& vel,
            std::optional<double> dt = std::nullopt);

// ---- SGP4 drag terms ----
// The SGP4 C2 coefficient without its B* factor (current radius, ke, J2/2).
double computecc2(const Keplerianelts& k);
// ndot (rad/min^2) from B*, and back; 0 when C2 is 0.
WENDREL_SIBLING_EXPORT double bstar2ndot(double bstar, const Equinoctialelts& q);
double ndot2bstar(double ndot, const Equinoctialelts& q);
// Table guesses from a (ER) and e: ndot (rev/day^2) and B* (1/ER).
void initialdrag(double a, double e, double& ndot, double& bstar);

// ---- small helpers ----
WENDREL_SIBLING_EXPORT bool containsnan(const Keplerianelts& k);
bool containsnan(const Classicalelts& c);
bool containsnan(const Equinoctialelts& q);
bool containsnan(const std::array<double, 6>& words);
// 2 mu / |pos| - |vel|^2.
double getalpha(const Vec3& pos, const Vec3& vel, double mu);
// 0 when y and x are both (tolerantly) zero, else atan2(y, x).
double atan2_0(double y, double x);

// ---- position and velocity to elements ----
// The 33 derived words of a state, in the units of the state and mu.
void pv2drvdelts(Derivedelts& out, const Posvelelts& pv, double mu);
// State in km and km/s to canonical equinoctial elements; mu defaults to the
// current record's.
void pv2eqnx(Equinoctialelts& out, const Posvelelts& pvkm,
             std::optional<double> mu = std::nullopt);
// pv2eqnx then eqnx2kep. When mu is given without ke, a is formed with the
// ke that belongs to that mu and the current Earth radius.
WENDREL_SIBLING_EXPORT void pv2kep(Keplerianelts& out, const Posvelelts& pvkm,
                                   std::optional<double> mu = std::nullopt,
                                   std::optional<double> ke = std::nullopt);

// ---- between element sets ----
WENDREL_SIBLING_EXPORT void eqnx2kep(Keplerianelts& out, const Equinoctialelts& q,
                                     std::optional<double> ke = std::nullopt);
void eqnx2class(Classicalelts& out, const Equinoctialelts& q);
WENDREL_SIBLING_EXPORT void kep2eqnx(Equinoctialelts& out, const Keplerianelts& k,
                                     std::optional<double> ke = std::nullopt);
void class2eqnx(Equinoctialelts& out, const Classicalelts& c);

// ---- elements to position and velocity (canonical results) ----
// Without mu: a from n and ke, gravitational parameter 1. With mu (km^3/s^2):
// a in km from mu, the state converted to canonical units at the end.
void eqnx2pv(Posvelelts& out, const Equinoctialelts& q,
             std::optional<double> mu = std::nullopt,
             std::optional<double> ke = std::nullopt);
WENDREL_SIBLING_EXPORT void kep2pv(Posvelelts& out, const Keplerianelts& k,
                                   std::optional<double> ke = std::nullopt);

// ---- local frames ----
// Radial, in-track, cross-track unit vectors.
WENDREL_SIBLING_EXPORT void kep2uvw(Uvwelts& out, const Keplerianelts& k);
// sin(nu + omega) sin(incli).
double kep2ubar3(const Keplerianelts& k);
// Rows P = v x (r x v), T = v, W = r x v (not normalised).
Rows3 pv2uvvw(const Posvelelts& pv);
// Rows U = r, V = (r x v) x r, W = r x v (not normalised).
WENDREL_SIBLING_EXPORT Rows3 pv2uuvw(const Posvelelts& pv);

// ---- derived terms for the propagators ----
// All 24 words from the record; p defaults to a(1 - e^2).
WENDREL_SIBLING_EXPORT void getderivedterms(Derivedterms& out, const Keplerianelts& k,
                                            std::optional<double> semilatus = std::nullopt);
// Overwrites r, rdot, trueanom and arglat from a canonical state.
WENDREL_SIBLING_EXPORT void pv2derivedterms(const Posvelelts& pv, Derivedterms& terms);

// ---- osculating to mean (first-order Brouwer-Lyddane, fixed zonals) ----
WENDREL_SIBLING_EXPORT void keposc2mean(Keplerianelts& mean, const Keplerianelts& osc);

}  // namespace corvane
