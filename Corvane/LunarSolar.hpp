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
