// Low-precision analytic sun and moon, the point-mass acceleration of a third
// body and the cylindrical Earth-shadow rule.
//
// Two coefficient sets, chosen by an integer series mode: mode < 1 the set
// referred to J2000 (time argument in Julian centuries from J2000,
// astronomical unit 149597870 km), mode >= 1 the older set referred to 1900
// (time argument in days from 1900 January 0.5, astronomical unit
// 149597893 km). Positions are geocentric, in the equator and equinox of the
// mean obliquity of date, in Earth radii unless stated. The Earth radius is
// the current geopotential record's unless the caller passes one. No state,
// no messages.
//
// Sources of the coefficients:
// - mode < 1: the Sun's mean anomaly and the Moon's l, F, D and mean
//   longitude (F plus the node) are the fundamental arguments of the IAU
//   1980 nutation theory (P. K. Seidelmann, Celestial Mechanics 27 (1982)
//   79-106; see Frames.cpp), in Julian centuries from J2000; the Sun's
//   perigee, eccentricity and obliquity polynomials are this series' own.
// - mode >= 1: S. Newcomb's elements of the Sun ("Tables of the Sun",
//   Astronomical Papers of the American Ephemeris and Nautical Almanac 6,
//   part 1, 1895) and the Moon's mean arguments of E. W. Brown's theory, as
//   the Explanatory Supplement to the Astronomical Ephemeris and the
//   American Ephemeris and Nautical Almanac (H.M. Stationery Office, London,
//   1961) gives them, per day from 1900 January 0.5.
// - both: the Sun's equation of the centre and radius as the series in e to
//   e^5 of the Keplerian orbit; the Moon's largest periodic terms of Brown's
//   theory (E. W. Brown, Tables of the Motion of the Moon, Yale University
//   Press, New Haven, 1919): 13 in longitude, 12 in the argument of
//   latitude, 4 in latitude, 27 in parallax.
// Accuracy, against ERFA's eraEpv00 (Sun) and eraMoon98 (Moon), turned to
// the mean equator and equinox of date with eraPmat76, at the same time
// argument, every half day of 1950-2050; both series alike:
//   Sun   direction within 33 arcsec, distance within 11900 km (7.9e-5)
//   Moon  direction within 375 arcsec (0.10 deg), distance within 67 km
//         (1.8e-4).
#pragma once

#include "AstroTypes.hpp"
#include "Frames.hpp"
#include "wendrel_export.h"

namespace corvane {

// Astronomical units (km) of the two series.
inline constexpr double kAuJ2000 = 149597870.0;
inline constexpr double kAu1900 = 149597893.0;

// Time argument, sun mean anomaly in [0, 2 pi), mean obliquity and the
// eccentricity of the Earth's orbit at ds50.
WENDREL_SIBLING_EXPORT void getsundata(Sundata& out, int mode, double ds50);

// Sun unit vector and distance (ER). The longer forms take the Earth radius
// (km) and also return the sun's true longitude (rad, not reduced) and the
// square of its distance in astronomical units.
void solar(int mode, const Sundata& sd, Vec3& sununit, double& sundist);
void solar(int mode, const Sundata& sd, Vec3& sununit, double& sundist,
           double radius);
WENDREL_SIBLING_EXPORT void solar(int mode, const Sundata& sd, Vec3& sununit, double& sundist,
                                  double radius, double& truelon, double& audistsq);

// Moon vector (ER), unit vector and distance (ER).
WENDREL_SIBLING_EXPORT void lunar(int mode, const Sundata& sd, Vec3& moonvec, Vec3& moonunit,
                                  double& moondist);

// Both bodies at ds50: the sun vector in km, the moon vector in Earth radii
// times moonscale, the distances in Earth radii.
void getsunmoondata(Sunmoondata& out, int mode, double ds50, double moonscale);
void getsunmoondata(Sunmoondata& out, int mode, double ds50, double moonscale,
                    double radius);

// Acceleration of a satellite relative to the Earth from a body of
// gravitational parameter mu (any consistent units); with partials non-zero
// also its 3x3 derivative with respect to the satellite position (column
// order). Both outputs are zero when the body sits at the Earth's centre or
// at the satellite.
void pointmasspert(const Vec3& satpos, const Vec3& bodypos, double mu,
                   int partials, Vec3& accel, Mat3& dadr);

// Cylindrical shadow: a position (ER) is lit when it lies on the sunward side
// of the plane through the Earth's centre normal to the sun unit vector, or
// at least one Earth radius from the shadow axis.
bool issunlit(const Vec3& sununit, const Vec3& pos);

}  // namespace corvane
