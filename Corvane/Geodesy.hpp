// Earth-fixed frames, polar motion and geodesy.
//
// ECI is the true equator and mean equinox of date, EFG the Earth-fixed
// frame of the Greenwich meridian, ECR the Earth-fixed frame referred to the
// conventional pole. The ellipsoid comes from the current geopotential
// record at each call: its flattening (word 1) for the Cartesian-geodetic
// conversions and the Earth radius function, its geodesy flattening (word 2)
// for the latitude conversions, Vincenty and the rhumb line.
//
// Canonical procedures take Earth radii and radians; the Vincenty, rhumb-line
// and launch procedures take degrees and km as noted. None of them logs or
// returns a status.
#pragma once

#include <optional>

#include "AstroTypes.hpp"
#include "Frames.hpp"
#include "wendrel_export.h"

namespace corvane {

// ---- ECI <-> EFG (theta: Greenwich angle, rad; state in km and km/s) ----
void eci2efg(Posvelelts& out, double theta, const Posvelelts& eci);
void efg2eci(Posvelelts& out, double theta, const Posvelelts& efg);

// ---- polar motion (xp, yp in arc seconds) ----
// W = R_y(xp) R_x(yp), column-major.
void getpolarmotnmtx(Mat3& w, double xp, double yp);
// EFG -> ECR: W times position and velocity.
void efg2ecr(Posvelelts& out, double xp, double yp, const Posvelelts& efg);
// ECR -> EFG: transpose of W times position and velocity.
void ecr2efg(Posvelelts& out, double xp, double yp, const Posvelelts& ecr);
// direction present and 0: W v; absent or any other value: transpose of W v.
void applypolarmotion(Vec3& out, double xp, double yp, const Vec3& v,
                      std::optional<int> direction = std::nullopt);

// ---- geodetic <-> Cartesian (canonical: rad, ER) ----
Vec3 llh2efg(const Latlonheight& llh);
// EFG position of llh rotated by theta about the pole (ECI).
Vec3 llh2xyz(double theta, const Latlonheight& llh);
// Geodetic latitude, longitude in [0, 2 pi) (of the ECI position minus
// theta), height; all zero for a zero vector. From 0.9 Earth radii out, a
// closed formula second order in e^2 / r: its latitude is within 5.8e-8 rad
// (0.37 m on the surface) of the exact one at the surface and 7.7e-8 rad at
// 0.9 Earth radii, its height within 3e-7 m (the height is stationary in the
// latitude), measured against GeographicLib's form of Vermeille's exact
// solution (and ERFA's eraGc2gde) on the WGS-72 ellipsoid over geocentric
// latitudes 0-90 deg and 0.9 to 100 Earth radii. Inside 0.9 Earth radii (or
// wherever the formula would leave [-pi/2, pi/2]) the exact solution of
// Vermeille (2002); within about 43 km of the centre, where several normals
// pass through a point, the nearest foot point (see Geodesy.cpp).
// False for the zero vector (a position at the centre within the
// tolerance), which has no latitude.
WENDREL_SIBLING_EXPORT bool xyz2llh(Latlonheight& out, double theta, const Vec3& pos);
bool efg2llh(Latlonheight& out, const Vec3& pos);
// Height above the ellipsoid (ER) of a position at geodetic latitude lat.
double computeheight(double lat, const Vec3& pos);
// Geocentric radius of the ellipsoid (ER) at geodetic latitude lat.
double getearthradius(double lat);
// Geodetic <-> geocentric latitude (rad) on the ellipsoid surface; the height
// (ER) is accepted for the callers' sake and does not enter.
double togeocentriclat(double lat, double height);
double togeodeticlat(double lat, double height);
// Isometric latitude of a geodetic latitude (rad).
double compisometrilat(double lat);
// Rectifying-latitude series of the rhumb-line destination.
double latfunc(double x);

// ---- Vincenty (degrees, km); outputs 0 when the points coincide or the
// iteration does not settle in 100 steps ----
// T. Vincenty, "Direct and inverse solutions of geodesics on the ellipsoid
// with application of nested equations", Survey Review 23 (176) (1975)
// 88-93. Against GeographicLib's geodesics (C. F. F. Karney, "Algorithms for
// geodesics", Journal of Geodesy 87 (2013) 43-55) over 20000 random pairs
// away from antipodes: inverse lengths within 0.08 mm, direct destinations
// within 0.09 mm. The inverse iteration does not settle for nearly antipodal
// points: measured, up to 85 km from the antipode of a point on the equator,
// 64 km at latitude 30, 21 km at latitude 60; there both outputs are 0 (the
// caller cannot tell this from coincident points but by the inputs).
// Destination and back azimuth in [0, 360); longitude in [-180, 180).
void directvincenty(double lat1, double lon1, double azimuth, double dist,
                    double& lat2, double& lon2, double& backazimuth);
// Distance (km) and forward azimuth in (-180, 180].
void inversevincenty(double lat1, double lon1, double lat2, double lon2,
                     double& dist, double& azimuth);

// ---- rhumb line ----
// The two directions are not inverses of each other: the length of
// computedistazimrl takes the meridian arc to first order in e^2 (relative
// error up to 1.7e-5, largest near the poles), computedestptrl a series of
// the meridian arc good to about 6e-6 of the length; a destination from the
// heading and length of the inverse therefore misses the second point by up
// to about 215 m on long courses (213 m measured on a course of 15700 km).
// Measured against the exact rhumb line (GeographicLib's meridian arc, the
// closed isometric latitude) over 30000 random pairs of points to +-89 deg.
// Heading (rad, [0, 2 pi)) from point 1 to point 2 (rad).
double computeheading(double lat1, double lon1, double lat2, double lon2);
// Heading (deg) and length (km) between two points (deg).
void computedistazimrl(double lat1, double lon1, double lat2, double lon2,
                       double& heading, double& dist);
// Destination (deg; longitude in [0, 360)) of a course (deg) of a length (km).
void computedestptrl(double lat1, double lon1, double heading, double dist,
                     double& lat2, double& lon2);

// ---- launch geometry ----
// Longitude term (rad) of the node of an orbit of inclination incli (rad)
// launched on an azimuth (deg) from a site (deg); node = theta - result.
double computexlam(double azimuth, double lat, double lon, double incli);
// Inclination and right ascension of the node (deg) of a launch at ds50 UTC.
void computeinclinode(double lat, double lon, double azimuth, double ds50utc,
                      double& incli, double& node);

}  // namespace corvane
