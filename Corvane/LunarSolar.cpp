// Analytic sun and moon series, third-body acceleration and Earth shadow.
#include "LunarSolar.hpp"

#include <cmath>

#include "hestal.h"
#include "ulmeth.h"

namespace corvane {
namespace {

constexpr double kArcsecToRad = 4.84813681109536e-6;
// Days from 1900 January 0.5 at ds50 0.
constexpr double kDs50To1900 = 18261.5;

// Each helper scales to radians and then reduces with mod2pi, so the large secular terms (such as
// 1717915922 arcsec per century) come back as an angle within one turn.
double degrees(double deg) { return mod2pi(deg * kDegToRad); }
double arcsec(double as) { return mod2pi(as * kArcsecToRad); }

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Only mode 1 and above pick the 1900 set; mode 0 and every negative mode pick the J2000 set, so
// mode -1 behaves like mode 0.
bool oldseries(int mode) { return mode >= 1; }

// Longitude of the sun's perigee (rad, reduced).
double sunperigee(int mode, double timearg) {
  // The J2000 branch reads timearg as Julian centuries from J2000. The old branch reads it as days
  // from 1900 January 0.5 and also uses dd, the same days divided by 10000.
  if (!oldseries(mode)) {
    const double t = timearg;
    return degrees(282.938346111111 + t * (1.719457222222222 +
                                           t * (0.0004627777777777765 + t * 3.3333333333333244e-6)));
  }
  const double d = timearg, dd = 1e-4 * d;
  return degrees(281.220844 + 4.70684e-5 * d + (3.39e-5 + 7e-8 * dd) * dd * dd);
}

// Delaunay-type arguments of the lunar series (rad, reduced).
struct Lunarargs {
  double l, lm, f, d, t;
};

// a.t carries the time argument of the k term in lunar. It holds centuries in the J2000 branch and
// days/10000 in the old branch, so each series keeps its own unit there.
Lunarargs lunarargs(int mode, double timearg) {
  Lunarargs a{};
  if (!oldseries(mode)) {
    const double t = timearg;
    a.l = arcsec(485866.733 + t * (1717915922.633 + t * (31.31 + t * 0.064)));
    a.lm = arcsec(785939.157 + t * (1732564372.598 + t * (-5.802 + t * 0.019)));
    a.f = arcsec(335778.877 + t * (1739527263.137 + t * (-13.257 + t * 0.011)));
    a.d = arcsec(1072261.307 + t * (1602961601.328 + t * (-6.891 + t * 0.019)));
    a.t = t;
    return a;
  }
  const double d = timearg, dd = 1e-4 * d, dd2 = dd * dd, dd3 = dd2 * dd;
  a.l = degrees(296.104608 + 13.06499245 * d + 0.000689 * dd2 + 2.95e-7 * dd3);
  a.lm = degrees(270.434164 + 13.17639653 * d - 8.5e-5 * dd2 + 3.9e-8 * dd3);
  a.f = degrees(11.250889 + 13.22935045 * d - 0.0002407 * dd2 - 7e-9 * dd3);
  a.d = degrees(350.737486 + 12.19074919 * d - 0.0001076 * dd2 + 3.9e-8 * dd3);
  a.t = dd;
  return a;
}

// The Earth radius of the current geopotential record, used by the overloads that take no radius.
double currentradius() { return genvgeo->radius; }

}  // namespace

// timearg is stored in whichever unit the chosen series needs. sunperigee and lunarargs read it
// back, so the Sundata must come from a call with the same mode later passed to solar or lunar.
void getsundata(Sundata& out, int mode, double ds50) {
  Sundata s;
  if (!oldseries(mode)) {
    const double t = centryj2000(ds50);
    s.timearg = t;
    s.sunma = degrees(357.52772333333 +
                      t * (35999.05034 + t * (-0.00016027777777777733 - t * 3.3333333333333244e-6)));
    s.obliq = degrees(23.4392635861111 +
                      t * (-0.013025380555555521 + t * (-1.305555555555552e-7 + t * 5.027777777777764e-7)));
    s.eccearth = 0.01670832 - 4.2229e-5 * t - 1.26e-7 * t * t;
  } else {
    // For example, ds50 = 0 gives d = 18261.5 and dd = 1.82615.
    const double d = ds50 + kDs50To1900, dd = 1e-4 * d;
    s.timearg = d;
    s.sunma = degrees(358.475833 + 0.985600267 * d - 1.12e-5 * dd * dd - 7e-8 * dd * dd * dd);
    s.obliq = degrees(23.452294 - 0.0035626 * dd - (1.23e-7 - 1.03e-8 * dd) * dd * dd);
    s.eccearth = 0.01675104 - 1.1444e-5 * dd - 9.4e-9 * dd * dd;
  }
  out = s;
}

// nu is the true anomaly from the equation of the centre, a series in e to e^5. lam is the true
// longitude, and the direction is the ecliptic point at latitude 0 turned into the equator by the
// obliquity about x.
void solar(int mode, const Sundata& sd, Vec3& sununit, double& sundist, double radius,
           double& truelon, double& audistsq) {
  const double e = sd.eccearth, m = sd.sunma;
  const double e2 = e * e, e3 = e2 * e, e4 = e3 * e, e5 = e4 * e;
  // sin kM by the recurrence sin(k+1)M = 2 cos M sin kM - sin(k-1)M.
  const double c1 = std::cos(m), s1 = std::sin(m);
  // Deriving sin 2M to sin 5M by the recurrence costs one cos and one sin instead of five sines.
  const double s2 = 2 * c1 * s1, s3 = 2 * c1 * s2 - s1, s4 = 2 * c1 * s3 - s2, s5 = 2 * c1 * s4 - s3;
  const double nu = m + (2 * e - e3 / 4 + 0.0520833333333333 * e5) * s1 +
                    (1.25 * e2 - 0.458333333333333 * e4) * s2 +
                    (1.08333333333333 * e3 - 0.671875 * e5) * s3 + 1.07291666666667 * e4 * s4 +
                    1.14270833333333 * e5 * s5;
  const double lam = sunperigee(mode, sd.timearg) + nu;
  const double ce = std::cos(sd.obliq), se = std::sin(sd.obliq);
  const double sl = std::sin(lam);
  sununit = {std::cos(lam), ce * sl, se * sl};

  const double c2 = std::cos(2 * m), c3 = std::cos(3 * m), c4 = std::cos(4 * m), c5 = std::cos(5 * m);
  // r is the Sun's distance in astronomical units from the Keplerian series. With r = 1 and radius
  // 6378.135 km, sundist comes to about 23455 Earth radii for the J2000 unit.
  const double r = 1 - e * c1 - e2 / 2 * (c2 - 1) - 0.375 * e3 * (c3 - c1) - e4 / 3 * (c4 - c2) -
                   5.0 / 384.0 * e5 * (2 * c1 + 25 * c5 - 27 * c3);
  const double au = oldseries(mode) ? kAu1900 : kAuJ2000;
  sundist = r * au / radius;
  truelon = lam;
  audistsq = r * r;
}

// This overload and the one below drop the true longitude and the squared distance.
void solar(int mode, const Sundata& sd, Vec3& sununit, double& sundist, double radius) {
  double lam, rsq;
  solar(mode, sd, sununit, sundist, radius, lam, rsq);
}

void solar(int mode, const Sundata& sd, Vec3& sununit, double& sundist) {
  solar(mode, sd, sununit, sundist, currentradius());
}

// lp is the Sun's mean anomaly taken from sd. dlon corrects the mean longitude and dlat corrects
// the argument of latitude, both in arcsec. The distance is 1 / sin(parallax) in Earth radii.
void lunar(int mode, const Sundata& sd, Vec3& moonvec, Vec3& moonunit, double& moondist) {
  const Lunarargs a = lunarargs(mode, sd.timearg);
  const double l = a.l, lp = sd.sunma, f = a.f, d = a.d;
  using std::sin;
  using std::cos;

  const double dlon = 22639.5 * sin(l) - 4586.465 * sin(l - 2 * d) + 2369.912 * sin(2 * d) +
                      769.016 * sin(2 * l) - 668.146 * sin(lp) - 411.608 * sin(2 * f) -
                      211.656 * sin(2 * l - 2 * d) - 205.962 * sin(l + lp - 2 * d) +
                      191.953 * sin(l + 2 * d) - 165.145 * sin(lp - 2 * d) +
                      147.687 * sin(l - lp) - 125.154 * sin(d) - 109.673 * sin(l + lp);
  const double lam = a.lm + dlon * kArcsecToRad;

  const double dlat = 22609.07 * sin(l) - 4578.13 * sin(l - 2 * d) + 2373.36 * sin(2 * d) +
                      767.96 * sin(2 * l) - 152.53 * sin(2 * l - 2 * d) -
                      182.36 * sin(l + lp - 2 * d) + 192.72 * sin(l + 2 * d) -
                      165.06 * sin(lp - 2 * d) + 138.76 * sin(l - lp) - 126.98 * sin(lp) -
                      115.18 * sin(l + lp) - 112.79 * sin(d);
  const double fc = f + dlat * kArcsecToRad;

  const double t = a.t;
  // k stays within 1.00000271 ± 139.978e-6 × 3.934413, that is 0.99945 to 1.00055, and scales the
  // odd harmonics of the latitude.
  const double k = 1.00000271 - 139.978e-6 * (3.33179 * cos(4.523601504 - 9.242202921 * t) +
                                               0.53858 * cos(3.040944319 - 9.253193406 * t) +
                                               0.064043 * cos(3.295762417 - 9.246503573 * t));
  const double k3 = k * k * k, k5 = k3 * k * k;
  const double beta = 0.089785955 * k * sin(fc) - 3.02572e-5 * k3 * sin(3 * fc) +
                      1.94e-8 * k5 * sin(5 * fc) - 0.00255045 * sin(f - 2 * d);

  const double par =
      3422.7 + 186.5398 * cos(l) + 34.3117 * cos(l - 2 * d) + 28.2333 * cos(2 * d) +
      10.1657 * cos(2 * l) + 0.2607 * cos(4 * d) + 3.0861 * cos(l + 2 * d) +
      0.6008 * cos(l - 4 * d) - 0.3 * cos(2 * d + lp) - 0.3997 * cos(lp) +
      1.9178 * cos(2 * d - lp) - 0.9781 * cos(d) + 0.2833 * cos(2 * l + 2 * d) -
      0.3039 * cos(2 * l - 2 * d) + 0.3722 * cos(2 * l - 4 * d) - 0.949 * cos(l + lp) +
      1.4437 * cos(l + lp - 2 * d) + 0.2302 * cos(l - lp + 2 * d) + 1.1528 * cos(l - lp) -
      0.2257 * cos(l - lp - 2 * d) - 0.1052 * cos(2 * f - 2 * d) - 0.1093 * cos(l + d) +
      0.1494 * cos(d + lp) + 0.6215 * cos(3 * l) - 0.1187 * cos(3 * l - 2 * d) -
      0.1038 * cos(2 * l + lp) + 0.1268 * cos(2 * l - lp) - 0.7136 * cos(l - 2 * f);
  // The constant term dominates: 3422.7 arcsec gives sin(par) of about 0.016594, or about 60.26
  // Earth radii. The periodic coefficients sum to far less than 3422.7, so the divisor never
  // reaches zero.
  const double sinpar = sin(par * kArcsecToRad);

  const double ce = cos(sd.obliq), se = sin(sd.obliq);
  const double cl = cos(lam), sl = sin(lam), cb = cos(beta), sb = sin(beta);
  // These are ecliptic (lam, beta) rotated about x by the obliquity, then divided by sin(parallax)
  // to put them in Earth radii.
  const Vec3 v = {cl * cb / sinpar, (sl * cb * ce - sb * se) / sinpar,
                  (sb * ce + sl * cb * se) / sinpar};
  moonvec = v;
  moondist = norm(v);
  moonunit = {v[0] / moondist, v[1] / moondist, v[2] / moondist};
}

void getsunmoondata(Sunmoondata& out, int mode, double ds50, double moonscale, double radius) {
  Sundata sd;
  getsundata(sd, mode, ds50);
  Sunmoondata r;
  r.ds50 = ds50;
  solar(mode, sd, r.sununit, r.sundist, radius);
  // sundist is in Earth radii, so multiplying by radius turns the sun vector into km. The moon
  // vector takes only moonscale, and both distances stay in Earth radii.
  for (int i = 0; i < 3; ++i) r.sunvec[i] = r.sundist * r.sununit[i] * radius;
  Vec3 moon;
  lunar(mode, sd, moon, r.moonunit, r.moondist);
  for (int i = 0; i < 3; ++i) r.moonvec[i] = moon[i] * moonscale;
  out = r;
}

void getsunmoondata(Sunmoondata& out, int mode, double ds50, double moonscale) {
  getsunmoondata(out, mode, ds50, moonscale, currentradius());
}

void pointmasspert(const Vec3& satpos, const Vec3& bodypos, double mu, int partials, Vec3& accel,
                   Mat3& dadr) {
  accel = {};
  dadr = {};
  // The first term is the direct pull toward the body. Subtracting bodypos / rb^3 removes the
  // body's pull on the Earth, so the acceleration is relative to the Earth's centre.
  const Vec3 d = {bodypos[0] - satpos[0], bodypos[1] - satpos[1], bodypos[2] - satpos[2]};
  const double rb = norm(bodypos), rd = norm(d);
  // When either distance compares equal to zero under eqr, both outputs keep the zeros set above.
  if (eqr(rb, 0.0) || eqr(rd, 0.0)) return;
  const double rd3 = rd * rd * rd, rb3 = rb * rb * rb;
  for (int i = 0; i < 3; ++i) accel[i] = mu * (d[i] / rd3 - bodypos[i] / rb3);
  if (partials == 0) return;
  // d(accel)/d(satpos) = t (3 u u^T - I), u = d / |d|, t = mu / |d|^3.
  const double t = mu / rd3;
  const Vec3 u = {d[0] / rd, d[1] / rd, d[2] / rd};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row)
      dadr[row + 3 * col] = t * (3 * u[row] * u[col] - (row == col ? 1.0 : 0.0));
  dadr[8] = -(dadr[0] + dadr[4]);
}

// rs is the projection on the sun direction, and |pos|^2 - rs^2 is the squared distance from the
// shadow axis. For example, pos (-2, 0.5, 0) with the sun along +x gives rs = -2 and 0.25 < 1, so
// the position is in shadow. The test assumes sununit has unit length.
bool issunlit(const Vec3& sununit, const Vec3& pos) {
  const double rs = dot(pos, sununit);
  if (rs >= 0) return true;
  return dot(pos, pos) - rs * rs >= 1.0;
}

}  // namespace corvane
