// Topocentric geometry: horizon frame, look angles and rates, aberration,
// Earth obstruction and the velocity of a moving sensor.
#include "Topocentric.hpp"

#include <algorithm>
#include <cmath>

#include "Geodesy.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "ulmeth.h"

namespace corvane {
namespace {

using anglekit::kPi;
using anglekit::kHalfPi;
constexpr double kEps = 2.220446049250313e-16;
// Tolerance of the zenith rule of computeazel.
constexpr double kZenithTol = 1e-6;
// Constant of aberration (deg) and the diurnal factor 0.32" (deg).
constexpr double kKappa = 0.0056932;
constexpr double kDiurnal = 0.00008888888888888889;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scale(double s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
double clamp1(double x) { return std::clamp(x, -1.0, 1.0); }

Vec3 apply(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i] * v[0] + m[i + 3] * v[1] + m[i + 6] * v[2];
  return r;
}

Vec3 applytransposed(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
  return r;
}

double earthrate() { return genvgeo->earthrate; }

// Geodetic latitude and height (ER) of an Earth-fixed point. Inside the
// polar radius the closed Cartesian-to-geodetic formula no longer holds, so
// the latitude is that of the point's direction and the height is measured
// from the ellipsoid at that latitude.
void latheight(const Vec3& x, double& lat, double& height) {
  const double r = norm(x);
  const double polar = 1 - genvgeo->flattening;
  Latlonheight llh;
  if (r >= polar) {
    efg2llh(llh, x);
    lat = llh.lat;
    height = llh.height;
    return;
  }
  lat = 0;
  if (r > 0) {
    efg2llh(llh, scale(1 / r, x));
    lat = llh.lat;
  }
  height = computeheight(lat, x);
}

double heightof(const Vec3& x) {
  double lat, h;
  latheight(x, lat, h);
  return h;
}

}  // namespace

void rotmtxt_sez(Mat3& m, double lat, double lst) {
  const double sl = std::sin(lat), cl = std::cos(lat);
  const double st = std::sin(lst), ct = std::cos(lst);
  // Rows S, E, Z; m[row + 3 * col].
  m = {sl * ct, -st, cl * ct,  //
       sl * st, ct, cl * st,   //
       -cl, 0.0, sl};
}

void radec2lvec(Vec3& out, double ra, double dec) {
  const double cd = std::cos(dec);
  out = {cd * std::cos(ra), cd * std::sin(ra), std::sin(dec)};
}

void azel2lhvec(Vec3& out, double az, double el) {
  const double ce = std::cos(el);
  out = {-std::cos(az) * ce, std::sin(az) * ce, std::sin(el)};
}

void computeazel(const Vec3& sez, double& az, double& el) {
  const double r = norm(sez);
  if (std::abs(sez[0]) <= kZenithTol && std::abs(sez[1]) <= kZenithTol)
    az = 0;
  else
    az = actan(sez[1], -sez[0]);
  el = r > 0 ? std::asin(clamp1(sez[2] / r)) : 0.0;
}

void getlad_equatorial(double dec, double ra, Vec3& l, Vec3& lra, Vec3& ldec) {
  const double cd = std::cos(dec), sd = std::sin(dec);
  const double cr = std::cos(ra), sr = std::sin(ra);
  l = {cd * cr, cd * sr, sd};
  lra = {-sr, cr, 0.0};
  ldec = {-cr * sd, -sr * sd, cd};
}

void getlad_horizon(double el, double az, Vec3& l, Vec3& laz, Vec3& lel) {
  const double ce = std::cos(el), se = std::sin(el);
  const double ca = std::cos(az), sa = std::sin(az);
  l = {-ce * ca, ce * sa, se};
  laz = {sa, ca, 0.0};
  lel = {ca * se, -sa * se, ce};
}

void ecisenvelocity(Vec3& out, const Vec3& senpos) {
  const double w = earthrate();
  out = {-w * senpos[1], w * senpos[0], 0.0};
}

void radec2azel(double theta, double lat, double lon, double ra, double dec, double& az,
                double& el) {
  Mat3 s;
  rotmtxt_sez(s, lat, mod2pi(theta + lon));
  Vec3 l;
  radec2lvec(l, ra, dec);
  computeazel(apply(s, l), az, el);
}

void azel2radec(double theta, double lat, double lon, double az, double el, double& ra,
                double& dec) {
  Mat3 s;
  rotmtxt_sez(s, lat, mod2pi(theta + lon));
  Vec3 l;
  azel2lhvec(l, az, el);
  computeradec(applytransposed(s, l), ra, dec);
}

void eci2topocomps(Xatopo& out, double lst, double lat, const Vec3& senpos, const Vec3& satpos,
                   const Vec3& satvel, int ratemode) {
  const double w = earthrate();
  Vec3 senvel;
  ecisenvelocity(senvel, senpos);
  const Vec3 rho = sub(satpos, senpos);
  const Vec3 rhodot = sub(satvel, senvel);
  Xatopo t{};

  const double range = norm(rho);
  if (range <= 0) {
    out = t;
    return;
  }
  const Vec3 l = scale(1 / range, rho);
  double ra, dec, az, el;
  computeradec(l, ra, dec);
  Mat3 s;
  rotmtxt_sez(s, lat, lst);
  computeazel(apply(s, l), az, el);

  Vec3 lh, lazh, lelh;
  getlad_horizon(el, az, lh, lazh, lelh);
  const Vec3 laz = applytransposed(s, lazh);
  const Vec3 lel = applytransposed(s, lelh);
  double azdot = dot(rhodot, laz) / range + w * lel[2];
  if (ratemode == 0) azdot /= std::cos(el);
  const double eldot = dot(rhodot, lel) / range - w * laz[2];

  Vec3 le, lra, ldec;
  getlad_equatorial(dec, ra, le, lra, ldec);
  double radot = dot(rhodot, lra) / range;
  if (ratemode == 0) radot /= std::cos(dec);
  const double decdot = dot(rhodot, ldec) / range;

  t[XA_TOPO_RA] = mod2pi(ra);
  t[XA_TOPO_DEC] = dec;
  t[XA_TOPO_AZ] = mod2pi(az);
  t[XA_TOPO_EL] = el;
  t[XA_TOPO_RANGE] = range;
  t[XA_TOPO_RADOT] = radot;
  t[XA_TOPO_DECDOT] = decdot;
  t[XA_TOPO_AZDOT] = azdot;
  t[XA_TOPO_ELDOT] = eldot;
  t[XA_TOPO_RANGEDOT] = dot(l, rhodot);
  out = t;
}

void rae2eci(Posvelelts& out, double lst, double lat, const Xarae& rae, const Vec3& senpos,
             int ratemode) {
  const double w = earthrate();
  const double range = rae[XA_RAE_RANGE], az = rae[XA_RAE_AZ], el = rae[XA_RAE_EL];
  Vec3 lh, lazh, lelh;
  getlad_horizon(el, az, lh, lazh, lelh);
  Mat3 s;
  rotmtxt_sez(s, lat, lst);
  const Vec3 l = applytransposed(s, lh);
  const Vec3 laz = applytransposed(s, lazh);
  const Vec3 lel = applytransposed(s, lelh);

  const double azrate = ratemode == 0 ? rae[XA_RAE_AZDOT] * std::cos(el) : rae[XA_RAE_AZDOT];
  Vec3 tangential = add(scale(azrate, laz), scale(rae[XA_RAE_ELDOT], lel));
  tangential = add(tangential, Vec3{-w * l[1], w * l[0], 0.0});  // w x L
  Vec3 senvel;
  ecisenvelocity(senvel, senpos);

  Posvelelts r;
  r.pos = add(senpos, scale(range, l));
  r.vel = add(add(scale(range, tangential), scale(rae[XA_RAE_RANGEDOT], l)), senvel);
  out = r;
}

// The annual aberration of J. Meeus, Astronomical Algorithms, 2nd edition,
// Willmann-Bell, Richmond, Virginia (1998), chapter 23, with the terms in
// the eccentricity of the Earth's orbit, the Sun's true longitude of its
// chapter 25 and the IAU 1976 mean obliquity. Within 23 mas of ERFA's eraAb
// with the barycentric Earth velocity of eraEpv00 in the mean frame of date
// (2000 random directions with |dec| < 85 deg at random times of 1950-2050;
// the RA difference times cos dec).
void radecannualab(double ra, double dec, double ds50, double& dra, double& ddec) {
  const double t = centryj2000(ds50), t2 = t * t;
  const double m = (357.52911 + 35999.05029 * t - 0.0001537 * t2) * kDegToRad;
  const double c = (1.914602 - 0.004817 * t - 0.000014 * t2) * std::sin(m) +
                   (0.019993 - 0.000101 * t) * std::sin(2 * m) + 0.000289 * std::sin(3 * m);
  const double lam = (280.46646 + 36000.76983 * t + 0.0003032 * t2 + c) * kDegToRad;
  const double perih = (102.93735 + 1.71946 * t + 0.00046 * t2) * kDegToRad;
  const double e = 0.016708634 - 0.000042037 * t - 0.0000001267 * t2;
  const double eps = (23.43929111111111 - 0.013004166666666666 * t - 1.638888888888889e-7 * t2 +
                      5.036111111111111e-7 * t2 * t) *
                     kDegToRad;

  const double a = ra * kDegToRad, d = dec * kDegToRad;
  const double ca = std::cos(a), sa = std::sin(a), cd = std::cos(d), sd = std::sin(d);
  const double ce = std::cos(eps);
  const double cp = std::cos(perih), sp = std::sin(perih);
  const double cl = std::cos(lam), sl = std::sin(lam);

  dra = e * kKappa * (ca * cp * ce + sa * sp) / cd - kKappa * (ca * cl * ce + sa * sl) / cd;
  const double q = (cd * std::tan(eps) - sa * sd) * ce;
  ddec = e * kKappa * (cp * q + sp * ca * sd) - kKappa * (cl * q + sl * ca * sd);
}

void radecdiurnalab(double theta, double ra, double dec, const Vec3& senefg, double& dra,
                    double& ddec) {
  Latlonheight llh;
  efg2llh(llh, senefg);
  // Inside the polar radius (a position given in the wrong unit, say) the
  // geodetic latitude is meaningless; the point's own geocentric latitude
  // keeps the correction in proportion to the distance.
  const double r = norm(senefg);
  const double phic = r >= 1 - genvgeo->flattening ? togeocentriclat(llh.lat, llh.height)
                      : r > 0                      ? std::asin(clamp1(senefg[2] / r))
                                                   : 0.0;
  const double h = theta + llh.lon - ra;
  const double k = r * kDiurnal * std::cos(phic);
  dra = k * std::cos(h) / std::cos(dec);
  ddec = k * std::sin(h) * std::sin(dec);
}

void earthobstrangles(double limbheight, const Vec3& satpos, const Vec3& senpos, double& limbangle,
                      double& satangle, double& sepangle, int& obstructed, double& limbdist) {
  const Vec3& o = senpos;
  const Vec3& s = satpos;
  double a[3] = {s[0], s[1], s[2]}, b[3] = {o[0], o[1], o[2]};
  sepangle = angleof2vecs(a, b);

  const double on = norm(o), sn = norm(s);
  const Vec3 d = sub(s, o);
  const double dn = norm(d);
  Vec3 p{};
  double along = 0;  // distance from the sensor to p along the line of sight
  if (dn < kEps) {
    satangle = kPi;
  } else {
    const double denom = 2 * on * dn;
    const double cosb = denom > 0 ? clamp1((on * on - sn * sn + dn * dn) / denom) : 0.0;
    satangle = std::acos(cosb);
    along = on * cosb;
    p = add(o, scale(along / dn, d));
  }

  // The point of the segment sensor-satellite closest to the Earth's centre
  // decides the flag, so that a sensor looking up is never flagged.
  Vec3 closest = p;
  if (dn < kEps || along <= 0)
    closest = o;
  else if (along >= dn)
    closest = s;
  const double hsen = heightof(o);
  obstructed = (limbheight >= heightof(closest) || limbheight >= heightof(s) ||
                limbheight >= hsen)
                   ? 1
                   : 0;

  const double pn = norm(p);
  if ((eqr(p[0], 0.0) && eqr(p[1], 0.0) && eqr(p[2], 0.0)) || pn < kEps) {
    // Line of sight through the Earth's centre.
    limbangle = actan(1 + limbheight, 1 + hsen);
    limbdist = 0;
    return;
  }

  double lat, hp;
  latheight(scale(-1.0, p), lat, hp);
  const double rl = getearthradius(lat) + limbheight;
  const Vec3 q = scale(rl / pn, p);
  const Vec3 e = sub(q, o);
  const double en = norm(e);
  const double denom = 2 * on * en;
  limbangle = denom > 0 ? std::acos(clamp1((en * en + on * on - rl * rl) / denom)) : kHalfPi;
  limbdist = en;
}

void earthobstrangles(double limbheight, const Vec3& satpos, const Vec3& senpos, double& limbangle,
                      double& satangle, double& sepangle, int& obstructed) {
  double dist;
  earthobstrangles(limbheight, satpos, senpos, limbangle, satangle, sepangle, obstructed, dist);
}

void earthobstrangles(double limbheight, const Vec3& satpos, const Vec3& senpos, double& limbangle,
                      double& satangle, double& sepangle) {
  int flag;
  double dist;
  earthobstrangles(limbheight, satpos, senpos, limbangle, satangle, sepangle, flag, dist);
}

void computemobilevel(Vec3& out, const Vec3& senpos, double lat, double heading, double speed) {
  const double radius = genvgeo->radius;
  const double v = toradperkemin(speed / (3600 * radius) * kRadToDeg);
  const double fl = genvgeo->geodflat;
  const double esq = 2 * fl - fl * fl;
  const double latr = lat * kDegToRad;
  const double cl = std::cos(latr), sl = std::sin(latr);
  const double f = 1 - esq * cl * cl;
  const double g = sl * esq * cl / f;

  double dlat = 0, dlon = 0;
  if (heading == 90.0) {
    dlon = v / cl;
  } else if (heading == 270.0) {
    dlon = -v / cl;
  } else {
    const double h = heading * kDegToRad;
    const double ch = std::cos(h);
    const double ratio = (1 - esq) / f;
    // The latitude moves south for headings between 90 and 270 degrees.
    dlat = std::copysign(v / std::sqrt(g * g * ratio + ratio / (ch * ch)), ch);
    dlon = std::tan(h) * dlat / cl;
  }

  const double x = senpos[0], y = senpos[1], z = senpos[2];
  const double r = norm(senpos);
  const double w = earthrate();
  const double zr = z / (r * cl);
  out = {-(x * g + zr * x) * dlat - dlon * y - w * y,
         x * w + dlon * x - (y * g + zr * y) * dlat,
         r * (1 - sl * sl * esq / f) * cl * dlat};
}

}  // namespace corvane
