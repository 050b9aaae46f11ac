// Exported sensor geometry: look angles, topocentric components, the state
// of range, azimuth and elevation, line-of-sight vectors, Earth obstruction
// and aberration. Metric values in and out (km, km/s, degrees, deg/s; the
// angles about the pole in radians); a null array leaves the outputs
// untouched.
#include <algorithm>
#include <initializer_list>

#include "AstroTypes.hpp"
#include "Topocentric.hpp"
#include "corvane.h"
#include "hestal.h"
#include "horvik.h"
#include "tracelog.hpp"
#include "ulmeth.h"

using namespace corvane;

namespace {

bool any_null(std::initializer_list<const void*> ptrs) {
  return std::any_of(ptrs.begin(), ptrs.end(), [](const void* p) { return p == nullptr; });
}

// Greenwich angle of a UTC time, through UT1.
double greenwich(double ds50utc) { return getthgr(utc2ut1(ds50utc), genvfk); }

Vec3 canonpos(const double* pos) {
  double p[3];
  std::copy_n(pos, 3, p);
  return tocanonicalpos(p);
}

Vec3 canonvel(const double* vel) {
  double v[3];
  std::copy_n(vel, 3, v);
  return tocanonicalvel(v);
}

void put3(const Vec3& v, double* out) { std::copy(v.begin(), v.end(), out); }

// One pair of angles (deg) at a site (lat, lon deg) turned into the other by
// op, which works in radians; the results out in degrees.
void siteangles(void (*op)(double, double, double, double, double, double&, double&), double theta, double lat,
                double lon, double x, double y, double* xout, double* yout) {
  if (any_null({xout, yout})) return;
  double a, b;
  op(theta, lat * kDegToRad, lon * kDegToRad, x * kDegToRad, y * kDegToRad, a, b);
  *xout = a * kRadToDeg;
  *yout = b * kRadToDeg;
}

// A line of sight and its two directions of increasing angle from op, which
// takes the angles (deg here) in radians.
void lineofsight(void (*op)(double, double, Vec3&, Vec3&, Vec3&), double first, double second, double* l,
                 double* lfirst, double* lsecond) {
  if (any_null({l, lfirst, lsecond})) return;
  Vec3 v, vfirst, vsecond;
  op(first * kDegToRad, second * kDegToRad, v, vfirst, vsecond);
  put3(v, l);
  put3(vfirst, lfirst);
  put3(vsecond, lsecond);
}

}  // namespace

WENDREL_API void RAEToECI(double theta, double astroLat, const double xa_rae[6],
                          const double senPos[3], double satPos[3], double satVel[3]) {
  if (any_null({xa_rae, senPos, satPos, satVel})) return;
  Xarae rae;
  rae[XA_RAE_RANGE] = kmtoer(xa_rae[XA_RAE_RANGE]);
  rae[XA_RAE_AZ] = xa_rae[XA_RAE_AZ] * kDegToRad;
  rae[XA_RAE_EL] = xa_rae[XA_RAE_EL] * kDegToRad;
  rae[XA_RAE_RANGEDOT] = kmsectoerkem(xa_rae[XA_RAE_RANGEDOT]);
  rae[XA_RAE_AZDOT] = toradperkemin(xa_rae[XA_RAE_AZDOT]);
  rae[XA_RAE_ELDOT] = toradperkemin(xa_rae[XA_RAE_ELDOT]);
  Posvelelts pv;
  rae2eci(pv, theta, astroLat * kDegToRad, rae, canonpos(senPos));
  const auto zero = [](const Vec3& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; };
  if (zero(pv.pos) && zero(pv.vel)) {
    // All six outputs zero: the caller's sign of failure, with its reason.
    tracelog::error("RAEToECI: range, angles and rates from the sensor give the zero state");
  }
  put3(tometricpos(pv.pos), satPos);
  put3(tometricvel(pv.vel), satVel);
}

WENDREL_API void ECIToTopoComps(double theta, double astroLat, const double senPos[3],
                                const double satPos[3], const double satVel[3],
                                double xa_topo[10]) {
  if (any_null({senPos, satPos, satVel, xa_topo})) return;
  Xatopo t;
  eci2topocomps(t, theta, astroLat * kDegToRad, canonpos(senPos), canonpos(satPos),
                canonvel(satVel));
  if (t[XA_TOPO_RANGE] == 0) {
    // All ten outputs zero: the caller's sign of failure, with its reason.
    tracelog::error("ECIToTopoComps: satellite and sensor positions coincide");
  }
  for (int i : {XA_TOPO_RA, XA_TOPO_DEC, XA_TOPO_AZ, XA_TOPO_EL}) xa_topo[i] = t[i] * kRadToDeg;
  xa_topo[XA_TOPO_RANGE] = ertokm(t[XA_TOPO_RANGE]);
  for (int i : {XA_TOPO_RADOT, XA_TOPO_DECDOT, XA_TOPO_AZDOT, XA_TOPO_ELDOT})
    xa_topo[i] = todegpersec(t[i]);
  xa_topo[XA_TOPO_RANGEDOT] = t[XA_TOPO_RANGEDOT] / genvgeo->kmps2canon;
}

WENDREL_API void AzElToRaDec(double theta, double lat, double lon, double az, double el,
                             double* ra, double* dec) {
  siteangles(azel2radec, theta, lat, lon, az, el, ra, dec);
}

WENDREL_API void AzElToRaDecTime(double ds50utc, double lat, double lon, double az, double el,
                                 double* ra, double* dec) {
  if (any_null({ra, dec})) return;
  AzElToRaDec(greenwich(ds50utc), lat, lon, az, el, ra, dec);
}

WENDREL_API void RaDecToAzEl(double theta, double lat, double lon, double ra, double dec,
                             double* az, double* el) {
  siteangles(radec2azel, theta, lat, lon, ra, dec, az, el);
}

WENDREL_API void RaDecToAzElTime(double ds50utc, double lat, double lon, double ra, double dec,
                                 double* az, double* el) {
  if (any_null({az, el})) return;
  RaDecToAzEl(greenwich(ds50utc), lat, lon, ra, dec, az, el);
}

WENDREL_API void AzElToLAD(double az, double el, double lhat[3], double lhat_az[3],
                           double lhat_el[3]) {
  lineofsight(getlad_horizon, el, az, lhat, lhat_az, lhat_el);
}

WENDREL_API void RADecToLAD(double ra, double dec, double lhat[3], double lhat_ra[3],
                            double lhat_dec[3]) {
  lineofsight(getlad_equatorial, dec, ra, lhat, lhat_ra, lhat_dec);
}

WENDREL_API void EarthObstructionAngles(double earthLimb, const double satECI[3],
                                        const double senECI[3], double* earthSenLimb,
                                        double* earthSenSat, double* satEarthSen) {
  if (any_null({satECI, senECI, earthSenLimb, earthSenSat, satEarthSen})) return;
  double limb, sat, sep;
  earthobstrangles(kmtoer(earthLimb), canonpos(satECI), canonpos(senECI), limb, sat, sep);
  *earthSenLimb = limb * kRadToDeg;
  *earthSenSat = sat * kRadToDeg;
  *satEarthSen = sep * kRadToDeg;
}

WENDREL_API void AberrationAnnual(double ra, double dec, double ds50, double* dra, double* ddec) {
  if (any_null({dra, ddec})) return;
  radecannualab(ra, dec, ds50, *dra, *ddec);
}

WENDREL_API void AberrationDiurnal(double ra, double dec, double ds50utc, const double senPos[3],
                                   double* dra, double* ddec) {
  if (any_null({senPos, dra, ddec})) return;
  const double km[3] = {senPos[0] / 1000, senPos[1] / 1000, senPos[2] / 1000};
  radecdiurnalab(greenwich(ds50utc), ra * kDegToRad, dec * kDegToRad, tocanonicalpos(km), *dra,
                 *ddec);
}
