// Canonical/metric unit conversions and the time arguments of the series.
// Without an explicit constant, each conversion reads the current
// geopotential record at the moment of the call.
#include "AstroTypes.hpp"

#include "hestal.h"
#include "ulmeth.h"

namespace corvane {
namespace {

// One degree per second is 60 degrees per minute, which is pi / 3 radians per minute;
// toradperkemin then divides by ke.
constexpr double kPiOver3 = 1.0471975511965976;  // deg/s to rad/min

// Each wrapper without an explicit constant dereferences genvgeo at the moment of its call, so
// genvgeo must point at a record by then, and the same input converted before and after the record
// changes can give different results.
const GeoConstRecord& current() { return *genvgeo; }
double current_radius() { return current().radius; }
double current_factor() { return current().kmps2canon; }
double current_ke() { return current().ke; }

// An angle in radians to degrees in [0, 360).
double reduced_degrees(double rad) {
  // mod2pi gives [0, 2 pi), but the product with kRadToDeg can round up to exactly 360 for an
  // angle just below 2 pi; that case folds to 0 so the result stays in [0, 360).
  const double deg = mod2pi(rad) * kRadToDeg;
  return deg >= 360.0 ? 0.0 : deg;
}

}  // namespace

// Resets extras to absent, not to an empty vector.
void freesatstateout(Satstateout& s) { s.extras.reset(); }

Keplerianelts tocanonicalkep(const double (&kep)[6]) { return tocanonicalkep(kep, current_radius()); }

// Only the semi-major axis takes the radius; e is unitless and the four angles go from degrees to
// radians. With radius 6378, a semi-major axis of 12756 km becomes 2.
Keplerianelts tocanonicalkep(const double (&kep)[6], double radius) {
  Keplerianelts k;
  k.a = kep[0] / radius;
  k.e = kep[1];
  k.incli = kep[2] * kDegToRad;
  k.ma = kep[3] * kDegToRad;
  k.node = kep[4] * kDegToRad;
  k.omega = kep[5] * kDegToRad;
  return k;
}

std::array<double, 6> tometrickep(const Keplerianelts& k) { return tometrickep(k, current_radius()); }

// Angles come back reduced to [0, 360), so -10 degrees put through tocanonicalkep returns as 350.
std::array<double, 6> tometrickep(const Keplerianelts& k, double radius) {
  return {k.a * radius, k.e, reduced_degrees(k.incli), reduced_degrees(k.ma), reduced_degrees(k.node),
          reduced_degrees(k.omega)};
}

// No radius or ke is involved: af, ag, chi and psi pass through, and only the mean longitude and
// mean motion change unit.
Equinoctialelts tocanonicaleqnx(const double (&eqnx)[6]) {
  Equinoctialelts q;
  q.af = eqnx[0];
  q.ag = eqnx[1];
  q.chi = eqnx[2];
  q.psi = eqnx[3];
  q.meanlon = eqnx[4] * kDegToRad;
  q.n = eqnx[5] * kRevPerDayToRadPerMin;
  return q;
}

std::array<double, 6> tometriceqnx(const Equinoctialelts& q) {
  // Unlike the Keplerian and classical outputs, the mean longitude is not reduced into [0, 360).
  return {q.af, q.ag, q.chi, q.psi, q.meanlon * kRadToDeg, q.n * kRadPerMinToRevPerDay};
}

Classicalelts tocanonicalclass(const double (&cls)[6]) {
  Classicalelts c;
  c.n = cls[0] * kRevPerDayToRadPerMin;
  c.e = cls[1];
  c.incli = cls[2] * kDegToRad;
  c.ma = cls[3] * kDegToRad;
  c.node = cls[4] * kDegToRad;
  c.omega = cls[5] * kDegToRad;
  return c;
}

std::array<double, 6> tometricclass(const Classicalelts& c) {
  return {c.n * kRadPerMinToRevPerDay, c.e, reduced_degrees(c.incli), reduced_degrees(c.ma),
          reduced_degrees(c.node), reduced_degrees(c.omega)};
}

Latlonheight tocanonicalllh(const double (&llh)[3]) { return tocanonicalllh(llh, current_radius()); }

Latlonheight tocanonicalllh(const double (&llh)[3], double radius) {
  Latlonheight l;
  l.lat = llh[0] * kDegToRad;
  l.lon = llh[1] * kDegToRad;
  // Only the height is scaled; on the way back, latitude and longitude are not reduced.
  l.height = llh[2] / radius;
  return l;
}

std::array<double, 3> tometricllh(const Latlonheight& l) { return tometricllh(l, current_radius()); }

std::array<double, 3> tometricllh(const Latlonheight& l, double radius) {
  return {l.lat * kRadToDeg, l.lon * kRadToDeg, l.height * radius};
}

Vec3 tocanonicalpos(const double (&pos)[3]) { return tocanonicalpos(pos, current_radius()); }

Vec3 tocanonicalpos(const double (&pos)[3], double radius) {
  return {pos[0] / radius, pos[1] / radius, pos[2] / radius};
}

Vec3 tometricpos(const Vec3& pos) { return tometricpos(pos, current_radius()); }

Vec3 tometricpos(const Vec3& pos, double radius) { return {pos[0] * radius, pos[1] * radius, pos[2] * radius}; }

Vec3 tocanonicalvel(const double (&vel)[3]) { return tocanonicalvel(vel, current_factor()); }

// Velocity uses the record's kmps2canon factor, which is multiplied in here and divided out by
// tometricvel.
Vec3 tocanonicalvel(const double (&vel)[3], double factor) {
  return {vel[0] * factor, vel[1] * factor, vel[2] * factor};
}

Vec3 tometricvel(const Vec3& vel) { return tometricvel(vel, current_factor()); }

Vec3 tometricvel(const Vec3& vel, double factor) { return {vel[0] / factor, vel[1] / factor, vel[2] / factor}; }

double kmtoer(double km) { return km / current_radius(); }
double kmtoer(double km, double radius) { return km / radius; }
double ertokm(double er) { return er * current_radius(); }
double ertokm(double er, double radius) { return er * radius; }
double kmsectoerkem(double kms) { return kms * current_factor(); }
double kmsectoerkem(double kms, double factor) { return kms * factor; }
double degtorad(double deg) { return deg * kDegToRad; }
double toradperkemin(double degpersec) { return toradperkemin(degpersec, current_ke()); }
// With ke = 2, 1 deg/s gives pi / 6, about 0.5236.
double toradperkemin(double degpersec, double ke) { return degpersec * kPiOver3 / ke; }
double todegpersec(double radperkemin) { return todegpersec(radperkemin, current_ke()); }
double todegpersec(double radperkemin, double ke) { return radperkemin / (kPiOver3 / ke); }
// Centuries of 36525 days counted from ds50 18263.5: that day gives 0 and 54788.5 gives 1.
double centryj2000(double ds50) { return (ds50 - 18263.5) / 36525.0; }
double centryb1950(double ds50) { return (ds50 - 0.923) / 36524.22; }

}  // namespace corvane
