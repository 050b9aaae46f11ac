// Earth-fixed frames, polar motion, geodetic coordinates, Vincenty's
// geodesics, rhumb lines and launch geometry.
#include "Geodesy.hpp"

#include <algorithm>
#include <cmath>

#include "Angles.hpp"
#include "ElsetConversion.hpp"
#include "Trig.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "horvik.h"
#include "ulmeth.h"

namespace corvane {
namespace {

using anglekit::kPi;
using anglekit::kTwoPi;
using anglekit::kHalfPi;
constexpr double kArcsecToRad = 4.84813681109536e-6;
// Earth rotation rate of the ECI-EFG velocity conversion, rad/s.
constexpr double kEarthRate = 0.0043752690880113 / 60.0;
constexpr int kMaxIterations = 100;
constexpr double kIterationTol = 1e-12;

using mat3::apply;
using mat3::applytransposed;
using mat3::at;

double clamp1(double x) { return std::clamp(x, -1.0, 1.0); }

// e^2 of the flattening of the Cartesian-geodetic conversions (word 1).
double esqcartesian() {
  const double f = genvgeo->flattening;
  return 2 * f - f * f;
}

// asin(x); for |x| <= 0.01 its series to x^7 (the next term is below
// 2^-56 of the result).
double asinsmall(double x) {
  if (!(std::fabs(x) <= 0.01)) return std::asin(x);
  const double z = x * x;
  return x + (x * z) * (1.0 / 6.0 + z * (3.0 / 40.0 + z * (5.0 / 112.0)));
}

// Height (ER) of pos over the ellipsoid at the latitude of sine and cosine sc.
double heightabove(const trig::SinCos& sc, const Vec3& pos) {
  const double esq = esqcartesian();
  const double sl = sc.s;
  return std::sqrt(pos[0] * pos[0] + pos[1] * pos[1]) * sc.c + pos[2] * sl - std::sqrt(1 - esq * sl * sl);
}

// Flattening and e^2 of the geodesy routines (word 2).
double geodflat() { return genvgeo->geodflat; }
double esqgeodesy() {
  const double f = geodflat();
  return 2 * f - f * f;
}

// Vincenty's A and B of u^2 (Vincenty 1975, eqs. 3 and 4; the reference
// and the measured accuracy are in Geodesy.hpp).
void vincentyab(double usq, double& a, double& b) {
  a = 1 + usq / 16384 * (4096 + usq * (-768 + usq * (320 - 175 * usq)));
  b = usq / 1024 * (256 + usq * (-128 + usq * (74 - 47 * usq)));
}

double vincentydeltasigma(double b, double sinsig, double cossig, double cos2sm) {
  const double c2 = cos2sm * cos2sm;
  return b * sinsig *
         (cos2sm + b / 4 *
                       (cossig * (-1 + 2 * c2) -
                        b / 6 * cos2sm * (-3 + 4 * sinsig * sinsig) * (-3 + 4 * c2)));
}

// Below this distance from the centre (ER) the exact solution is used: the
// closed latitude formula's error, 5.8e-8 rad at the surface, grows inwards
// (7.7e-8 rad at 0.9 ER; a few metres far inside).
constexpr double kClosedFormMinRadius = 0.9;

// Exact geodetic latitude of an Earth-fixed position (ER, equatorial radius
// 1): the real root of the quartic for the foot of the normal of
// H. Vermeille, "Direct transformation from geocentric coordinates to
// geodetic coordinates", Journal of Geodesy 76 (2002) 451-454, in the form
// C. F. F. Karney's GeographicLib (Geocentric) gives it, where no step loses
// accuracy. Within e^2 (about 43 km) of the centre several normals pass
// through a point (it lies inside the evolute of the meridian ellipse); the
// nearest foot point is taken. On the equatorial plane there (r <= 0, z = 0)
// the quartic's root degenerates, and the nearest foot points are the two at
// cos^2 lat = (1 - e^2) rho^2 / (e^4 - e^2 rho^2): the northern one is taken
// (the southern for a negative z too small to square).
double exactlatitude(const Vec3& pos) {
  const double f = genvgeo->flattening;
  const double e2 = 2 * f - f * f, e2m = (1 - f) * (1 - f), e4 = e2 * e2;
  const double rho = std::hypot(pos[0], pos[1]), z = pos[2];
  const double p = rho * rho, q = e2m * z * z, r = (p + q - e4) / 6;
  if (e4 * q == 0 && r <= 0) {
    const double lat = std::atan2(std::sqrt((e4 - p) / e2m), rho);
    return z < 0 ? -lat : lat;
  }
  const double s = e4 * p * q / 4, r2 = r * r, r3 = r * r2;
  const double disc = s * (2 * r3 + s);
  double u = r;
  if (disc >= 0) {
    double t3 = s + r3;
    t3 += t3 < 0 ? -std::sqrt(disc) : std::sqrt(disc);
    const double t = std::cbrt(t3);
    u += t + (t != 0 ? r2 / t : 0);
  } else {
    u += 2 * r * std::cos(std::atan2(std::sqrt(-disc), -(s + r3)) / 3);
  }
  const double v = std::sqrt(u * u + e4 * q);
  const double uv = u < 0 ? e4 * q / (v - u) : u + v;
  const double w = std::max(0.0, e2 * (uv - q) / (2 * v));
  const double k = uv / (std::sqrt(uv + w * w) + w);
  return std::atan2(z / k, rho / (k + e2));
}

}  // namespace

// ---- ECI <-> EFG ----

void eci2efg(Posvelelts& out, double theta, const Posvelelts& eci) {
  const double c = std::cos(theta), s = std::sin(theta);
  const Vec3& p = eci.pos;
  const Vec3& v = eci.vel;
  Posvelelts r;
  r.pos = {c * p[0] + s * p[1], c * p[1] - s * p[0], p[2]};
  const double u = v[0] + kEarthRate * p[1];
  const double t = v[1] - kEarthRate * p[0];
  r.vel = {c * u + s * t, c * t - s * u, v[2]};
  out = r;
}

void efg2eci(Posvelelts& out, double theta, const Posvelelts& efg) {
  const double c = std::cos(theta), s = std::sin(theta);
  const Vec3& p = efg.pos;
  const Vec3& v = efg.vel;
  Posvelelts r;
  r.pos = {c * p[0] - s * p[1], c * p[1] + s * p[0], p[2]};
  const double u = v[0] - kEarthRate * p[1];
  const double t = v[1] + kEarthRate * p[0];
  r.vel = {c * u - s * t, c * t + s * u, v[2]};
  out = r;
}

// ---- polar motion ----

void getpolarmotnmtx(Mat3& w, double xp, double yp) {
  const double x = xp * kArcsecToRad, y = yp * kArcsecToRad;
  const double cx = std::cos(x), sx = std::sin(x);
  const double cy = std::cos(y), sy = std::sin(y);
  at(w, 0, 0) = cx;
  at(w, 0, 1) = sx * sy;
  at(w, 0, 2) = sx * cy;
  at(w, 1, 0) = 0;
  at(w, 1, 1) = cy;
  at(w, 1, 2) = -sy;
  at(w, 2, 0) = -sx;
  at(w, 2, 1) = cx * sy;
  at(w, 2, 2) = cx * cy;
}

void efg2ecr(Posvelelts& out, double xp, double yp, const Posvelelts& efg) {
  Mat3 w;
  getpolarmotnmtx(w, xp, yp);
  Posvelelts r;
  r.pos = apply(w, efg.pos);
  r.vel = apply(w, efg.vel);
  out = r;
}

void ecr2efg(Posvelelts& out, double xp, double yp, const Posvelelts& ecr) {
  Mat3 w;
  getpolarmotnmtx(w, xp, yp);
  Posvelelts r;
  r.pos = applytransposed(w, ecr.pos);
  r.vel = applytransposed(w, ecr.vel);
  out = r;
}

void applypolarmotion(Vec3& out, double xp, double yp, const Vec3& v,
                      std::optional<int> direction) {
  Mat3 w;
  getpolarmotnmtx(w, xp, yp);
  out = (direction && *direction == 0) ? apply(w, v) : applytransposed(w, v);
}

// ---- geodetic <-> Cartesian ----

Vec3 llh2efg(const Latlonheight& llh) {
  const double f = genvgeo->flattening;
  const double esq = 2 * f - f * f;
  const double sl = std::sin(llh.lat), cl = std::cos(llh.lat);
  const double n = 1 / std::sqrt(1 - esq * sl * sl);
  const double rc = (n + llh.height) * cl;
  const double omf = 1 - f;
  return {rc * std::cos(llh.lon), rc * std::sin(llh.lon), (omf * omf * n + llh.height) * sl};
}

Vec3 llh2xyz(double theta, const Latlonheight& llh) {
  const Vec3 e = llh2efg(llh);
  const double c = std::cos(theta), s = std::sin(theta);
  return {c * e[0] - s * e[1], s * e[0] + c * e[1], e[2]};
}

bool xyz2llh(Latlonheight& out, double theta, const Vec3& pos) {
  out = {};
  const double r = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
  if (!neqr(r, 0.0)) return false;
  const double esq = esqcartesian();
  const double sz = pos[2] / r;
  const double s2 = sz * sz;
  const double k = esq / r;
  const double sinc = clamp1(sz), cosc = std::sqrt(std::max(0.0, 1 - s2));
  const double phic = std::asin(sinc);
  out.lon = angles::mod2pi(std::atan2(pos[1], pos[0]) - theta);
  if (r >= kClosedFormMinRadius) {
    // the geodetic correction, a few thousandths of a radian at most
    const double d = asinsmall(clamp1(k * sz * cosc * (1 + k * (1 - 2 * s2) + 0.5 * k * r * s2)));
    out.lat = phic + d;
    if (std::fabs(out.lat) <= kHalfPi) {
      // the geocentric latitude's sine and cosine turned by d
      out.height = heightabove(trig::advance({sinc, cosc}, out.lat, d), pos);
      return true;
    }
  }
  out.lat = exactlatitude(pos);
  out.height = computeheight(out.lat, pos);
  return true;
}

bool efg2llh(Latlonheight& out, const Vec3& pos) { return xyz2llh(out, 0.0, pos); }

double computeheight(double lat, const Vec3& pos) { return heightabove(trig::sincos(lat), pos); }

double getearthradius(double lat) {
  const double esq = esqcartesian();
  const double s2 = std::sin(lat) * std::sin(lat);
  return std::sqrt((1 - (2 * esq - esq * esq) * s2) / (1 - esq * s2));
}

// The latitudes of a point at geodetic latitude lat and height h (ER): the
// geocentric one from tan = ((1 - e^2) N + h) sin lat / ((N + h) cos lat),
// which at zero height is atan((1 - e^2) tan lat).
double togeocentriclat(double lat, double height) {
  const double esq = esqgeodesy();
  const double sl = std::sin(lat), cl = std::cos(lat);
  if (height == 0) return std::atan((1 - esq) * std::tan(lat));
  const double n = 1 / std::sqrt(1 - esq * sl * sl);
  return std::atan2(((1 - esq) * n + height) * sl, (n + height) * cl);
}

// Inverse of togeocentriclat at the same height; at zero height
// atan(tan lat / (1 - e^2)), otherwise refined by fixed-point steps (each
// shrinks the error by about e^2).
double togeodeticlat(double lat, double height) {
  const double esq = esqgeodesy();
  const double zero = std::atan(std::tan(lat) / (1 - esq));
  if (height == 0) return zero;
  double g = zero;
  for (int i = 0; i < 20; ++i) {
    const double sg = std::sin(g);
    const double n = 1 / std::sqrt(1 - esq * sg * sg);
    const double next = std::atan(std::tan(lat) * (n + height) / ((1 - esq) * n + height));
    const bool done = std::abs(next - g) <= 1e-15;
    g = next;
    if (done) break;
  }
  return g;
}

double compisometrilat(double lat) {
  const double e = std::sqrt(esqgeodesy());
  const double es = e * std::sin(lat);
  return std::log(std::tan(kPi / 4 + lat / 2) * std::pow((1 - es) / (1 + es), e / 2));
}

double latfunc(double x) {
  const double s = std::sin(x), c = std::cos(x);
  const double s2 = s * s;
  return 1.001679911 * x -
         s * c *
             (0.001679910845 + 4.220933486e-6 * s2 + 1.570500088e-8 * s2 * s2 +
              6.864254626e-11 * s2 * s2 * s2);
}

// ---- Vincenty ----

void directvincenty(double lat1, double lon1, double azimuth, double dist, double& lat2,
                    double& lon2, double& backazimuth) {
  lat2 = lon2 = backazimuth = 0;
  const double f = geodflat();
  const double a = genvgeo->radius;
  const double b = (1 - f) * a;
  const double phi1 = lat1 * kDegToRad;
  const double alpha1 = azimuth * kDegToRad;
  const double sa1 = std::sin(alpha1), ca1 = std::cos(alpha1);
  const double tanu1 = (1 - f) * std::tan(phi1);
  const double cu1 = 1 / std::sqrt(1 + tanu1 * tanu1), su1 = tanu1 * cu1;
  const double sigma1 = std::atan2(tanu1, ca1);
  const double salpha = cu1 * sa1;
  const double cosqalpha = 1 - salpha * salpha;
  const double usq = cosqalpha * (a * a - b * b) / (b * b);
  double aa, bb;
  vincentyab(usq, aa, bb);
  const double sigma0 = dist / (b * aa);
  double sigma = sigma0;
  bool settled = false;
  for (int i = 0; i < kMaxIterations; ++i) {
    const double cos2sm = std::cos(2 * sigma1 + sigma);
    const double next =
        sigma0 + vincentydeltasigma(bb, std::sin(sigma), std::cos(sigma), cos2sm);
    const double change = std::abs(next - sigma);
    sigma = next;
    if (change <= kIterationTol) {
      settled = true;
      break;
    }
  }
  if (!settled) return;
  const double ss = std::sin(sigma), cs = std::cos(sigma);
  const double cos2sm = std::cos(2 * sigma1 + sigma);
  const double tmp = su1 * ss - cu1 * cs * ca1;
  const double phi2 =
      std::atan2(su1 * cs + cu1 * ss * ca1, (1 - f) * std::sqrt(salpha * salpha + tmp * tmp));
  const double lambda = std::atan2(ss * sa1, cu1 * cs - su1 * ss * ca1);
  const double c = f / 16 * cosqalpha * (4 + f * (4 - 3 * cosqalpha));
  const double l =
      lambda - (1 - c) * f * salpha *
                   (sigma + c * ss * (cos2sm + c * cs * (-1 + 2 * cos2sm * cos2sm)));
  const double lon = lon1 * kDegToRad + l;
  lat2 = phi2 * kRadToDeg;
  lon2 = (mod2pi(lon + 3 * kPi) - kPi) * kRadToDeg;
  backazimuth = mod2pi(std::atan2(salpha, cu1 * cs * ca1 - su1 * ss)) * kRadToDeg;
}

void inversevincenty(double lat1, double lon1, double lat2, double lon2, double& dist,
                     double& azimuth) {
  dist = azimuth = 0;
  const double f = geodflat();
  const double a = genvgeo->radius;
  const double b = (1 - f) * a;
  const double l = (lon2 - lon1) * kDegToRad;
  const double u1 = std::atan((1 - f) * std::tan(lat1 * kDegToRad));
  const double u2 = std::atan((1 - f) * std::tan(lat2 * kDegToRad));
  const double su1 = std::sin(u1), cu1 = std::cos(u1);
  const double su2 = std::sin(u2), cu2 = std::cos(u2);
  double lambda = l;
  double ss = 0, cs = 0, sigma = 0, cosqalpha = 0, cos2sm = 0;
  bool settled = false;
  for (int i = 0; i < kMaxIterations; ++i) {
    const double sl = std::sin(lambda), cl = std::cos(lambda);
    const double t1 = cu2 * sl, t2 = cu1 * su2 - su1 * cu2 * cl;
    ss = std::sqrt(t1 * t1 + t2 * t2);
    if (ss == 0) return;  // coincident points
    cs = su1 * su2 + cu1 * cu2 * cl;
    sigma = std::atan2(ss, cs);
    const double salpha = cu1 * cu2 * sl / ss;
    cosqalpha = 1 - salpha * salpha;
    // An equatorial line has cos^2 alpha = 0, where cos 2 sigma_m is 0.
    cos2sm = cosqalpha != 0 ? cs - 2 * su1 * su2 / cosqalpha : 0.0;
    const double c = f / 16 * cosqalpha * (4 + f * (4 - 3 * cosqalpha));
    const double next =
        l + (1 - c) * f * salpha *
                (sigma + c * ss * (cos2sm + c * cs * (-1 + 2 * cos2sm * cos2sm)));
    const double change = std::abs(next - lambda);
    lambda = next;
    if (change <= kIterationTol) {
      settled = true;
      break;
    }
  }
  if (!settled) return;
  const double usq = cosqalpha * (a * a - b * b) / (b * b);
  double aa, bb;
  vincentyab(usq, aa, bb);
  dist = b * aa * (sigma - vincentydeltasigma(bb, ss, cs, cos2sm));
  const double sl = std::sin(lambda), cl = std::cos(lambda);
  azimuth = std::atan2(cu2 * sl, cu1 * su2 - su1 * cu2 * cl) * kRadToDeg;
  if (azimuth <= -180.0) azimuth += 360.0;  // (-180, 180]
}

// ---- rhumb line ----

namespace {

// The difference of two longitudes (rad) brought into (-pi, pi].
double londiff(double lon1, double lon2) {
  const double d = std::remainder(lon2 - lon1, kTwoPi);
  return d == -kPi ? kPi : d;
}

// sin(x) / x, 1 at 0.
double sinc(double x) { return x == 0 ? 1.0 : std::sin(x) / x; }

// atanh(y) / y, 1 at 0.
double atanhc(double y) { return y == 0 ? 1.0 : std::atanh(y) / y; }

// (sin(k p2) - sin(k p1)) / (p2 - p1), without the difference of sines;
// k cos(k p) where the latitudes are equal.
double sindiff(double k, double p1, double p2) {
  return k * std::cos(k * (p1 + p2) / 2) * sinc(k * (p2 - p1) / 2);
}

// Divided differences of functions of latitude between p1 and p2 (their
// derivatives where p1 = p2), so that a rhumb line's length and longitude
// change stay exact as its latitude change goes to zero.

// Of the isometric latitude asinh(tan p) - e atanh(e sin p): each atanh
// difference as one atanh of the sines' difference.
double isometricdiff(double p1, double p2) {
  const double esq = esqgeodesy(), e = std::sqrt(esq);
  const double s1 = std::sin(p1), s2 = std::sin(p2);
  const double half = (p2 - p1) / 2;
  // sin p2 - sin p1 over p2 - p1
  const double ds = std::cos((p1 + p2) / 2) * sinc(half);
  // 1 - s1 s2 as a sum of terms of one sign
  const double one = 2 * std::sin(half) * std::sin(half) + std::cos(p1) * std::cos(p2);
  const double two = 1 - esq * s1 * s2;
  const double y1 = (p2 - p1) * ds / one, y2 = e * (p2 - p1) * ds / two;
  return atanhc(y1) * ds / one - e * atanhc(y2) * e * ds / two;
}

// Of the meridian arc in Earth radii to first order in e^2,
// (1 - e^2/4) p - (3/8) e^2 sin 2p: relative error up to 1.7e-5 (against
// GeographicLib's meridian arc, all pairs of latitudes to +-89 deg), which
// the rhumb-line length carries.
double arcdiff(double p1, double p2) {
  const double esq = esqgeodesy();
  return (1 - esq / 4) - 0.375 * esq * sindiff(2, p1, p2);
}

// Of the meridian arc in Earth radii by Helmert's series in the third
// flattening n, to n^4 (F. R. Helmert, Die mathematischen und physikalischen
// Theorieen der hoeheren Geodaesie, vol. 1, Teubner, Leipzig, 1880): within
// 5e-14 of GeographicLib's meridian arc (latitudes 0.5-90 deg).
double exactarcdiff(double p1, double p2) {
  const double f = geodflat();
  const double n = f / (2 - f), n2 = n * n;
  const double c1 = -1.5 * n + 9.0 / 16 * n * n2, c2 = 15.0 / 16 * n2 - 15.0 / 32 * n2 * n2;
  const double c3 = -35.0 / 48 * n * n2, c4 = 315.0 / 512 * n2 * n2;
  const double sum = 1 + c1 * sindiff(2, p1, p2) + c2 * sindiff(4, p1, p2) +
                     c3 * sindiff(6, p1, p2) + c4 * sindiff(8, p1, p2);
  return (1 + n2 / 4 + n2 * n2 / 64) / (1 + n) * sum;
}

// The series latitude of the destination formula at its meridian measure m.
double serieslat(double m) {
  return m - 0.0008396029524 * std::sin(2 * m) + 1.762333415e-7 * std::sin(4 * m) -
         4.932201996e-11 * std::sin(6 * m);
}

}  // namespace

double computeheading(double lat1, double lon1, double lat2, double lon2) {
  const double dlon = londiff(lon1, lon2);
  if (eqr(lat1, lat2)) return dlon > 0 ? kHalfPi : dlon < 0 ? 3 * kHalfPi : 0.0;
  if (eqr(lon1, lon2)) return lat2 > lat1 ? 0.0 : kPi;
  double h = atan2_0(dlon, compisometrilat(lat2) - compisometrilat(lat1));
  if (h < 0) h += kTwoPi;
  return h;
}

// The length R g / cos(heading) as R (g / dpsi) hypot(dpsi, dlon), both
// ratios of divided differences: along a parallel it is the limit of the
// same expression. g is the meridian arc to first order in e^2, so the
// length is within 1.7e-5 relative and computedestptrl, whose arc is finer,
// does not return to the second point (up to about 215 m; Geodesy.hpp).
void computedistazimrl(double lat1, double lon1, double lat2, double lon2, double& heading,
                       double& dist) {
  const double p1 = lat1 * kDegToRad, l1 = lon1 * kDegToRad;
  const double p2 = lat2 * kDegToRad, l2 = lon2 * kDegToRad;
  heading = computeheading(p1, l1, p2, l2) * kRadToDeg;
  const double iso = isometricdiff(p1, p2);
  const double dpsi = iso * (p2 - p1);
  dist = genvgeo->radius * arcdiff(p1, p2) / iso * std::hypot(dpsi, londiff(l1, l2));
}

// The latitude from the series of the meridian measure m; the longitude
// change tan(heading) dpsi as sin(heading) d (dpsi / dM), the divided
// differences of the isometric latitude and the meridian arc between the two
// latitudes, which stays exact as the latitude change goes to zero (courses
// near east or west) and is the along-parallel limit d sin(heading) / (N cos
// lat) there.
void computedestptrl(double lat1, double lon1, double heading, double dist, double& lat2,
                     double& lon2) {
  const double p1 = lat1 * kDegToRad, l1 = lon1 * kDegToRad;
  double hdeg = std::fmod(heading, 360.0);
  if (hdeg < 0) hdeg += 360.0;
  const double h = hdeg * kDegToRad;
  const double d = dist / genvgeo->radius;
  double p2 = p1;
  if (!eqr(h, kHalfPi) && !eqr(h, 3 * kHalfPi)) {
    const double esq = esqgeodesy();
    const double m1 =
        (1.573435125 - latfunc(kHalfPi - togeocentriclat(p1, 0))) * std::sqrt(1 - esq) * 1.001681323;
    const double m2 = m1 + 1.001681323 * d * std::cos(h);
    const double lat = serieslat(m2);
    if (std::abs(lat) > kHalfPi) {
      lat2 = lat > 0 ? 90.0 : -90.0;
      lon2 = 0;
      return;
    }
    // the change from the start's own series latitude, so that a vanishing
    // change keeps the latitude
    p2 = p1 + (togeodeticlat(lat, 0) - togeodeticlat(serieslat(m1), 0));
    if (std::abs(p2) >= kHalfPi) {
      lat2 = p2 > 0 ? 90.0 : -90.0;
      lon2 = 0;
      return;
    }
  }
  lat2 = p2 * kRadToDeg;
  const double dlon = d * std::sin(h) * isometricdiff(p1, p2) / exactarcdiff(p1, p2);
  lon2 = mod2pi(l1 + dlon) * kRadToDeg;
}

// ---- launch geometry ----

double computexlam(double azimuth, double lat, double lon, double incli) {
  const double phi = lat * kDegToRad, lam = lon * kDegToRad, az = azimuth * kDegToRad;
  const double cphi = std::cos(phi);
  // At a pole every launch plane holds the polar axis; the node follows
  // from the azimuth measured from the site's meridian (the limit of the
  // general case).
  if (cphi < 1e-12) return mod2pi((phi > 0 ? az : -az) - lam);
  const double ratio = std::sin(phi) / std::sin(incli);
  double dl;
  if (std::abs(ratio) < 1) {
    double u = std::asin(ratio);
    double azdeg = std::fmod(azimuth, 360.0);
    if (azdeg < 0) azdeg += 360.0;
    if (azdeg > 90 && azdeg <= 270) u = kPi - u;
    dl = u <= kHalfPi ? std::acos(clamp1(std::cos(u) / cphi))
                      : kPi - std::acos(clamp1(std::cos(kPi - u) / cphi));
  } else {
    dl = std::acos(clamp1(6.123233995736766e-17 / cphi));
  }
  if (phi < 0) dl = -dl;
  return mod2pi(incli < kHalfPi ? kTwoPi - lam + dl : kTwoPi - lam - dl);
}

void computeinclinode(double lat, double lon, double azimuth, double ds50utc, double& incli,
                      double& node) {
  const double phi = lat * kDegToRad, az = azimuth * kDegToRad;
  const double i = std::acos(clamp1(std::cos(phi) * std::sin(az)));
  if (lon < 0) lon += 360;
  const double theta = getthgr(utc2ut1(ds50utc), genvfk);
  incli = i * kRadToDeg;
  node = mod2pi(theta - computexlam(azimuth, lat, lon, i)) * kRadToDeg;
}

}  // namespace corvane
