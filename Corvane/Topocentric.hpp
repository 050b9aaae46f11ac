// Sensor-centred geometry: the local horizon frame (south, east, zenith:
// SEZ), look angles and their rates, the satellite state from range,
// azimuth and elevation, line-of-sight unit vectors with their partial
// directions, annual and diurnal aberration, Earth obstruction and the
// velocity of a moving sensor.
//
// Canonical units (Earth radii, radians, rates per 1/ke minutes) unless a
// declaration says otherwise. Sensor and satellite vectors are ECI (true
// equator, mean equinox of date), except in earthobstrangles, which treats
// them as Earth-fixed for heights. The Earth rotation rate is the current
// geopotential record's canonical rate; a sensor fixed on the Earth moves
// with w x pos, w = (0, 0, rate).
//
// Rate mode of eci2topocomps and rae2eci: 0 gives the angular rates of right
// ascension and azimuth (the tangential rate divided by cos Dec or cos el);
// any other value keeps the tangential rates.
#pragma once

#include <array>

#include "AstroTypes.hpp"
#include "Frames.hpp"

namespace corvane {

// Right ascension, declination, azimuth, elevation, range, and the rates of
// the five in the same order.
using Xatopo = std::array<double, 10>;
enum XaTopo {
  XA_TOPO_RA = 0, XA_TOPO_DEC, XA_TOPO_AZ, XA_TOPO_EL, XA_TOPO_RANGE,
  XA_TOPO_RADOT, XA_TOPO_DECDOT, XA_TOPO_AZDOT, XA_TOPO_ELDOT, XA_TOPO_RANGEDOT
};
// Range, azimuth, elevation, range rate, azimuth rate, elevation rate.
using Xarae = std::array<double, 6>;
enum XaRae {
  XA_RAE_RANGE = 0, XA_RAE_AZ, XA_RAE_EL, XA_RAE_RANGEDOT, XA_RAE_AZDOT, XA_RAE_ELDOT
};

// ECI -> SEZ rotation at a latitude and a local sidereal angle (column
// order; its rows are the S, E and Z axes).
void rotmtxt_sez(Mat3& m, double lat, double lst);

// Unit vector of a right ascension and declination.
void radec2lvec(Vec3& out, double ra, double dec);
// SEZ unit vector of an azimuth and elevation.
void azel2lhvec(Vec3& out, double az, double el);
// Azimuth in [0, 2 pi) (0 when the S and E components are both within 1e-6
// of zero) and elevation of an SEZ vector; zero for the zero vector.
void computeazel(const Vec3& sez, double& az, double& el);

// Line of sight L of (Dec, RA) with its directions of increasing RA and Dec.
void getlad_equatorial(double dec, double ra, Vec3& l, Vec3& lra, Vec3& ldec);
// SEZ line of sight L of (el, az) with its directions of increasing azimuth
// and elevation.
void getlad_horizon(double el, double az, Vec3& l, Vec3& laz, Vec3& lel);

// Inertial velocity w x pos of a sensor fixed on the Earth.
void ecisenvelocity(Vec3& out, const Vec3& senpos);

// Look angles of a direction and back; theta is the Greenwich angle, lat
// and lon the sensor's geodetic latitude and east longitude.
void radec2azel(double theta, double lat, double lon, double ra, double dec,
                double& az, double& el);
void azel2radec(double theta, double lat, double lon, double az, double el,
                double& ra, double& dec);

// Topocentric components of a satellite state seen from a sensor fixed on
// the Earth at a local sidereal angle and latitude.
void eci2topocomps(Xatopo& out, double lst, double lat, const Vec3& senpos,
                   const Vec3& satpos, const Vec3& satvel, int ratemode = 0);
// The satellite state of range, azimuth, elevation and their rates.
void rae2eci(Posvelelts& out, double lst, double lat, const Xarae& rae,
             const Vec3& senpos, int ratemode = 0);

// Annual aberration of a direction at ds50; RA, Dec and the corrections in
// degrees.
void radecannualab(double ra, double dec, double ds50, double& dra, double& ddec);
// Diurnal aberration for a sensor at an Earth-fixed position (ER); theta is
// the Greenwich angle, RA and Dec in radians, the corrections in degrees.
void radecdiurnalab(double theta, double ra, double dec, const Vec3& senefg,
                    double& dra, double& ddec);

// Earth obstruction of the line of sight from a sensor to a satellite (ER),
// for a limb at a height (ER) above the ellipsoid: the limb angle and the
// satellite angle, both measured at the sensor from its nadir, and the angle
// between the two position vectors (rad). The longer forms also give the
// obstruction flag (1 when the segment from the sensor to the satellite
// comes down to the limb height) and the distance from the sensor to the
// limb point.
void earthobstrangles(double limbheight, const Vec3& satpos, const Vec3& senpos,
                      double& limbangle, double& satangle, double& sepangle);
void earthobstrangles(double limbheight, const Vec3& satpos, const Vec3& senpos,
                      double& limbangle, double& satangle, double& sepangle,
                      int& obstructed);
void earthobstrangles(double limbheight, const Vec3& satpos, const Vec3& senpos,
                      double& limbangle, double& satangle, double& sepangle,
                      int& obstructed, double& limbdist);

// Inertial velocity of a sensor at a position (ER) and geodetic latitude
// (deg) moving on a rhumb line of a heading (deg, clockwise from north) at a
// speed (km/h) over the Earth's surface.
void computemobilevel(Vec3& out, const Vec3& senpos, double lat, double heading,
                      double speed);

}  // namespace corvane
