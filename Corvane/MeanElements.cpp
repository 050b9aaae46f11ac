// Osculating to mean Keplerian elements: first-order Brouwer theory in
// Lyddane's form, short-period J2 terms and long-period J2..J5 terms, with
// the corrections carried by e sin M, e cos M, sin(i/2) sin node and
// sin(i/2) cos node. Fixed zonal constants; the current model is not used.
#include <algorithm>
#include <cmath>

#include "ElsetConversion.hpp"
#include "anglekit.hpp"
#include "hestal.h"

namespace corvane {

namespace {

using anglekit::kPi;
using anglekit::kTwoPi;

constexpr double kK2 = 5.41308e-4;                 // J2 / 2
constexpr double kK4 = 6.209887499999999e-7;       // -3/8 J4
constexpr double kC3 = 0.004690139440023056;       // -J3 / k2
constexpr double kC5 = 0.0004036199354156968;      // -J5 / k2

// Angle taken into (-pi, pi].
double wrappi(double x) {
  double y = std::fmod(x, kTwoPi);
  if (y > kPi) y -= kTwoPi;
  if (y <= -kPi) y += kTwoPi;
  return y;
}

// Eccentric anomaly by fixed-point passes with Aitken acceleration.
double eccentricanomaly(double m, double e) {
  double e0 = m;
  for (int pass = 0; pass < 20; ++pass) {
    const double e1 = m + e * std::sin(e0);
    if (std::abs(e1 - e0) < 1e-12) return e1;
    const double e2 = m + e * std::sin(e1);
    if (std::abs(e2 - e1) < 1e-12) return e2;
    const double denom = 2.0 * e1 - e2 - e0;
    // A zero denominator means the sequence gives no acceleration: keep the
    // last fixed-point value and go on from there.
    e0 = (denom == 0.0) ? e2 : e2 + (e2 - e1) * (e2 - e1) / denom;
  }
  return e0;
}

}  // namespace

void keposc2mean(Keplerianelts& mean, const Keplerianelts& osc) {
  const double a = osc.a, e = osc.e, incl = osc.incli, m = osc.ma, node = osc.node, omega = osc.omega;

  const double th = std::cos(incl);
  const double th2 = th * th;
  const double x = 1.0 - 5.0 * th2;
  const double s = serexp(x);
  const double e2 = e * e;
  const double b2 = 1.0 - e2;
  const double b = std::sqrt(b2);
  const double b3 = b2 * b;
  const double ci = std::sqrt(0.5 + 0.5 * th);
  const double si = std::sqrt(1.0 - th2);
  const double p2 = 3.0 * th2 - 1.0;
  const double r2 = 1.0 - th2;
  const double h = th2 * th2 * s;
  const double b1 = b + 1.0 / (1.0 + b);

  // 1. Coefficients.
  const double ab2 = a * a * b2 * b2;
  const double g2 = kK2 / ab2;
  const double g4 = (kK4 / (ab2 * ab2)) / g2 * 3.3333333333333335;
  const double w = kC5 / (a * a * a * b2 * b2 * b2);
  const double v = 1.0 + (8.0 * th2 + 20.0 * h) * s;
  const double ca = 0.46875 * (2.0 * v + 1.0) * e * th * si * (4.0 + 3.0 * e2) * w;
  const double cb = ((1.0 - 11.0 * th2 - 40.0 * h) * g2 - (1.0 - 3.0 * th2 - 8.0 * h) * g4) * 0.125;
  const double cc = ((10.0 * v + 1.0) * g2 - (2.0 * v + 1.0) * g4) * 0.125 * e2 * th;
  const double t1 = 25.0 * e2 * h * th2 * s * (g2 - 0.2 * g4) + (b3 - 1.0) * cb - cc -
                    0.0625 * e2 * ((1.0 - 33.0 * th2 - 200.0 * h) * g2 - (1.0 - 9.0 * th2 - 40.0 * h) * g4);
  const double f5 = (1.0 - 9.0 * th2 - 24.0 * h) * w;
  const double cd = ((4.0 + 3.0 * e2) * 0.3125 * f5 + kC3 / (a * b2)) * 0.25;
  const double g5 = 0.15625 * e * si * f5;
  const double t2 = cd * (th / (1.0 + th) + b1) * e * si + (3.0 * e2 + 11.0 - 3.0 * b3) * g5 + ca * (1.0 - th);
  const double h5 = 0.030381944 * e * w * (x - 16.0 * h);
  const double v5 = 0.060763889 * (4.0 * v + 1.0) * w * e * e2 * th * si;
  const double t3 = h5 * si * (3.0 * b3 - 3.0 - 2.0 * e2 - th * e2 / (1.0 + th)) - v5 * (1.0 - th);
  const double ce1 = b2 * e * cb;
  const double ce2 = -3.0 * e * b2 * si * h5;
  const double ce3 = si * b2 * cd;
  const double ce4 = 3.0 * e * b2 * g5 + si * b2 * cd;
  const double i1 = -si * cc;
  const double i2 = e * th * cd + ca * si;
  const double i3 = -th * e2 * h5 - si * v5;

  // 2.-3. Eccentric and true anomaly.
  const double ecc = eccentricanomaly(m, e);
  const double cosE = std::cos(ecc), sinE = std::sin(ecc);
  const double den = 1.0 - e * cosE;
  double nu = std::atan2(b * sinE / den, (cosE - e) / den);
  if (nu < 0.0) nu += kTwoPi;
  const double cnu = std::cos(nu), snu = std::sin(nu);
  const double sw = std::sin(omega), cw = std::cos(omega);
  const double s2w = std::sin(2.0 * omega), c2w = std::cos(2.0 * omega);
  const double s3w = std::sin(3.0 * omega), c3w = std::cos(3.0 * omega);
  const double s2w1 = std::sin(2.0 * omega + nu), c2w1 = std::cos(2.0 * omega + nu);
  const double s2w2 = std::sin(2.0 * omega + 2.0 * nu), c2w2 = std::cos(2.0 * omega + 2.0 * nu);
  const double s2w3 = std::sin(2.0 * omega + 3.0 * nu), c2w3 = std::cos(2.0 * omega + 3.0 * nu);
  const double q = 1.0 + e * cnu;
  const double qp = q * (1.0 + q) / b2;
  const double q3 = q * q * q;

  // 4. Short-period quantities.
  const double da = a * (g2 / b2) * (3.0 * r2 * q3 * c2w2 + (q3 - b3) * p2);
  const double q2 =
      (3.0 * r2 * (s2w1 * (1.0 - qp) + (1.0 / 3.0 + qp) * s2w3) + 2.0 * p2 * (qp + 1.0) * snu) * 0.25 * b3 * g2;
  // The equation of the centre nu - M is taken into (-pi, pi] so that it
  // cannot jump by a whole turn when nu and M straddle perigee.
  const double phi = 6.0 * (wrappi(nu - m) + e * snu);
  const double sig = 3.0 * s2w2 + 3.0 * e * s2w1 + e * s2w3;
  const double dl = q2 * e * (b1 - 1.0) / b3 - 0.25 * g2 * (phi * (x + 2.0 * th) - sig * (2.0 * th + x + 2.0)) +
                    t1 * s2w + t2 * cw + t3 * c3w;
  const double xx = ce3 * sw + ce1 * c2w + ce2 * s3w;
  const double lq = ((3.0 + e * cnu) * e * cnu + 3.0) * cnu;
  const double de = xx + 0.5 * g2 * ((b1 * e + lq) * p2 + (lq + e) * 3.0 * r2 * c2w2 - (c2w3 + 3.0 * c2w1) * r2 * b2);
  const double edm = (ce1 * s2w - ce4 * cw - ce2 * c3w) * b - q2;
  const double oth = 0.5 * g2 * th * si;
  const double dv = ((3.0 * e * c2w1 + 3.0 * c2w2 + e * c2w3) * oth - e * xx * th / si / b2) * 0.5 * ci;
  const double dom = (i1 * s2w - oth * (phi - sig) + i2 * cw + i3 * c3w) * 0.5 / ci;

  // 5. Mean elements.
  const double lmean = mod2pi(node + m + omega) - dl;
  const double sm = std::sin(m), cm = std::cos(m);
  const double es = e * sm - (de * sm + edm * cm);
  const double ec = e * cm - (de * cm - edm * sm);
  double mm = std::atan2(es, ec);
  if (mm < 0.0) mm += kTwoPi;
  const double sh = std::sin(incl / 2.0);
  const double sn = std::sin(node), cn = std::cos(node);
  const double pp = sh * sn - (sn * dv + cn * dom);
  const double qq = sh * cn - (cn * dv - sn * dom);
  double nm = std::atan2(pp, qq);
  if (nm < 0.0) nm += kTwoPi;
  const double sinhalf = std::clamp(std::sqrt(pp * pp + qq * qq), -1.0, 1.0);

  mean.a = a - da;
  mean.e = std::sqrt(es * es + ec * ec);
  mean.incli = 2.0 * std::asin(sinhalf);
  mean.ma = mm;
  mean.node = nm;
  mean.omega = mod2pi(lmean - mm - nm);
}

}  // namespace corvane
