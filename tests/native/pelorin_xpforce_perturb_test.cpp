// Lunar-solar, radiation-pressure and drag rates of the SGP4-XP theory,
// against Gauss's equations evaluated numerically: the instantaneous rate of
// an element is the finite difference of the osculating element when the
// velocity takes a small impulse along the perturbing acceleration, and the
// averaged rates are means of these over the mean anomaly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "ElsetConversion.hpp"
#include "XpDrag.hpp"
#include "XpLunarSolar.hpp"
#include "XpSrp.hpp"
#include "XpTypes.hpp"
#include "pelorin.h"
#include "ulmeth.h"

using namespace pelorin;
using corvane::Posvelelts;

namespace {

constexpr double kPi = std::numbers::pi;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Osculating elements of a canonical state (gravitational parameter 1).
struct Osc {
  double n, e, i, node, w, M, L, chi, psi, af, ag;
};

double wrap(double x) { return std::remainder(x, 2 * kPi); }

Osc elements(const Vec3& r, const Vec3& v) {
  Osc o{};
  const double rm = std::sqrt(dot(r, r));
  const double a = 1.0 / (2.0 / rm - dot(v, v));
  o.n = std::pow(a, -1.5) * egm96.ke;  // rad/min
  const Vec3 h = cross(r, v);
  const double hm = std::sqrt(dot(h, h));
  const Vec3 vh = cross(v, h);
  const Vec3 ev = {vh[0] - r[0] / rm, vh[1] - r[1] / rm, vh[2] - r[2] / rm};
  o.e = std::sqrt(dot(ev, ev));
  o.i = std::acos(h[2] / hm);
  o.node = std::atan2(h[0], -h[1]);
  const Vec3 nv = {std::cos(o.node), std::sin(o.node), 0.0};
  const Vec3 wv = {h[0] / hm, h[1] / hm, h[2] / hm};
  const Vec3 mv = cross(wv, nv);
  o.w = std::atan2(dot(ev, mv), dot(ev, nv));
  const double u = std::atan2(dot(r, mv), dot(r, nv));
  const double nu = u - o.w;
  const double E = 2.0 * std::atan2(std::sqrt(1 - o.e) * std::sin(nu / 2), std::sqrt(1 + o.e) * std::cos(nu / 2));
  o.M = E - o.e * std::sin(E);
  o.L = o.M + o.w + o.node;
  const double t = std::tan(o.i / 2);
  o.chi = t * std::sin(o.node);
  o.psi = t * std::cos(o.node);
  o.af = o.e * std::cos(o.w + o.node);
  o.ag = o.e * std::sin(o.w + o.node);
  return o;
}

// Instantaneous perturbation rates (per minute) of the osculating elements
// at a canonical state for an acceleration acc in ER/min^2.
struct Rates {
  Osc d;
};
Osc gaussrates(const Vec3& r, const Vec3& v, const Vec3& accmin) {
  const double ke2 = egm96.ke * egm96.ke;
  // A velocity impulse of 1e-7 (canonical): large enough to keep rounding
  // out of the difference, small enough for its truncation error.
  const double tau = 1e-7 / (std::sqrt(dot(accmin, accmin)) / ke2 + 1e-300);
  Vec3 vp, vm;
  for (int k = 0; k < 3; ++k) {
    vp[k] = v[k] + accmin[k] / ke2 * tau;
    vm[k] = v[k] - accmin[k] / ke2 * tau;
  }
  const Osc p = elements(r, vp), m = elements(r, vm);
  const double f = egm96.ke / (2 * tau);  // per 1/ke minute to per minute
  Osc d{};
  d.n = (p.n - m.n) * f;
  d.e = (p.e - m.e) * f;
  d.i = (p.i - m.i) * f;
  d.node = wrap(p.node - m.node) * f;
  d.w = wrap(p.w - m.w) * f;
  d.M = wrap(p.M - m.M) * f;
  d.L = wrap(p.L - m.L) * f;
  d.chi = (p.chi - m.chi) * f;
  d.psi = (p.psi - m.psi) * f;
  d.af = (p.af - m.af) * f;
  d.ag = (p.ag - m.ag) * f;
  return d;
}

Xprates xpvector(const Osc& d, const Keplerianelts& k) {
  return {d.n, d.e, d.i, k.e * (d.w + d.node), std::sin(k.incli) * d.node, d.L};
}

double maxabs(const Xprates& x) {
  double m = 0;
  for (double v : x) m = std::max(m, std::fabs(v));
  return m;
}

Keplerianelts kepat(double a, double e, double i, double node, double w, double M) {
  Keplerianelts k;
  k.a = a;
  k.e = e;
  k.incli = i;
  k.node = node;
  k.omega = w;
  k.ma = M;
  return k;
}

double meananomalyfromE(double E, double e) { return E - e * std::sin(E); }

// Third-body acceleration (ER/min^2) of the record's bodies at r.
Vec3 thirdbody(const Vec3& r, const Lsdata& ls) {
  Vec3 acc{};
  const auto add = [&](const Vec3& u, double d, double mu) {
    const Vec3 rb = {u[0] * d, u[1] * d, u[2] * d};
    const Vec3 q = {rb[0] - r[0], rb[1] - r[1], rb[2] - r[2]};
    const double qm = std::sqrt(dot(q, q)), bm = std::sqrt(dot(rb, rb));
    for (int k = 0; k < 3; ++k) acc[k] += mu * (q[k] / (qm * qm * qm) - rb[k] / (bm * bm * bm));
  };
  add(ls.moonunit, ls.moondist, 0.012300034);
  add(ls.sununit, ls.sundist, 332946.038);
  const double ke2 = egm96.ke * egm96.ke;
  return {acc[0] * ke2, acc[1] * ke2, acc[2] * ke2};
}

Lsdata moononly(const Vec3& dir, double dist) {
  Lsdata ls;
  const double m = std::sqrt(dot(dir, dir));
  ls.moonunit = {dir[0] / m, dir[1] / m, dir[2] / m};
  ls.moondist = dist;
  ls.sununit = {1, 0, 0};
  ls.sundist = 1e12;  // the sun out of reach
  ls.sundistau2 = 1.0;
  return ls;
}

// Mean over the mean anomaly of the periodic mean motion (word 0 of lsper).
double meanperiodicn(const Keplerianelts& k0, double n, const Lsdata& ls) {
  const int N = 720;
  double mean = 0;
  for (int j = 0; j < N; ++j) {
    Keplerianelts k = k0;
    k.ma = 2 * kPi * j / N;
    Xprates d{};
    lsper(d, k0, n, ls, corvane::finde(k));
    mean += d[0] / N;
  }
  return mean;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lunar-solar

TEST(XpLunarSolar, InstantaneousRatesAreGaussEquations) {
  Lsdata ls;
  ls.moonunit = {0.3, 0.8, std::sqrt(1 - 0.73)};
  ls.moondist = 60.3;
  ls.sununit = {-0.6, 0.7, std::sqrt(1 - 0.85)};
  ls.sundist = 23455.0;
  for (const Keplerianelts& k : {kepat(6.6, 0.001, 0.05, 1.0, 2.0, 0.5), kepat(4.2, 0.7, 1.1, 4.0, 4.7, 2.9),
                                 kepat(1.2, 0.02, 1.7, 0.3, 0.1, 5.5)}) {
    const double n = egm96.ke / std::pow(k.a, 1.5);
    Xprates r{};
    lsrate(r, k, n, ls);
    Posvelelts pv;
    corvane::kep2pv(pv, k, egm96.ke);
    const Xprates ref = xpvector(gaussrates(pv.pos, pv.vel, thirdbody(pv.pos, ls)), k);
    for (int w = 0; w < 6; ++w) EXPECT_NEAR(r[w], ref[w], 1e-6 * maxabs(ref)) << "a " << k.a << " word " << w;
    EXPECT_NE(r[XPR_NDOT], 0.0);
  }
}

TEST(XpLunarSolar, AveragedRatesMatchMeanOfInstantaneous) {
  // A body far enough away that the terms past the octupole are below the
  // tolerance, near enough that the octupole is well above it.
  for (const Keplerianelts& k0 : {kepat(4.0, 0.3, 0.7, 1.2, 0.4, 0.0), kepat(6.6, 0.02, 0.2, 3.0, 5.0, 0.0),
                                  kepat(3.0, 0.65, 2.2, 5.0, 2.5, 0.0), kepat(6.6, 0.0, 0.7, 1.2, 0.4, 0.0)}) {
    const Lsdata ls = moononly({0.4, -0.5, 0.7}, 300.0 * k0.a);
    const double n = egm96.ke / std::pow(k0.a, 1.5);
    Xprates avg{};
    const int N = 720;
    for (int j = 0; j < N; ++j) {
      Keplerianelts k = k0;
      k.ma = 2 * kPi * j / N;
      Xprates r{};
      lsrate(r, k, n, ls);
      for (int w = 0; w < 6; ++w) avg[w] += r[w] / N;
    }
    Xprates got{};
    lsdotz(got, k0, n, ls);
    EXPECT_EQ(got[XPR_NDOT], 0.0);
    for (int w = 1; w < 6; ++w) EXPECT_NEAR(got[w], avg[w], 1e-4 * maxabs(avg)) << "a " << k0.a << " e " << k0.e << " word " << w;
  }
}

TEST(XpLunarSolar, PeriodicTermsIntegrateTheOscillation) {
  // n d(delta x)/dM = x_dot(M) - <x_dot>, and for the mean longitude the
  // periodic mean motion adds to it, whole: it has zero orbit mean.
  for (const auto& [k0, dir] : {std::pair{kepat(4.0, 0.3, 0.7, 1.2, 0.4, 0.0), Vec3{0.4, -0.5, 0.7}},
                               std::pair{kepat(4.0, 0.6, 0.7, 1.2, 0.4, 0.0), Vec3{-0.2, -0.5, 0.7}},
                               std::pair{kepat(2.0, 0.1, 1.3, 0.5, 3.3, 0.0), Vec3{0.9, 0.3, -0.2}}}) {
    const Lsdata ls = moononly(dir, 3000.0 * k0.a);
    const double n = egm96.ke / std::pow(k0.a, 1.5);
    Xprates avg{};
    lsdotz(avg, k0, n, ls);
    double scale = 0;
    for (double E = 0.1; E < 6.2; E += 0.5) {
      Keplerianelts k = k0;
      k.ma = meananomalyfromE(E, k.e);
      Xprates inst{};
      lsrate(inst, k, n, ls);
      scale = std::max(scale, maxabs(inst));
    }
    EXPECT_NEAR(meanperiodicn(k0, n, ls), 0.0, 1e-12 * scale) << "a " << k0.a << " e " << k0.e;
    for (double E = 0.1; E < 6.2; E += 0.37) {
      const double h = 1e-5;
      Xprates dp{}, dm{}, d0{};
      lsper(dp, k0, n, ls, E + h);
      lsper(dm, k0, n, ls, E - h);
      lsper(d0, k0, n, ls, E);
      Keplerianelts k = k0;
      k.ma = meananomalyfromE(E, k.e);
      Xprates inst{};
      lsrate(inst, k, n, ls);
      const double dMdE = 1 - k.e * std::cos(E);
      for (int w = 0; w < 6; ++w) {
        const double lhs = n * (dp[w] - dm[w]) / (2 * h) / dMdE;
        double rhs = inst[w] - avg[w];
        if (w == 5) rhs += d0[0];
        // With the body at 3000 a the octupole terms are about 3e-4 of the
        // scale and the omitted ones about 1e-7.
        EXPECT_NEAR(lhs, rhs, 2e-6 * scale) << "a " << k0.a << " E " << E << " word " << w;
      }
    }
  }
}

namespace {

// Elements n, e, i, node, omega, M and their rates from an XP rate vector.
using Elts = std::array<double, 6>;
Keplerianelts kepof(const Elts& x) {
  return kepat(std::pow(egm96.ke / x[0], 2.0 / 3.0), x[1], x[2], x[3], x[4], x[5]);
}
Elts eltrates(const Xprates& r, const Elts& x) {
  const double dnode = r[XPR_SINODE] / std::sin(x[2]), dvarpi = r[XPR_EVARPI] / x[1];
  return {r[XPR_NDOT], r[XPR_EDOT], r[XPR_IDOT], dnode, dvarpi - dnode, x[0] + r[XPR_LDOT] - dvarpi};
}
Elts periodic(const Elts& m, const Lsdata& ls) {
  const Keplerianelts k = kepof(m);
  Xprates d{};
  lsper(d, k, m[0], ls, corvane::finde(k));
  const double dnode = d[4] / std::sin(m[2]), dvarpi = d[3] / m[1];
  return {d[0], d[1], d[2], dnode, dvarpi - dnode, d[5] - dvarpi};
}
Elts rk4(const Elts& x, double h, const std::function<Elts(const Elts&)>& f) {
  Elts k1 = f(x), y, k2, k3, k4, out;
  for (int j = 0; j < 6; ++j) y[j] = x[j] + h / 2 * k1[j];
  k2 = f(y);
  for (int j = 0; j < 6; ++j) y[j] = x[j] + h / 2 * k2[j];
  k3 = f(y);
  for (int j = 0; j < 6; ++j) y[j] = x[j] + h * k3[j];
  k4 = f(y);
  for (int j = 0; j < 6; ++j) out[j] = x[j] + h / 6 * (k1[j] + 2 * k2[j] + 2 * k3[j] + k4[j]);
  return out;
}

}  // namespace

TEST(XpLunarSolar, MeanLongitudeFollowsTheOsculatingMotion) {
  // A Molniya orbit under the moving sun and moon alone: the osculating
  // elements integrated with Gauss's equations against the mean elements
  // integrated with the averaged rates plus the periodic terms, over three
  // days. The mean longitude keeps to the osculating one within 0.35 km: a
  // periodic mean motion with a mean of its own would drift 2.3 km (left out
  // of the rate) or 0.8 km (added to it, a mean that follows the bodies).
  const double n = 2.006 * 2 * kPi / 1440.0;
  const Elts osc0 = {n, 0.7, 63.4 * kPi / 180, 300 * kPi / 180, 270 * kPi / 180, 0.0};
  const double epoch = 26000.25;
  const auto lsat = [&](double t) {
    Lsdata ls;
    getlsdata(ls, epoch + t / 1440.0, egm96.radius);
    return ls;
  };
  Lsdata ls = lsat(0.0);
  Elts mean = osc0;
  for (int it = 0; it < 50; ++it) {
    const Elts d = periodic(mean, ls);
    for (int j = 0; j < 6; ++j) mean[j] = osc0[j] - d[j];
  }
  const int perorbit = 200, orbits = 6;
  const double h = 2 * kPi / n / perorbit;
  Elts osc = osc0;
  double t = 0.0, worst = 0.0;
  for (int s = 1; s <= perorbit * orbits; ++s) {
    ls = lsat(t + h / 2);  // the bodies at the middle of the step
    osc = rk4(osc, h, [&](const Elts& x) {
      Xprates r{};
      lsrate(r, kepof(x), x[0], ls);
      return eltrates(r, x);
    });
    mean = rk4(mean, h, [&](const Elts& x) {
      Xprates r{};
      lsdotz(r, kepof(x), x[0], ls);
      return eltrates(r, x);
    });
    t += h;
    if (s % (perorbit / 4) != 0) continue;
    const Elts d = periodic(mean, lsat(t));
    const double Losc = osc[3] + osc[4] + osc[5];
    const double Lmean = mean[3] + mean[4] + mean[5] + d[3] + d[4] + d[5];
    worst = std::max(worst, std::fabs(std::remainder(Losc - Lmean, 2 * kPi)));
  }
  const double a = std::pow(egm96.ke / n, 2.0 / 3.0) * egm96.radius;
  EXPECT_LT(worst * a, 0.5) << "km";
}

TEST(XpLunarSolar, LimitsOfTheAveragedRates) {
  const Keplerianelts k = kepat(1.3, 0.0, 0.9, 0.2, 0.0, 0.0);
  const double n = egm96.ke / std::pow(k.a, 1.5);
  // e = 0: the eccentricity rate comes from the octupole factor only, and
  // word 3 is T.
  Xprates r{};
  pert3(r, k, 1e-6, 0.0, 0.3, 0.4, 0.5);
  EXPECT_EQ(r[XPR_EDOT], 0.0);
  pert3(r, k, 1e-6, 1e-8, 0.3, 0.4, 0.5);
  EXPECT_NE(r[XPR_EDOT], 0.0);
  // A body on the orbit normal changes no eccentricity.
  const Keplerianelts ke = kepat(1.3, 0.2, 0.9, 0.2, 0.7, 0.0);
  pert3(r, ke, 1e-6, 1e-8, 0.0, 0.0, 1.0);
  EXPECT_EQ(r[XPR_EDOT], 0.0);
  // Distant bodies: every rate and displacement tends to 0.
  Lsdata far;
  far.moonunit = {0, 1, 0};
  far.sununit = {1, 0, 0};
  far.moondist = far.sundist = 1e15;
  Xprates rr{}, dd{};
  lsdotz(rr, ke, n, far);
  lsper(dd, ke, n, far, 1.0);
  EXPECT_LT(maxabs(rr), 1e-30);
  EXPECT_LT(maxabs(dd), 1e-30);
  (void)n;
}

// ---------------------------------------------------------------------------
// Radiation pressure and shadow

TEST(XpShadow, QuarticRoots) {
  double a[4];
  // (x + 0.64)(x - 0.78)(x^2 + 0.9 x + 0.4): one real pair, a resolvent with
  // a single real root.
  quartic(1, 0.76, -0.2252, -0.50528, -0.19968, a[0], a[1], a[2], a[3]);
  std::vector<double> roots;
  for (double v : a)
    if (v < 900) roots.push_back(std::cos(v));
  std::sort(roots.begin(), roots.end());
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_NEAR(roots[0], -0.64, 1e-12);
  EXPECT_NEAR(roots[1], 0.78, 1e-12);
  // Four real roots.
  const double r4[4] = {-0.9, -0.2, 0.1, 0.5};
  // (x+0.9)(x+0.2)(x-0.1)(x-0.5) expanded
  const double c3 = 0.5, c2 = -0.43, c1 = -0.053, c0 = 0.009;
  quartic(2 * 1, 2 * c3, 2 * c2, 2 * c1, 2 * c0, a[0], a[1], a[2], a[3]);
  roots.clear();
  for (double v : a)
    if (v < 900) roots.push_back(std::cos(v));
  std::sort(roots.begin(), roots.end());
  ASSERT_EQ(roots.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(roots[k], r4[k], 1e-10);
  // Biquadratic (x^2 - 0.25)(x^2 - 0.64).
  quartic(1, 0, -0.89, 0, 0.16, a[0], a[1], a[2], a[3]);
  roots.clear();
  for (double v : a)
    if (v < 900) roots.push_back(std::cos(v));
  std::sort(roots.begin(), roots.end());
  ASSERT_EQ(roots.size(), 4u);
  EXPECT_NEAR(roots[0], -0.8, 1e-12);
  EXPECT_NEAR(roots[1], -0.5, 1e-12);
  EXPECT_NEAR(roots[2], 0.5, 1e-12);
  EXPECT_NEAR(roots[3], 0.8, 1e-12);
  // No quartic term: no root.
  quartic(0, 1, 2, 3, 4, a[0], a[1], a[2], a[3]);
  for (double v : a) EXPECT_EQ(v, kNoRoot);
  // No real root at all: x^4 + 1.
  quartic(1, 0, 0, 0, 1, a[0], a[1], a[2], a[3]);
  for (double v : a) EXPECT_EQ(v, kNoRoot);
}

namespace {
double trueanomaly(double E, double e) {
  return 2.0 * std::atan2(std::sqrt(1 + e) * std::sin(E / 2), std::sqrt(1 - e) * std::cos(E / 2));
}
}  // namespace

TEST(XpShadow, EntryAndExitMatchSampledCylinder) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  struct Cls {
    double a, emax;
  };
  int crossings = 0;
  for (const Cls& c : {Cls{1.1, 0.02}, Cls{1.3, 0.15}, Cls{4.2, 0.05}, Cls{6.6, 0.001}, Cls{3.8, 0.72}}) {
    for (int trial = 0; trial < 150; ++trial) {
      const double e = c.emax * u01(rng);
      if (c.a * (1 - e) < 1.02) continue;
      const Keplerianelts k = kepat(c.a, e, kPi * u01(rng), 2 * kPi * u01(rng), 2 * kPi * u01(rng), 0.0);
      const double z = 2 * u01(rng) - 1, ph = 2 * kPi * u01(rng);
      const Vec3 s = {std::sqrt(1 - z * z) * std::cos(ph), std::sqrt(1 - z * z) * std::sin(ph), z};
      // Sample lit/dark over the eccentric anomaly, then refine each change
      // by bisection.
      const int N = 4000;
      const auto lit = [&](double E) { return shadtest(k, s, trueanomaly(E, e)); };
      const auto refine = [&](double lo, double hi) {
        const double at = lit(lo);
        for (int it = 0; it < 60; ++it) {
          const double mid = 0.5 * (lo + hi);
          (lit(mid) == at ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
      };
      std::vector<double> ins, outs;
      double prev = lit(0.0);
      for (int j = 1; j <= N; ++j) {
        const double E0 = 2 * kPi * (j - 1) / N, E = 2 * kPi * j / N;
        const double now = lit(E);
        if (prev == 1.0 && now == 0.0) ins.push_back(refine(E0, E));
        if (prev == 0.0 && now == 1.0) outs.push_back(refine(E0, E));
        prev = now;
      }
      double ein, eout;
      shadow(k, s, ein, eout);
      if (ins.empty()) {
        EXPECT_EQ(ein, 0.0);
        EXPECT_EQ(eout, 0.0);
        continue;
      }
      ++crossings;
      ASSERT_EQ(ins.size(), 1u);
      const double tol = 1e-8;
      EXPECT_NEAR(std::remainder(ein - ins[0], 2 * kPi), 0.0, tol) << "a " << c.a << " e " << e;
      EXPECT_NEAR(std::remainder(eout - outs[0], 2 * kPi), 0.0, tol) << "a " << c.a << " e " << e;
    }
  }
  EXPECT_GT(crossings, 150);
}

TEST(XpShadow, ShadtestOnTheCylinderIsLit) {
  // Circular orbit of radius 2 in the x-y plane, sun along +x: the point at
  // v = 150 deg lies 1 ER from the shadow axis exactly.
  const Keplerianelts k = kepat(2.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  const Vec3 s = {1, 0, 0};
  EXPECT_EQ(shadtest(k, s, kPi), 0.0);
  EXPECT_EQ(shadtest(k, s, 0.0), 1.0);
  // Just outside and just inside the cylinder, on the night side.
  const double vc = kPi - std::asin(0.5);
  EXPECT_EQ(shadtest(k, s, vc - 1e-9), 1.0);
  EXPECT_EQ(shadtest(k, s, vc + 1e-9), 0.0);
  // Exactly on it: r^2 - d^2 = 1 with exact arithmetic (r = 1.25, d = -0.75
  // on an orbit whose sun lies along the line of the point's x axis).
  const Keplerianelts k2 = kepat(1.25, 0.0, 0.0, 0.0, 0.0, 0.0);
  const double v2 = std::atan2(0.8, -0.6);
  const Vec3 s2 = {1.0, 0.0, 0.0};
  const double r2 = 1.25, d2 = r2 * std::cos(v2);
  if (r2 * r2 - d2 * d2 == 1.0) {
    EXPECT_EQ(shadtest(k2, s2, v2), 1.0);
  }
  // Circular orbit whose plane faces the sun: c4 = 0, never in shadow.
  double ein = 1, eout = 1;
  shadow(kepat(2.0, 0.0, kPi / 2, kPi / 2, 0.0, 0.0), Vec3{1, 0, 0}, ein, eout);
  EXPECT_EQ(ein, 0.0);
  EXPECT_EQ(eout, 0.0);
}

namespace {
Lsdata sunat(double lam, double eps) {
  Lsdata ls;
  ls.sunlon = lam;
  ls.obliq = eps;
  ls.sununit = {std::cos(lam), std::sin(lam) * std::cos(eps), std::sin(lam) * std::sin(eps)};
  ls.sundist = 23455.0;
  ls.sundistau2 = 1.0;
  return ls;
}

// Block order (L, n, chi, psi, af, ag, e) of numerical rates.
Forceblock block(const Osc& d) { return {d.L, d.n, d.chi, d.psi, d.af, d.ag, d.e}; }
}  // namespace

TEST(XpSrp, DirectionTermsAreProjections) {
  const Keplerianelts k = kepat(2.0, 0.1, 0.8, 1.3, 2.1, 0.0);
  const Lsdata ls = sunat(4.0, 0.409);
  double A, B, Ci, Di;
  getrpterms(k, std::cos(k.incli), std::sin(k.incli), ls, A, B, Ci, Di);
  const double cw = std::cos(k.omega), sw = std::sin(k.omega), ci = std::cos(k.incli), si = std::sin(k.incli);
  const double cn = std::cos(k.node), sn = std::sin(k.node);
  const Vec3 P = {cw * cn - sw * sn * ci, cw * sn + sw * cn * ci, sw * si};
  const Vec3 Q = {-sw * cn - cw * sn * ci, -sw * sn + cw * cn * ci, cw * si};
  const Vec3 W = {sn * si, -cn * si, ci};
  EXPECT_NEAR(A, dot(ls.sununit, P), 1e-14);
  EXPECT_NEAR(B, dot(ls.sununit, Q), 1e-14);
  EXPECT_NEAR(Ci, -sw * dot(ls.sununit, W), 1e-14);
  EXPECT_NEAR(Di, -cw * dot(ls.sununit, W), 1e-14);
}

TEST(XpSrp, AveragedRatesMatchGaussOverTheSunlitArc) {
  const double kcoef = 0.02;  // m^2/kg
  for (const auto& [k0, lam] : {std::pair{kepat(1.15, 0.01, 0.9, 0.5, 1.0, 0.0), 0.3},
                               std::pair{kepat(3.5, 0.6, 0.4, 2.0, 3.0, 0.0), 2.0},
                               std::pair{kepat(6.6, 0.001, 0.01, 0.0, 0.0, 0.0), 1.2},
                               std::pair{kepat(9.0, 0.1, 1.0, 0.0, 0.5, 0.0), 0.0},
                               std::pair{kepat(10.0, 0.1, 1.0, 0.0, 0.5, 0.0), 1.5 * kPi},
                               std::pair{kepat(10.0, 0.3, 0.5, 1.0, 2.5, 0.0), 3.0}}) {
    const Lsdata ls = sunat(lam, 0.40909);
    const double P = rpaccel(kcoef, ls.sundistau2);
    const Vec3 acc = {-P * ls.sununit[0], -P * ls.sununit[1], -P * ls.sununit[2]};
    const int N = 20000;
    Forceblock avg{};
    for (int j = 0; j < N; ++j) {
      Keplerianelts k = k0;
      k.ma = 2 * kPi * (j + 0.5) / N;
      Posvelelts pv;
      corvane::kep2pv(pv, k, egm96.ke);
      const double E = corvane::finde(k);
      if (shadtest(k, ls.sununit, trueanomaly(E, k.e)) == 0.0) continue;
      const Forceblock b = block(gaussrates(pv.pos, pv.vel, acc));
      for (int w = 0; w < 7; ++w) avg[w] += b[w] / N;
      // The mean longitude rate also carries the periodic mean motion over
      // the sunlit arc (the mean n is not the mean of the osculating one).
      std::array<double, 6> d{};
      radper(d, k0, ls, egm96.ke / std::pow(k0.a, 1.5), kcoef, E);
      avg[0] += d[1] / N;
    }
    Forceblock got{};
    rpdotz(got, kcoef, k0, ls);
    double scale = 0;
    for (double v : avg) scale = std::max(scale, std::fabs(v));
    for (int w = 0; w < 7; ++w) EXPECT_NEAR(got[w], avg[w], 3e-4 * scale) << "a " << k0.a << " word " << w;
  }
}

TEST(XpSrp, PeriodicTermsIntegrateTheOscillation) {
  // A high orbit that never meets the shadow: whole-orbit averages.
  for (const Keplerianelts& k0 : {kepat(10.0, 0.1, 1.0, 0.0, 0.5, 0.0), kepat(12.0, 0.5, 1.0, 0.0, 2.0, 0.0)}) {
  const Lsdata ls = sunat(1.5 * kPi, 0.40909);  // 56 deg from the orbit normal
  const double kcoef = 0.02;
  const double n = egm96.ke / std::pow(k0.a, 1.5);
  const double P = rpaccel(kcoef, 1.0);
  const Vec3 acc = {-P * ls.sununit[0], -P * ls.sununit[1], -P * ls.sununit[2]};
  double ein = 1, eout = 1;
  shadow(k0, ls.sununit, ein, eout);
  ASSERT_EQ(ein, 0.0);
  ASSERT_EQ(eout, 0.0);
  Forceblock avg{};
  rpdotz(avg, kcoef, k0, ls);
  for (double E = 0.2; E < 6.2; E += 0.6) {
    const double h = 1e-5;
    std::array<double, 6> dp{}, dm{}, d0{};
    radper(dp, k0, ls, n, kcoef, E + h);
    radper(dm, k0, ls, n, kcoef, E - h);
    radper(d0, k0, ls, n, kcoef, E);
    Keplerianelts k = k0;
    k.ma = meananomalyfromE(E, k.e);
    Posvelelts pv;
    corvane::kep2pv(pv, k, egm96.ke);
    const Forceblock inst = block(gaussrates(pv.pos, pv.vel, acc));
    const double dMdE = 1 - k.e * std::cos(E);
    double scale = 0;
    for (double v : inst) scale = std::max(scale, std::fabs(v));
    for (int w = 0; w < 6; ++w) {
      const double lhs = n * (dp[w] - dm[w]) / (2 * h) / dMdE;
      double rhs = inst[w] - avg[w];
      // The mean longitude rate already holds the mean of the periodic mean
      // motion, so the whole periodic mean motion adds here.
      if (w == 0) rhs += d0[1];
      EXPECT_NEAR(lhs, rhs, 1e-6 * scale) << "e " << k0.e << " E " << E << " word " << w;
    }
  }
  }
}

// ---------------------------------------------------------------------------
// Drag

TEST(XpDrag, PublishedDensitiesOfTheTable) {
  struct Row {
    double T;
    double v[9];
  };
  const double hs[9] = {10, 90, 100, 150, 200, 400, 800, 1500, 2500};
  const Row rows[4] = {
      {600, {-3.383513983, -8.461, -9.258, -11.808, -12.904, -15.662, -17.579, -18.278, -18.797}},
      {1000, {-3.383513983, -8.461, -9.262, -11.667, -12.524, -14.488, -16.95, -18.243, -19.347}},
      {1500, {-3.383513983, -8.461, -9.265, -11.612, -12.384, -13.914, -15.834, -17.583, -18.417}},
      {2000, {-3.383513983, -8.461, -9.266, -11.587, -12.338, -13.639, -15.19, -17.007, -17.922}}};
  for (const Row& r : rows)
    for (int j = 0; j < 9; ++j) EXPECT_NEAR(j70logdensity(r.T, hs[j]), r.v[j], 1e-12) << r.T << " K " << hs[j];
  // Below 10 km: the 10 km value; clamped temperatures.
  EXPECT_EQ(j70logdensity(1000, 5.0), j70logdensity(1000, 10.0));
  EXPECT_EQ(j70logdensity(450, 300.0), j70logdensity(600, 300.0));
  EXPECT_EQ(j70logdensity(2600, 300.0), j70logdensity(2000, 300.0));
  // Between nodes: linear in height and temperature.
  const double mid = j70logdensity(625, 405.0);
  const double ref = 0.5 * (0.75 * j70logdensity(600, 400) + 0.25 * j70logdensity(600, 420)) +
                     0.5 * (0.75 * j70logdensity(650, 400) + 0.25 * j70logdensity(650, 420));
  EXPECT_NEAR(mid, ref, 1e-12);
  // Density falls with height at every temperature.
  for (double T = 600; T <= 2000; T += 50)
    for (int k = 2; k < 112; ++k) EXPECT_LT(dentbl[1 + static_cast<int>((T - 600) / 50)][k], dentbl[1 + static_cast<int>((T - 600) / 50)][k - 1]);
}

TEST(XpDrag, SolarCycleModel) {
  Fluxdata f;
  genflx(f, 25567.0);  // start of the cycle of entry 8
  const double dist = (1.0 + 0.01671) / 0.999721;
  EXPECT_NEAR(f.f107, 70.0 * dist * dist, 1e-12);
  EXPECT_EQ(f.f107avg, f.f107);
  EXPECT_NEAR(f.ap, 8.0, 1e-12);
  // Mid-cycle of entry 8: 70 + famp s^alpha (1-s)^beta at s = 0.5.
  genflx(f, 25567.0 + 5.5 * 365.2425);
  const double y = 0.5;
  const double d2 = std::pow((1.0 + 0.01671 * std::cos(2 * kPi * y)) / 0.999721, 2);
  EXPECT_NEAR(f.f107, (70.0 + 3213.79 * std::pow(0.5, 2.18364) * std::pow(0.5, 3.2952)) * d2, 1e-9);
  // Before 1942 December 31 and after 2041 December 30: entry 9.
  Fluxdata a, b;
  genflx(a, 25567.0 - 8 * 11 * 365.2425 + 3 * 365.2425);
  genflx(b, 25567.0 + 2 * 11 * 365.2425 + 3 * 365.2425);
  EXPECT_NEAR(a.f107, b.f107, 1e-9);
  genflx(a, 25567.0 - 11 * 365.2425 + 3 * 365.2425);  // entry 7
  EXPECT_GT(std::fabs(a.f107 - b.f107), 1.0);
  // Far times finish and give finite values (subtracting 11 years at a
  // time no longer changes a time of 1e20 days), from entry 9.
  for (double far : {1e15, 1e20, -1e20, 1e300, -1e300}) {
    genflx(a, far);
    EXPECT_TRUE(std::isfinite(a.f107) && std::isfinite(a.ap)) << far;
    EXPECT_GE(a.f107, 70.0 * std::pow((1.0 - 0.01671) / 0.999721, 2) - 1e-9) << far;
  }
  // A whole number of cycles on: the same phase of entry 9.
  genflx(a, 25567.0 + 3 * 11 * 365.2425 + 4.25 * 365.2425);
  genflx(b, 25567.0 + 30 * 11 * 365.2425 + 4.25 * 365.2425);
  EXPECT_NEAR(a.f107, b.f107, 1e-6);
  EXPECT_NEAR(a.ap, b.ap, 1e-9);
}

TEST(XpDrag, GeocentricToGeodetic) {
  const double f = egm96.flattening, e2 = (2 - f) * f;
  for (double lat : {-1.5, -0.7, 0.0, 0.3, 1.0, 1.55})
    for (double hkm : {0.0, 200.0, 800.0, 2000.0}) {
      const double h = hkm / egm96.radius;
      const double N = 1.0 / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
      const double rho = (N + h) * std::cos(lat), z = (N * (1 - e2) + h) * std::sin(lat);
      const double r = std::hypot(rho, z);
      double glat, gh;
      gctogd(r, z / r, glat, gh);
      EXPECT_NEAR(glat, lat, 1e-8) << lat << " " << hkm;
      EXPECT_NEAR(gh * egm96.radius, hkm, 1e-3) << lat << " " << hkm;
    }
}

TEST(XpDrag, AtmosphereLimits) {
  const Vec3 sun = {1, 0, 0};
  EXPECT_EQ(atmspxp(27000.0, 1.0 + 2600.0 / egm96.radius, 1, 0, 0, sun), 1e-20);
  // Below the surface counts as height 0: the 10 km density.
  const double d0 = atmspxp(27000.0, 0.99, 1, 0, 0, sun);
  EXPECT_NEAR(std::log10(d0), -3.383513983 + 3.0, 1e-9);
  // Night side is less dense than the afternoon bulge.
  const double r = 1.0 + 500.0 / egm96.radius;
  const double day = atmspxp(27000.0, r, std::cos(0.7), std::sin(0.7), 0.0, sun);
  const double night = atmspxp(27000.0, r, -std::cos(0.7), -std::sin(0.7), 0.0, sun);
  EXPECT_GT(day, night);
}

TEST(XpDrag, FailuresLeaveRatesAlone) {
  const Vec3 sun = {1, 0, 0};
  std::array<double, 6> r;
  int32_t err = -1;
  r.fill(7.0);
  sdrag(kepat(1.05, 1.0, 0.5, 0, 0, 0), 0.06, 0.01, 27000.0, 0.0, sun, r, err);
  EXPECT_EQ(err, GP_ERR_DRAGECCEN);
  for (double v : r) EXPECT_EQ(v, 7.0);
  sdrag(kepat(1.05, 0.001, 0.5, 0, 0, 0), 0.0, 0.01, 27000.0, 0.0, sun, r, err);
  EXPECT_EQ(err, GP_ERR_NNEGATIVE);
  sdrag(kepat(1.05, 0.001, 0.5, 0, 0, 0), std::nan(""), 0.01, 27000.0, 0.0, sun, r, err);
  EXPECT_EQ(err, GP_ERR_NNEGATIVE);
  sdrag(kepat(1.05, std::nan(""), 0.5, 0, 0, 0), 0.06, 0.01, 27000.0, 0.0, sun, r, err);
  EXPECT_EQ(err, GP_ERR_DRAGECCEN);
  for (double v : r) EXPECT_EQ(v, 7.0);
}

TEST(XpDrag, RatesHaveTheDecaySignsAndSize) {
  const Vec3 sun = {0.6, 0.7, std::sqrt(1 - 0.85)};
  const double B = 0.01;  // m^2/kg (Cd A / m)
  // Near-circular low orbit: the whole orbit lies below the cut-off height.
  const double a = 1.0 + 400.0 / egm96.radius;
  const double n = egm96.ke / std::pow(a, 1.5);
  const Keplerianelts k = kepat(a, 0.001, 0.9, 0.4, 1.0, 0.0);
  std::array<double, 6> r{};
  int32_t err = -1;
  sdrag(k, n, B, 27000.0, 0.0, sun, r, err);
  ASSERT_EQ(err, 0);
  EXPECT_GT(r[0], 0.0);
  // Classical circular decay without rotation: dn/dt = 1.5 n^2 B rho a
  // (with rho in kg per ER^3 scaled to the orbit), here from the mean
  // density along the orbit; the atmosphere's rotation lowers it by a few
  // per cent.
  double rhomean = 0;
  const int N = 360;
  for (int j = 0; j < N; ++j) {
    const double u = k.omega + 2 * kPi * j / N;
    const double x = std::cos(k.node) * std::cos(u) - std::sin(k.node) * std::cos(k.incli) * std::sin(u);
    const double y = std::cos(k.incli) * std::cos(k.node) * std::sin(u) + std::sin(k.node) * std::cos(u);
    const double z = std::sin(k.incli) * std::sin(u);
    rhomean += atmspxp(27000.0, a, x, y, z, sun) / N;
  }
  const double ndot = 1.5 * n * n * B * rhomean * egm96.radius * 1000.0 * a;
  EXPECT_NEAR(r[0] / ndot, 1.0, 0.25);
  // An eccentric orbit loses eccentricity.
  const double a2 = 1.0 + 2000.0 / egm96.radius;
  const double e2 = 1.0 - (1.0 + 250.0 / egm96.radius) / a2;
  sdrag(kepat(a2, e2, 1.2, 0.4, 1.0, 0.0), egm96.ke / std::pow(a2, 1.5), B, 27000.0, 0.0, sun, r, err);
  ASSERT_EQ(err, 0);
  EXPECT_GT(r[0], 0.0);
  EXPECT_LT(r[1], 0.0);
  // Rates scale with the ballistic coefficient; none without it.
  std::array<double, 6> r2{};
  sdrag(kepat(a2, e2, 1.2, 0.4, 1.0, 0.0), egm96.ke / std::pow(a2, 1.5), 2 * B, 27000.0, 0.0, sun, r2, err);
  for (int w = 0; w < 6; ++w) EXPECT_NEAR(r2[w], 2 * r[w], 1e-12 * std::fabs(r[w]) + 1e-300);
  sdrag(kepat(a2, e2, 1.2, 0.4, 1.0, 0.0), egm96.ke / std::pow(a2, 1.5), 0.0, 27000.0, 0.0, sun, r2, err);
  for (double v : r2) EXPECT_EQ(v, 0.0);
}

// ---------------------------------------------------------------------------
// Zonal rates: the odd zonals (J3, J5) are the only terms of odd multiples of
// the perigee argument, so rate(omega) - rate(omega + pi) isolates them; it
// must equal the orbit average of Gauss's equations with the J3 and J5
// accelerations.

namespace {
double legendre(int n, double x) {
  double p0 = 1, p1 = x;
  if (n == 0) return p0;
  for (int k = 2; k <= n; ++k) {
    const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
    p0 = p1;
    p1 = p2;
  }
  return p1;
}

// Disturbing potential of the odd zonals (canonical, Earth radius 1).
double oddzonals(const Vec3& r) {
  const double rm = std::sqrt(dot(r, r)), s = r[2] / rm;
  return -egm96.j3 * legendre(3, s) / std::pow(rm, 4) - egm96.j5 * legendre(5, s) / std::pow(rm, 6);
}

Vec3 oddzonalaccel(const Vec3& r) {
  Vec3 g{};
  const double h = 1e-5;
  for (int k = 0; k < 3; ++k) {
    Vec3 rp = r, rm = r;
    rp[k] += h;
    rm[k] -= h;
    g[k] = (oddzonals(rp) - oddzonals(rm)) / (2 * h) * egm96.ke * egm96.ke;
  }
  return g;
}

Xprates averagedoddzonal(const Keplerianelts& k0) {
  Xprates avg{};
  const int N = 720;
  for (int j = 0; j < N; ++j) {
    Keplerianelts k = k0;
    k.ma = 2 * kPi * j / N;
    Posvelelts pv;
    corvane::kep2pv(pv, k, egm96.ke);
    const Xprates x = xpvector(gaussrates(pv.pos, pv.vel, oddzonalaccel(pv.pos)), k);
    for (int w = 0; w < 6; ++w) avg[w] += x[w] / N;
  }
  return avg;
}
}  // namespace

TEST(XpGeopot, OddZonalRatesMatchAveragedGauss) {
  for (const Keplerianelts& k0 : {kepat(1.2, 0.05, 0.9, 0.3, 0.7, 0.0), kepat(2.5, 0.4, 1.3, 2.0, 2.2, 0.0),
                                  kepat(1.15, 0.01, 0.3, 4.0, 5.0, 0.0)}) {
    Keplerianelts k1 = k0;
    k1.omega = k0.omega + kPi;
    const double n = egm96.ke / std::pow(k0.a, 1.5);
    Xprates g0{}, g1{};
    gdotz(g0, k0, n);
    gdotz(g1, k1, n);
    const Xprates a0 = averagedoddzonal(k0), a1 = averagedoddzonal(k1);
    Xprates da{}, dg{};
    for (int w = 0; w < 6; ++w) {
      dg[w] = g0[w] - g1[w];
      da[w] = a0[w] - a1[w];
    }
    for (int w = 1; w < 6; ++w) EXPECT_NEAR(dg[w], da[w], 1e-6 * maxabs(da)) << "a " << k0.a << " word " << w;
  }
}

TEST(XpDrag, SeasonalLatitudinalTermChangesSignWithHemisphere) {
  Fluxdata f;
  genflx(f, 27000.0);
  const double d = 120.0, Y = 365.0, sinlat = 0.3, H = 1.0, dec = 0.2;
  const double L = j70logdensity(j70temperature(d, Y, sinlat, H, dec, f), 150.0) + 3.0;
  const double north = std::log10(jach70xp(d, Y, 150.0, sinlat, 0.5, H, dec, f)) - L;
  const double south = std::log10(jach70xp(d, Y, 150.0, sinlat, -0.5, H, dec, f)) - L;
  const double expect = 60.0 * std::exp(-0.045 * 60.0) * std::pow(std::sin(0.5), 2) *
                        std::sin(2 * kPi * (d + 99.0) / Y) / 50.0;
  EXPECT_NEAR(north, expect, 1e-12);
  EXPECT_NEAR(south, -expect, 1e-12);
  // Continuous across the equator.
  const double up = std::log10(jach70xp(d, Y, 150.0, sinlat, 1e-9, H, dec, f));
  const double dn = std::log10(jach70xp(d, Y, 150.0, sinlat, -1e-9, H, dec, f));
  EXPECT_NEAR(up, dn, 1e-12);
  // Outside 90..300 km there is none.
  const double L400 = j70logdensity(j70temperature(d, Y, sinlat, H, dec, f), 400.0) + 3.0;
  EXPECT_NEAR(std::log10(jach70xp(d, Y, 400.0, sinlat, 0.5, H, dec, f)), L400, 1e-12);
}

TEST(XpDrag, RatesMatchAveragedGaussEquations) {
  // Orbit mean of Gauss's equations with the drag of an atmosphere turning
  // with the Earth, a = -B rho |v_rel| v_rel / 2, the density taken where
  // the model takes it (the mean orbit's radius with its J2 correction).
  const Vec3 sun = {0.6, 0.7, std::sqrt(1 - 0.85)};
  const double B = 0.01, ds50 = 27000.0, wE = 0.0043752690880113;
  const double ke = egm96.ke;
  for (const Keplerianelts& k0 : {kepat(1.0 + 420.0 / egm96.radius, 0.001, 0.9, 0.4, 1.0, 0.0),
                                  kepat(1.0 + 380.0 / egm96.radius, 0.0005, 1.7, 2.0, 4.0, 0.0),
                                  kepat(1.0 + 1200.0 / egm96.radius, 0.07, 0.6, 1.0, 0.3, 0.0)}) {
    const double n = ke / std::pow(k0.a, 1.5);
    std::array<double, 6> got{};
    int32_t err = -1;
    sdrag(k0, n, B, ds50, 0.0, sun, got, err);
    ASSERT_EQ(err, 0);
    const double a = std::pow(ke / n, 2.0 / 3.0), e = k0.e, b2 = 1 - e * e, bb = std::sqrt(b2);
    const double k2 = egm96.j2 / (4 * b2 * a), ci = std::cos(k0.incli);
    const double kz = (3 * ci * ci - 1) * k2;
    double avg[6] = {0};
    const int N = 14400;
    for (int j = 0; j < N; ++j) {
      Keplerianelts k = k0;
      k.ma = 2 * kPi * (j + 0.5) / N;
      Posvelelts pv;
      corvane::kep2pv(pv, k, ke);
      const double rm = std::sqrt(dot(pv.pos, pv.pos));
      const double v = trueanomaly(corvane::finde(k), e), u = v + k.omega, c = std::cos(v);
      const double rj2 = b2 * a / (1 + e * c) + (2 * std::cos(u) * std::cos(u) - 1) * (1 - ci * ci) * k2 -
                         kz * (1 + 2 * bb / (1 + e * c) + e * c / (1 + bb));
      const double rho = atmspxp(ds50, rj2, pv.pos[0] / rm, pv.pos[1] / rm, pv.pos[2] / rm, sun);
      // velocity relative to the air, ER/min
      const Vec3 vmin = {pv.vel[0] * ke, pv.vel[1] * ke, pv.vel[2] * ke};
      const Vec3 vr = {vmin[0] + wE * pv.pos[1], vmin[1] - wE * pv.pos[0], vmin[2]};
      const double vm = std::sqrt(dot(vr, vr));
      const double f = -0.5 * B * rho * 1000.0 * egm96.radius * vm;
      const Osc d = gaussrates(pv.pos, pv.vel, {f * vr[0], f * vr[1], f * vr[2]});
      const double x[6] = {d.n, d.e, d.i, e * d.w, d.node, d.M + d.w};
      for (int w = 0; w < 6; ++w) avg[w] += x[w] / N;
    }
    // The 13-point rule and the model's relative-speed factor against a
    // dense mean: the mean motion agrees to a few parts in 1e4, every other
    // word to 1 per cent of itself plus 1e-3 of the rate scale (dn/dt)/n.
    EXPECT_NEAR(got[0], avg[0], 2e-3 * std::fabs(avg[0]));
    const double scale = std::fabs(avg[0]) / n;
    for (int w = 1; w < 6; ++w)
      EXPECT_NEAR(got[w], avg[w], 0.01 * std::fabs(avg[w]) + 1e-3 * scale) << "word " << w;
  }
}
