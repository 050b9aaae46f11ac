// Lunar-solar perturbations of the SGP4-XP mean elements (lsdotz, lsper and
// lsrate are declared in XpTypes.hpp): the pieces they share.
#pragma once

#include <array>

#include "XpTypes.hpp"

namespace pelorin {

// Mass ratios to the Earth.
inline constexpr double kSunMassRatio = 332946.038;
inline constexpr double kMoonMassRatio = 0.012300034;

// One body's direction cosines on the perifocal axes P, Q, W and its factors
// F = n mu (a / r)^3 and F2 = F a / r.
struct Lsbody {
  double a = 0, b = 0, c = 0;
  double f = 0, f2 = 0;
};

void getlsparams(const Keplerianelts& kep, double n, const Lsdata& ls, Lsbody& sun, Lsbody& moon);

// One body's orbit-averaged rates (quadrupole and octupole), XP rate vector.
void pert3(Xprates& rates, const Keplerianelts& kep, double f, double f2, double a, double b,
           double c);

// One body's periodic displacements at eccentric anomaly E; the mean-motion
// word has zero mean over the mean anomaly.
void perod3(Xprates& disp, const Keplerianelts& kep, double n, double f, double f2, double a,
            double b, double c, double E);

// Radial, transverse and normal components of an acceleration (canonical)
// on the rows of dirs (each made a unit vector), times the EGM-96 ke^2: ER/min^2.
void frsn(Vec3& out, const std::array<Vec3, 3>& dirs, const Vec3& acc);

}  // namespace pelorin
