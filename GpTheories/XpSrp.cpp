// Orbit-averaged radiation-pressure rates over the sunlit arc, their periodic
// counterparts, and the cylindrical shadow geometry they rest on.
#include "XpSrp.hpp"

#include <algorithm>
#include <cmath>

#include "ElsetConversion.hpp"
#include "anglekit.hpp"
#include "hestal.h"
#include "ulmeth.h"

namespace pelorin {

namespace {

using anglekit::kPi;
using anglekit::kTwoPi;

// Unit vectors of the orbit plane: p points toward perigee and q 90 degrees ahead of it in the
// direction of motion.
struct Axes {
  Vec3 p, q;
};

Axes perifocalpq(const Keplerianelts& k) {
  const double cw = std::cos(k.omega), sw = std::sin(k.omega);
  const double ci = std::cos(k.incli), si = std::sin(k.incli);
  const double cn = std::cos(k.node), sn = std::sin(k.node);
  return {{cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si},
          {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si}};
}

double dot(const Vec3& x, const Vec3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }

// Shadow function S(v) = c^2 p^2 + (1 + e cos v)^2 - p^2 and its derivative.
struct Shadowfn {
  // alpha and beta are the sun direction's components along p and q, and p is the semi-latus
  // rectum. S(v) = 0 where r^2 - (r . sun)^2 = 1 with r = p / (1 + e cos v), which is a cylinder
  // of radius 1 about the sun line. S > 0 inside it.
  double alpha, beta, p, e;
  double s(double v) const {
    const double c = alpha * std::cos(v) + beta * std::sin(v);
    const double r = 1.0 + e * std::cos(v);
    return c * c * p * p + r * r - p * p;
  }
  double ds(double v) const {
    const double c = alpha * std::cos(v) + beta * std::sin(v);
    return 2.0 * c * p * p * (beta * std::cos(v) - alpha * std::sin(v)) -
           2.0 * (1.0 + e * std::cos(v)) * e * std::sin(v);
  }
};

}  // namespace

// The acceleration is linear in k and in 1 / au2; the other factors are fixed constants and
// egm96.radius in metres.
double rpaccel(double k, double au2) { return k * 4.5e-6 * 3600.0 / (egm96.radius * 1000.0 * au2); }

// Sun-direction coefficients of the radiation terms come from the sun's longitude, the obliquity,
// omega and node, weighted by squared half-angle sines and cosines of inclination and obliquity.
// Callers pass x = cos i and y = sin i.
void getrpterms(const Keplerianelts& kep, double x, double y, const Lsdata& ls, double& a, double& b, double& ci,
                double& di) {
  const double lam = mod2pi(ls.sunlon);
  const double eps = ls.obliq;
  const double w = kep.omega, nd = kep.node;
  const double chi = std::cos(0.5 * kep.incli), shi = std::sin(0.5 * kep.incli);
  const double ci2 = chi * chi, si2 = shi * shi;
  const double che = std::cos(0.5 * eps), she = std::sin(0.5 * eps);
  const double ce2 = che * che, se2 = she * she;
  const double se = std::sin(eps);
  const double lmw = lam - w, lpw = lam + w;
  a = (y * se / 2.0) * (std::cos(lmw) - std::cos(lpw)) + ci2 * ce2 * std::cos(lmw - nd) +
      si2 * se2 * std::cos(lmw + nd) + si2 * ce2 * std::cos(lpw - nd) + ci2 * se2 * std::cos(lpw + nd);
  b = (y * se / 2.0) * (std::sin(lmw) + std::sin(lpw)) + ci2 * ce2 * std::sin(lmw - nd) +
      si2 * se2 * std::sin(lmw + nd) - si2 * ce2 * std::sin(lpw - nd) - ci2 * se2 * std::sin(lpw + nd);
  ci = 0.5 * (x * se * (std::cos(lpw) - std::cos(lmw)) + y * ce2 * (std::cos(lmw - nd) - std::cos(lpw - nd)) +
              y * se2 * (std::cos(lpw + nd) - std::cos(lmw + nd)));
  di = 0.5 * (y * ce2 * (std::sin(lpw - nd) + std::sin(lmw - nd)) - y * se2 * (std::sin(lpw + nd) + std::sin(lmw + nd)) -
              x * se * (std::sin(lpw) + std::sin(lmw)));
}

// Real roots x of c4 x^4 + c3 x^3 + c2 x^2 + c1 x + c0 by Ferrari's method, returned as arccos x.
// Outputs without a root stay kNoRoot, and a zero c4 gives none.
void quartic(double c4, double c3, double c2, double c1, double c0, double& ang1, double& ang2, double& ang3,
             double& ang4) {
  ang1 = ang2 = ang3 = ang4 = kNoRoot;
  if (eqr(c4, 0.0)) return;
  const double b = c3 / c4, c = c2 / c4, d = c1 / c4, f = c0 / c4;
  // This is the depressed quartic y^4 + P y^2 + Q y + R, with x = y - b/4.
  const double P = c - 3.0 * b * b / 8.0;
  const double Q = b * b * b / 8.0 - b * c / 2.0 + d;
  const double R = -3.0 * b * b * b * b / 256.0 + b * b * c / 16.0 - b * d / 4.0 + f;

  // Resolvent cubic z^3 + 2P z^2 + (P^2 - 4R) z - Q^2 = 0 with z = t - 2P/3.
  const double pp = (3.0 * (P * P - 4.0 * R) - 4.0 * P * P) / 3.0;
  const double qq = (16.0 * P * P * P - 18.0 * P * (P * P - 4.0 * R) - 27.0 * Q * Q) / 27.0;
  const double D = qq * qq / 4.0 + pp * pp * pp / 27.0;
  double t;
  // D counts as zero relative to the size of its two terms: an absolute
  // tolerance takes the double-root branch for genuinely distinct roots.
  if (std::fabs(D) <= 1e-12 * (qq * qq / 4.0 + std::fabs(pp * pp * pp) / 27.0)) {
    const double t1 = 2.0 * cubert(-qq / 2.0);
    const double t2 = cubert(qq / 2.0);
    // With repeated cubic roots the larger candidate is kept, since the largest root gives the
    // largest z.
    t = std::max(t1, t2);
  } else if (D > 0.0) {
    // One real root: it is the one to use (the resolvent is -Q^2 <= 0 at
    // z = 0, so this root gives z >= 0).
    const double sd = std::sqrt(D);
    t = cubert(-qq / 2.0 + sd) + cubert(-qq / 2.0 - sd);
  } else {
    const double m = std::sqrt(-pp * pp * pp / 27.0);
    const double r = 2.0 * std::sqrt(-pp / 3.0);
    const double cphi = std::clamp(-qq / (2.0 * m), -1.0, 1.0);
    const double phi = actan(std::sqrt(1.0 - cphi * cphi), cphi);
    const double t1 = r * std::cos(phi / 3.0);
    // The three real roots are 2 pi/3 apart in phase; the largest is kept.
    const double t2 = r * std::cos(phi / 3.0 + 2.0943951023931953);
    const double t3 = r * std::cos(phi / 3.0 + 4.1887902047863905);
    t = std::max({t1, t2, t3});
  }
  const double z = t - 2.0 * P / 3.0;
  // A negative or NaN z leaves all four outputs at kNoRoot.
  if (!(z >= 0.0)) return;

  double y[4] = {kNoRoot, kNoRoot, kNoRoot, kNoRoot};
  bool have[4] = {false, false, false, false};
  // With u = sqrt(z) the quartic splits into two quadratics in y; each gives its pair only when
  // its discriminant w is not negative.
  const double u = std::sqrt(z);
  if (u > 0.0) {
    const double w1 = z - 2.0 * (P + z - Q / u);
    if (w1 >= 0.0) {
      y[0] = (std::sqrt(w1) - u) / 2.0;
      y[1] = (-u - std::sqrt(w1)) / 2.0;
      have[0] = have[1] = true;
    }
    const double w2 = z - 2.0 * (P + z + Q / u);
    if (w2 >= 0.0) {
      y[2] = (u + std::sqrt(w2)) / 2.0;
      y[3] = (u - std::sqrt(w2)) / 2.0;
      have[2] = have[3] = true;
    }
  } else {
    // z = 0 forces Q = 0: the quartic in y is biquadratic, y^4 + P y^2 + R.
    const double disc = P * P - 4.0 * R;
    if (disc >= 0.0) {
      const double sq = std::sqrt(disc);
      const double ylo = (-P - sq) / 2.0, yhi = (-P + sq) / 2.0;
      if (ylo >= 0.0) {
        y[0] = std::sqrt(ylo);
        y[1] = -y[0];
        have[0] = have[1] = true;
      }
      if (yhi >= 0.0) {
        y[2] = std::sqrt(yhi);
        y[3] = -y[2];
        have[2] = have[3] = true;
      }
    }
  }
  // A root x outside [-1, 1] has no real arccos; shadow's < 900 test rejects a NaN result.
  double* out[4] = {&ang1, &ang2, &ang3, &ang4};
  for (int k = 0; k < 4; ++k)
    if (have[k]) *out[k] = std::acos(y[k] - b / 4.0);
}

// Gives the eccentric anomalies where the orbit enters and leaves the cylindrical shadow. Both
// stay 0 unless an entry and an exit are both found, and rpdotz then treats the orbit as sunlit
// throughout.
void shadow(const Keplerianelts& kep, const Vec3& sununit, double& entry, double& exit) {
  entry = 0.0;
  exit = 0.0;
  const Axes ax = perifocalpq(kep);
  const double alpha = dot(sununit, ax.p), beta = dot(sununit, ax.q);
  const double e = kep.e;
  const double p = kep.a * (1.0 - e * e);
  const double g = 1.0 / (p * p), h = g * g;
  const double al2 = alpha * alpha, be2 = beta * beta;
  const double d1 = be2 - al2, d2 = 1.0 - be2;
  const double e2 = e * e;
  // These are the coefficients, scaled by g = 1/p^2, of the quartic in cos v tied to S(v) = 0; its
  // roots are only candidates, tested below.
  const double c4 = e2 * e2 * h - 2.0 * g * d1 * e2 + (be2 + al2) * (be2 + al2);
  const double c3 = 4.0 * h * e2 * e - 4.0 * g * d1 * e;
  const double c2 = 6.0 * h * e2 - 2.0 * g * d1 - 2.0 * g * d2 * e2 + 2.0 * d1 * d2 - 4.0 * be2 * al2;
  const double c1 = 4.0 * h * e - 4.0 * g * d2 * e;
  const double c0 = h - 2.0 * g * d2 + d2 * d2;
  double ang[4];
  quartic(c4, c3, c2, c1, c0, ang[0], ang[1], ang[2], ang[3]);

  double cand[8];
  for (int k = 0; k < 4; ++k) {
    if (ang[k] < 900.0) {
      cand[k] = ang[k];
      // acos gives v in [0, pi]; 2 pi - v is the other angle with the same cosine.
      cand[k + 4] = mod2pi(kTwoPi - ang[k]);
    } else {
      cand[k] = cand[k + 4] = kNoRoot;  // also for a root that is not a number
    }
  }

  const Shadowfn sf{alpha, beta, p, e};
  bool gotin = false, gotout = false;
  double vin = 0.0, vout = 0.0;
  for (double v : cand) {
    if (eqr(v, kNoRoot)) continue;
    // The roots come from arccos of a quartic root, which loses precision
    // near cos v = +-1 and scales with p^2: polish them on S itself before
    // the acceptance test.
    for (int it = 0; it < 2; ++it) {
      const double dsv = sf.ds(v);
      if (dsv == 0.0 || !std::isfinite(dsv)) break;
      v -= sf.s(v) / dsv;
    }
    const double c = alpha * std::cos(v) + beta * std::sin(v);
    // c < 0 keeps only points on the side away from the sun, since r . sun = r c; S must also be
    // below 1e-12 after polishing.
    if (!(c < 0.0)) continue;
    if (!(std::fabs(sf.s(v)) < 1e-12)) continue;
    // S rising through zero enters the cylinder, since S > 0 inside, so that root is the entry and
    // a falling one is the exit. The search stops once it has one of each.
    if (sf.ds(v) > 0.0) {
      vin = v;
      gotin = true;
    } else {
      vout = v;
      gotout = true;
    }
    if (gotin && gotout) break;
  }
  if (!gotin || !gotout) return;
  // Converts true to eccentric anomaly by tan(E/2) = sqrt((1 - e)/(1 + e)) tan(v/2), reduced mod 2
  // pi.
  const double fac = std::sqrt((1.0 - e) / (1.0 + e));
  entry = mod2pi(2.0 * std::atan(fac * std::tan(vin / 2.0)));
  exit = mod2pi(2.0 * std::atan(fac * std::tan(vout / 2.0)));
}

// Returns 1 when sunlit and 0 in shadow, by the same cylinder of radius 1; points on the sunward
// side (d >= 0) are always lit.
double shadtest(const Keplerianelts& kep, const Vec3& sununit, double v) {
  const double r = kep.a * (1.0 - kep.e * kep.e) / (1.0 + kep.e * std::cos(v));
  const double u = v + kep.omega;
  const double cu = std::cos(u), su = std::sin(u);
  const double cn = std::cos(kep.node), sn = std::sin(kep.node);
  const double ci = std::cos(kep.incli), si = std::sin(kep.incli);
  const Vec3 pos = {r * (cu * cn - sn * ci * su), r * (cn * ci * su + cu * sn), r * su * si};
  const double d = dot(pos, sununit);
  if (d >= 0.0) return 1.0;
  return (r * r - d * d < 1.0) ? 0.0 : 1.0;
}

// Radiation-pressure rates averaged over one orbit, integrated in eccentric anomaly over the
// sunlit arc only, from shadow exit E1 to entry E2.
void rpdotz(Forceblock& rates, double k, const Keplerianelts& kep, const Lsdata& ls) {
  const double e = kep.e, b = std::sqrt(1.0 - e * e), a = kep.a;
  const double n = corvane::a2n(a, egm96.ke);
  const double P = rpaccel(k, ls.sundistau2);
  const double X = std::cos(kep.incli), Y = std::sin(kep.incli);
  double A, B, Ci, Di;
  getrpterms(kep, X, Y, ls, A, B, Ci, Di);
  double ein, eout;
  shadow(kep, ls.sununit, ein, eout);

  // E2 follows E1 around the orbit. For entry 1 and exit 2 rad, E2 = 1 + 2 pi ≈ 7.283 and E1 = 2,
  // so the sunlit arc dE ≈ 5.283 rad.
  const double E2 = ein < eout ? ein + kTwoPi : ein;
  const double E1 = eout;
  const double dE = E2 - E1;
  double ndot, edot, eW, idot, hdot, Lx;
  // dE is 0 when shadow found no crossing (entry = exit = 0); the full-orbit averages are used
  // then, with ndot set to 0.
  if (mod2pi(std::fabs(dE)) < 1e-12) {
    // Sunlit along the whole orbit.
    ndot = 0.0;
    edot = -1.5 * b * P * B / (n * a);
    eW = 1.5 * b * P * A / (n * a);
    idot = -1.5 * e * P * Di / (b * n * a);
    hdot = -1.5 * e * P * Ci / (b * n * a);
    Lx = -4.5 * e * P * A / (n * a);
  } else {
    const double dc = std::cos(E2) - std::cos(E1), ds = std::sin(E2) - std::sin(E1);
    const double ds2 = std::sin(2.0 * E2) - std::sin(2.0 * E1), dc2 = std::cos(2.0 * E2) - std::cos(2.0 * E1);
    const double w = kTwoPi * n * a;
    const double q1 = P / w, q2 = P / (b * w);
    const double m = e * dc2 / 4.0 - dc;
    const double M2 = (1.0 + e * e) * ds - 1.5 * e * dE - e * ds2 / 4.0;
    // The mean motion changes only here, over a partial sunlit arc.
    ndot = (1.5 * P / (kPi * a)) * (b * B * ds + A * dc);
    // The second term carries b^2: b from the eccentricity equation and b
    // from r sin(v) = a b sin(E).
    edot = -(ds2 / 4.0 + 1.5 * dE - 2.0 * e * ds) * B * b * P / w - b * b * P * A * dc2 / (8.0 * kPi * n * a);
    idot = q2 * Di * M2 - Ci * q1 * m;
    hdot = m * Di * q1 + M2 * q2 * Ci;
    eW = (b * P / w) * A * (1.5 * dE - e * ds - ds2 / 4.0) + (dc2 / 4.0 - e * dc) * B * q1;
    Lx = ((2.0 * e * e + 5.0) * ds - 4.5 * e * dE - 1.25 * e * ds2) * q1 * A - (5.0 * b * P / w) * B * (dc - e * dc2 / 4.0);
  }
  // t = sin i / (1 + cos i) = tan(i/2) carries the node rate into the longitude rate and into eO.
  const double t = Y / (1.0 + X);
  const double eO = e * t * hdot + eW;
  const double sn = std::sin(kep.node), cn = std::cos(kep.node);
  const double vp = kep.omega + kep.node;
  // The rates go to equinoctial form with the same node and varpi rotations predict uses for the
  // periodic terms; FB_E keeps the plain eccentricity rate.
  rates[FB_L] = t * hdot + e * eW / (1.0 + b) + Lx;
  rates[FB_N] = ndot;
  rates[FB_CHI] = (sn * idot + cn * hdot) / (1.0 + X);
  rates[FB_PSI] = (cn * idot - sn * hdot) / (1.0 + X);
  rates[FB_AF] = std::cos(vp) * edot - std::sin(vp) * eO;
  rates[FB_AG] = eO * std::cos(vp) + edot * std::sin(vp);
  rates[FB_E] = edot;
}

// Periodic radiation-pressure displacements at eccentric anomaly E, in the order dL, dn, dchi,
// dpsi, daf, dag that predict reads from P.
void radper(std::array<double, 6>& disp, const Keplerianelts& kep, const Lsdata& ls, double n, double k, double E) {
  const double e = kep.e, b = std::sqrt(1.0 - e * e), a = kep.a;
  const double P = rpaccel(k, ls.sundistau2);
  const double X = std::cos(kep.incli), Y = std::sin(kep.incli);
  double A, B, Ci, Di;
  getrpterms(kep, X, Y, ls, A, B, Ci, Di);
  const double sE = std::sin(E), cE = std::cos(E), s2E = std::sin(2.0 * E), c2E = std::cos(2.0 * E);
  // z1 = b P / (n^2 a) and z2 = P / (n^2 a b) differ only by a factor b^2.
  const double z1 = (b / (n * n * a)) * P;
  const double z2 = P / (n * n * a * b);
  const double f1 = (e / 4.0) * c2E - cE;
  const double f2 = (1.0 - e * e / 2.0) * sE - (e / 4.0) * s2E;
  // The A term carries b, as the matching term of the averaged eccentricity
  // rate carries b^2.
  const double de = -(((s2E / 4.0 - (e / 2.0) * sE) * B + b * c2E * A / 4.0) * z1);
  const double di = (f2 * Di - Ci * b * f1) * z2;
  const double dh = z2 * (Ci * f2 + Di * b * f1);
  const double eW = z1 * ((c2E / 4.0 - e * cE) * B / b + ((e / 2.0) * sE - s2E / 4.0) * A);
  const double t = Y / (1.0 + X);
  const double eO = e * t * dh + eW;
  const double sn = std::sin(kep.node), cn = std::cos(kep.node);
  const double vp = kep.omega + kep.node;
  disp[0] = (5.0 / (n * n * a)) * P * (f2 * A + f1 * B * b) + e * eW / (1.0 + b) + t * dh;
  disp[1] = (B * b * sE + cE * A) * (3.0 / (n * a)) * P;
  disp[2] = (sn * di + cn * dh) / (1.0 + X);
  disp[3] = (cn * di - sn * dh) / (1.0 + X);
  disp[4] = std::cos(vp) * de - std::sin(vp) * eO;
  disp[5] = eO * std::cos(vp) + de * std::sin(vp);
}

}  // namespace pelorin
