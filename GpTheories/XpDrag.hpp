// Atmospheric drag of the SGP4-XP theory: a Jacchia 1970 atmosphere driven
// by a built-in solar-cycle model, integrated over the low part of the orbit
// (sdrag is declared in XpTypes.hpp).
#pragma once

#include <array>
#include <cstdint>

#include "XpTypes.hpp"

namespace pelorin {

// Log10 density table (g/cm^3): column 0 the 112 height nodes (km), columns
// 1-29 one exospheric temperature each (600..2000 K by 50 in word 0, then
// the densities at height nodes 2..112).
extern const std::array<std::array<double, 112>, 30> dentbl;

// Solar-cycle model: flux, mean flux (equal) and geomagnetic index at a
// ds50 UTC time.
void genflx(Fluxdata& out, double ds50);

// Geocentric radius (ER) and sine of the geocentric latitude to geodetic
// latitude (rad) and height (ER) on the EGM-96 ellipsoid.
void gctogd(double r, double sinlat, double& geodlat, double& height);

// Exospheric temperature (K) of the model before clamping to [600, 2000].
double j70temperature(double dayofyear, double daysinyear, double sinlat, double hourangle,
                      double sundec, const Fluxdata& flux);

// Log10 density (g/cm^3) of the table at temperature T (K, clamped to
// [600, 2000]) and height h (km, 0..2500), interpolated in temperature and
// height.
double j70logdensity(double temp, double h);

// Density (kg/m^3) at a day of year, a height (km) and the given geometry.
double jach70xp(double dayofyear, double daysinyear, double h, double sinlat, double geodlat,
                double hourangle, double sundec, const Fluxdata& flux);

// Density (kg/m^3) at a ds50 UTC time and a point at radius r (ER) with unit
// position components x, y and sine of geocentric latitude z.
double atmspxp(double ds50, double r, double x, double y, double sinlat, const Vec3& sununit);

}  // namespace pelorin
