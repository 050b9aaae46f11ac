// Resonance inclination and eccentricity functions and the geopotential
// rates of the SGP4-XP theory, against closed forms, the defining Hansen
// integral, finite differences and the Lagrange planetary equations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "XpGeopot.hpp"
#include "XpResonance.hpp"
#include "XpTypes.hpp"
#include "ulmeth.h"

using namespace pelorin;

namespace {

constexpr double kPi = std::numbers::pi;

// Eccentric anomaly from the mean anomaly by Newton's method.
double kepler(double M, double e) {
  // Newton's method for E - e sin E = M, started from M + e sin M; it stops once a step falls
  // below 1e-16 or after 50 iterations, and returns the last iterate either way.
  double E = M + e * std::sin(M);
  for (int k = 0; k < 50; ++k) {
    const double d = (E - e * std::sin(E) - M) / (1.0 - e * std::cos(E));
    E -= d;
    if (std::fabs(d) < 1e-16) break;
  }
  return E;
}

// Hansen coefficient X^{-(l+1), l-2p}_{l-2p+q}(e) as the mean over the mean
// anomaly (the defining integral), by the trapezoidal rule, which is
// spectrally accurate for a periodic integrand.
double hansenquad(int l, int p, int q, double e) {
  // 4096 equally spaced mean anomalies over one period; the integrand is smooth and periodic in M,
  // so the plain mean of the samples is the trapezoidal rule.
  const int n = 4096;
  // For l = 2, p = 0, q = 0 this gives m = k = 2, the mean of (a/r)^3 cos(2v - 2M), which is 1 at
  // e = 0.
  const int m = l - 2 * p, k = l - 2 * p + q;
  double sum = 0.0;
  for (int j = 0; j < n; ++j) {
    const double M = 2.0 * kPi * j / n;
    const double E = kepler(M, e);
    const double roa = 1.0 - e * std::cos(E);
    // The half-angle form with atan2 gives the true anomaly in the right quadrant over the whole
    // turn of E.
    const double v = 2.0 * std::atan2(std::sqrt(1.0 + e) * std::sin(E / 2.0), std::sqrt(1.0 - e) * std::cos(E / 2.0));
    sum += std::pow(roa, -(l + 1)) * std::cos(m * v - k * M);
  }
  return sum / n;
}

struct Lmp {
  int l, m, p;
};
struct Lpq {
  int l, p, q;
};

// Flattens the rows of resonance types 1 to 4 into one (l, m, p) entry per stored term, in row
// order, for tests that need only the inclination indices.
std::vector<Lmp> alllmp() {
  std::vector<Lmp> out;
  for (int t = 1; t <= 4; ++t) {
    const Resrows rr = resonancerows(t);
    for (int r = 0; r < rr.count; ++r)
      for (int j = 0; j < rr.rows[r].count; ++j) out.push_back({rr.rows[r].l, rr.rows[r].m, rr.rows[r].p[j]});
  }
  return out;
}

// Same walk as alllmp, but it keeps (l, p, q), the indices the eccentricity functions take.
std::vector<Lpq> alllpq() {
  std::vector<Lpq> out;
  for (int t = 1; t <= 4; ++t) {
    const Resrows rr = resonancerows(t);
    for (int r = 0; r < rr.count; ++r)
      for (int j = 0; j < rr.rows[r].count; ++j) out.push_back({rr.rows[r].l, rr.rows[r].p[j], rr.rows[r].q[j]});
  }
  return out;
}

}  // namespace

TEST(XpResonanceTable, TermCountsAndCommensurability) {
  // Expected number of terms for each resonance type 0..4; type 0 has none.
  const int expect[5] = {0, 27, 29, 19, 20};
  // l - 2p + q = c m with c = 1, 1/2, 1/3, 2/3: num/den.
  const int num[5] = {0, 1, 1, 1, 2}, den[5] = {1, 1, 2, 3, 3};
  for (int t = 0; t <= 4; ++t) {
    const Resrows rr = resonancerows(t);
    int terms = 0;
    for (int r = 0; r < rr.count; ++r) {
      const Resrow& row = rr.rows[r];
      for (int j = 0; j < row.count; ++j) {
        ++terms;
        // Cross-multiplied so the check stays in integers. For type 3 (c = 1/3) and m = 3, l - 2p
        // + q must be 1, which checks as 1 * 3 == 1 * 3.
        EXPECT_EQ((row.l - 2 * row.p[j] + row.q[j]) * den[t], num[t] * row.m) << t << " " << row.l << row.m;
        EXPECT_NE(hansenseries(row.l, row.p[j], row.q[j]), nullptr);
      }
    }
    EXPECT_EQ(terms, expect[t]);
  }
}

TEST(XpResonanceFunctions, InclinationClosedForms) {
  // The set includes i = 0 and i = pi, where sin i vanishes and one of (1 + c) and (1 - c) becomes
  // 0.
  for (double i : {0.0, 0.3, 1.1, 2.0, kPi}) {
    const double s = std::sin(i), c = std::cos(i);
    double f, df;
    inclfunc(2, 2, 0, i, f, df);
    EXPECT_NEAR(f, 0.75 * (1 + c) * (1 + c), 1e-15);
    inclfunc(2, 2, 1, i, f, df);
    EXPECT_NEAR(f, 1.5 * s * s, 1e-15);
    inclfunc(2, 2, 2, i, f, df);
    EXPECT_NEAR(f, 0.75 * (1 - c) * (1 - c), 1e-15);
    inclfunc(3, 2, 0, i, f, df);
    EXPECT_NEAR(f, 1.875 * s * (1 + c) * (1 + c), 1e-14);
  }
  double f, df;
  inclfunc(2, 2, 0, 0.0, f, df);
  // At i = 0 the closed form is 0.75 * 2 * 2 = 3, checked bit for bit.
  EXPECT_EQ(f, 3.0);
  // Every listed term with odd l - m must give exactly 0 at zero inclination.
  for (const Lmp& t : alllmp())
    if ((t.l - t.m) % 2 == 1) {
      inclfunc(t.l, t.m, t.p, 0.0, f, df);
      EXPECT_EQ(f, 0.0) << t.l << t.m << t.p;
    }
}

TEST(XpResonanceFunctions, InclinationDerivativeMatchesDifferences) {
  // Central differences with h = 1e-6 have truncation near h^2 and rounding near 1e-10, so the
  // 1e-8 relative tolerance covers both.
  const double h = 1e-6;
  for (const Lmp& t : alllmp())
    for (double i : {0.2, 0.9, 1.7, 2.6}) {
      double f, df, fp, fm, d;
      inclfunc(t.l, t.m, t.p, i, f, df);
      inclfunc(t.l, t.m, t.p, i + h, fp, d);
      inclfunc(t.l, t.m, t.p, i - h, fm, d);
      EXPECT_NEAR(df, (fp - fm) / (2 * h), 1e-8 * (1 + std::fabs(df))) << t.l << t.m << t.p << " i " << i;
    }
}

TEST(XpResonanceFunctions, EccentricityQuotedCoefficients) {
  const Hansenseries* g200 = hansenseries(2, 0, 0);
  ASSERT_NE(g200, nullptr);
  // c[j] is the coefficient of e^j; the leading term of G(2,0,0) is exactly 1.
  EXPECT_EQ(g200->c[0], 1.0);
  EXPECT_DOUBLE_EQ(g200->c[2], -2.5);
  EXPECT_DOUBLE_EQ(g200->c[4], 0.8125);
  EXPECT_DOUBLE_EQ(g200->c[6], -35.0 / 288.0);
  EXPECT_DOUBLE_EQ(g200->c[8], -5.0 / 576.0);
  EXPECT_DOUBLE_EQ(g200->c[10], -49.0 / 3600.0);
  // The quoted figure carries the rounding of a floating-point evaluation.
  EXPECT_NEAR(g200->c[26], -0.00449614390797992, 1e-12 * 0.0045);
  const Hansenseries* g410 = hansenseries(4, 1, 0);
  ASSERT_NE(g410, nullptr);
  EXPECT_DOUBLE_EQ(g410->c[4], 4.0625);
  EXPECT_NEAR(g410->c[6], 7.72222222222222, 1e-13);
  EXPECT_NEAR(g410->c[26], 164.577098036794, 1e-11);
  const Hansenseries* g30m1 = hansenseries(3, 0, -1);
  ASSERT_NE(g30m1, nullptr);
  EXPECT_DOUBLE_EQ(g30m1->c[1], -1.0);
  EXPECT_DOUBLE_EQ(g30m1->c[3], 1.25);
  EXPECT_DOUBLE_EQ(g30m1->c[5], -7.0 / 48.0);
  // Only powers of the parity of q from |q| on, cut after e^26 / e^27.
  for (const Hansenseries& s : kHansenseries)
    for (int j = 0; j < 28; ++j) {
      // A power is allowed from |q| on, with the parity of q, up to 26 for even q and 27 for odd.
      // For q = -1 that is j = 1, 3, ..., 27; every other entry must be 0.
      const bool allowed = j >= std::abs(s.q) && (j - s.q) % 2 == 0 && j <= (s.q % 2 == 0 ? 26 : 27);
      if (!allowed) {
        EXPECT_EQ(s.c[j], 0.0) << s.l << s.p << s.q << " e^" << j;
      }
    }
}

TEST(XpResonanceFunctions, EccentricityMatchesHansenIntegral) {
  for (const Lpq& t : alllpq())
    for (double e : {0.05, 0.2, 0.4}) {
      double g, dg;
      // Fails the test at once if any listed term has no eccentricity function.
      ASSERT_TRUE(eccfunc(t.l, t.p, t.q, e, g, dg));
      const double ref = hansenquad(t.l, t.p, t.q, e);
      // The series is cut at e^26/e^27: its remainder is negligible below
      // e = 0.2 and small at 0.4.
      const double tol = e < 0.3 ? 1e-12 : 1e-6 * (1 + std::fabs(ref));
      EXPECT_NEAR(g, ref, tol) << t.l << t.p << t.q << " e " << e;
    }
}

TEST(XpResonanceFunctions, EccentricityAtZeroAndDerivative) {
  for (const Lpq& t : alllpq()) {
    double g, dg;
    eccfunc(t.l, t.p, t.q, 0.0, g, dg);
    // At e = 0 only c[0] survives, and only a q = 0 series may carry c[0]; the derivative there is
    // c[1], allowed only for |q| = 1.
    EXPECT_EQ(g, t.q == 0 ? 1.0 : 0.0);
    if (std::abs(t.q) != 1) {
      EXPECT_EQ(dg, 0.0);
    }
    const double e = 0.15, h = 1e-6;
    double gp, gm, d;
    eccfunc(t.l, t.p, t.q, e, g, dg);
    eccfunc(t.l, t.p, t.q, e + h, gp, d);
    eccfunc(t.l, t.p, t.q, e - h, gm, d);
    EXPECT_NEAR(dg, (gp - gm) / (2 * h), 1e-7 * (1 + std::fabs(dg)));
  }
  double g, dg;
  eccfunc(3, 0, -1, 0.0, g, dg);
  // The series for (3, 0, -1) has c[1] = -1, so the slope at e = 0 is -1.
  EXPECT_EQ(dg, -1.0);
}

TEST(XpResonanceTables, FillAndShare) {
  Srezxp t0;
  // Sentinel: type 0 must clear it, since the loop below requires all 420 entries of every table
  // to be zero.
  t0.f[5] = 7.0;
  gecc(0.1, 0, t0);
  fi(0.5, t0);
  for (int k = 0; k < 420; ++k) {
    ASSERT_EQ(t0.f[k], 0.0);
    ASSERT_EQ(t0.g[k], 0.0);
    ASSERT_EQ(t0.dfdi[k], 0.0);
    ASSERT_EQ(t0.dgde[k], 0.0);
  }
  Srezxp t1, t2, t4;
  gecc(0.02, 1, t1);
  gecc(0.02, 2, t2);
  gecc(0.02, 4, t4);
  EXPECT_EQ(t1.restype, 1);
  // The same slot must hold identical values whatever the type, so types 1, 2 and 4 share one (4,
  // 1, 0) entry.
  const int at = residx(4, 1, 0);
  EXPECT_NE(t1.g[at], 0.0);
  EXPECT_EQ(t1.g[at], t2.g[at]);
  EXPECT_EQ(t1.g[at], t4.g[at]);
  EXPECT_EQ(t1.dgde[at], t4.dgde[at]);
  fi(0.1, t1);
  double f, df;
  inclfunc(2, 2, 1, 0.1, f, df);
  EXPECT_EQ(t1.f[residx(2, 2, 1)], f);
  EXPECT_EQ(t1.dfdi[residx(2, 2, 1)], df);
  // Entries the type does not use stay 0: (5, 2) belongs to type 2 only.
  EXPECT_EQ(t1.f[residx(5, 2, 0)], 0.0);
}

// ---------------------------------------------------------------------------
// Geopotential rates

TEST(XpGeopot, CoefficientTablePositions) {
  // The coefficients are packed at l(l+1)/2 - 2 + m: (2, 0) at 1 and (2, 2) at 3, the same packing
  // kaulaR uses.
  EXPECT_NEAR(cnm[1], -0.00108262668355315, 1e-17);
  EXPECT_NEAR(cnm[3], 1.57446037456404e-06, 1e-19);
  EXPECT_NEAR(snm[3], -9.03803806638557e-07, 1e-19);
  // The zonal entries are -J_n of the EGM-96 record.
  EXPECT_NEAR(-cnm[1], egm96.j2, 1e-15);
}

TEST(XpGeopot, ZonalRatesIdentityAndMeanMotion) {
  std::mt19937_64 rng(7);
  // Inclinations stay 0.05 away from 0 and pi, so sin i never gets close to zero.
  std::uniform_real_distribution<double> ua(1.05, 8.0), ue(0.0, 0.7), ui(0.05, kPi - 0.05), uw(0.0, 2 * kPi);
  for (int k = 0; k < 2000; ++k) {
    Keplerianelts kep;
    kep.a = ua(rng);
    kep.e = ue(rng);
    kep.incli = ui(rng);
    kep.omega = uw(rng);
    kep.node = uw(rng);
    kep.ma = uw(rng);
    const double n = egm96.ke / std::pow(kep.a, 1.5);
    Xprates r{};
    gdotz(r, kep, n);
    // Zonal terms leave the mean motion unchanged, so its word must be exactly 0.
    EXPECT_EQ(r[XPR_NDOT], 0.0);
    // Zonal harmonics conserve the polar angular momentum component
    // sqrt(a (1 - e^2)) cos i: (1 - e^2) sin i di/dt + e cos i de/dt = 0.
    const double b2 = 1 - kep.e * kep.e;
    const double t1 = b2 * std::sin(kep.incli) * r[XPR_IDOT];
    const double t2 = kep.e * std::cos(kep.incli) * r[XPR_EDOT];
    // The 1e-25 floor covers orbits where both terms are near zero.
    EXPECT_NEAR(t1 + t2, 0.0, 1e-12 * (std::fabs(t1) + std::fabs(t2)) + 1e-25);
  }
}

TEST(XpGeopot, ZonalSecularRatesLeadWithJ2) {
  // The first-order J2 secular rates dominate; the rest (J2^2, J3..J5) is
  // of order 1e-3 of them.
  for (double i : {0.3, 0.9, 1.7}) {
    Keplerianelts kep;
    kep.a = 1.1;
    kep.e = 0.01;
    kep.incli = i;
    kep.omega = 0.4;
    const double n = egm96.ke / std::pow(kep.a, 1.5);
    Xprates r{};
    gdotz(r, kep, n);
    // Semilatus rectum p in Earth radii; the three rates below are the first-order J2 secular
    // rates in canonical units.
    const double p = kep.a * (1 - kep.e * kep.e);
    const double s = std::sin(i), c = std::cos(i), b = std::sqrt(1 - kep.e * kep.e);
    const double nodedot = -1.5 * n * egm96.j2 / (p * p) * c;
    const double wdot = 0.75 * n * egm96.j2 / (p * p) * (4 - 5 * s * s);
    const double mdot = 0.75 * n * egm96.j2 / (p * p) * b * (2 - 3 * s * s);
    // This word holds sin i times the node rate; the next holds the sum of the node, perigee and
    // mean anomaly rates.
    EXPECT_NEAR(r[XPR_SINODE], s * nodedot, 5e-3 * std::fabs(nodedot));
    EXPECT_NEAR(r[XPR_LDOT], nodedot + wdot + mdot, 5e-3 * (std::fabs(nodedot) + std::fabs(wdot) + std::fabs(mdot)));
  }
}

TEST(XpGeopot, TesseralTypeZeroGivesZeros) {
  Srezxp t;
  gecc(0.01, 0, t);
  Keplerianelts kep;
  kep.a = 6.6;
  kep.e = 0.01;
  kep.incli = 0.1;
  Xprates r;
  // Sentinel: every word must be overwritten with 0 for a type 0 table.
  r.fill(5.0);
  tesral(r, kep, 1.0, t);
  for (double v : r) EXPECT_EQ(v, 0.0);
}

namespace {
// Disturbing function of one Kaula term with F and G at the given i and e.
double kaulaR(int l, int m, int p, int q, double a, double e, double i, double node, double w, double M,
              double theta) {
  double f, df, g, dg;
  inclfunc(l, m, p, i, f, df);
  eccfunc(l, p, q, e, g, dg);
  // Packed index of (l, m), e.g. (3, 2) gives 6 - 2 + 2 = 6.
  const int cs = l * (l + 1) / 2 - 2 + m;
  // The Kaula phase (l-2p) w + (l-2p+q) M + m (node - theta); even l - m takes C cos + S sin, odd
  // l - m takes C sin - S cos.
  const double psi = (l - 2 * p) * w + (l - 2 * p + q) * M + m * (node - theta);
  const double A = ((l - m) % 2 == 0) ? cnm[cs] * std::cos(psi) + snm[cs] * std::sin(psi)
                                      : cnm[cs] * std::sin(psi) - snm[cs] * std::cos(psi);
  const double ke2 = egm96.ke * egm96.ke;
  // ke^2 is the gravitational parameter in canonical units with Earth radius 1, so this is mu/a
  // (R/a)^l F G A.
  return ke2 / a * std::pow(1.0 / a, l) * f * g * A;
}
}  // namespace

TEST(XpGeopot, KaulaTermMatchesLagrangeEquations) {
  const double a = 6.61, e = 0.12, i = 0.6, node = 1.1, w = 2.3, M = 0.7, theta = 4.0;
  const double ke = egm96.ke, n = ke / std::pow(a, 1.5);
  const double eta = std::sqrt(1 - e * e), si = std::sin(i), ci = std::cos(i);
  for (const Lmp& t : alllmp()) {
    // every q this (l, m, p) is used with
    for (const Lpq& u : alllpq()) {
      if (u.l != t.l || u.p != t.p) continue;
      // Only terms whose mean-anomaly multiple l - 2p + q is at most 12 in size are checked.
      if (std::abs((t.l - 2 * t.p + u.q)) > 12) continue;
      const int q = u.q;
      const auto R = [&](double da, double de, double di, double dn, double dw, double dm) {
        return kaulaR(t.l, t.m, t.p, q, a + da, e + de, i + di, node + dn, w + dw, M + dm, theta);
      };
      const double h = 1e-6;
      // Partial derivatives of the disturbing function in each element, by central differences
      // with step 1e-6.
      const double Ra = (R(h, 0, 0, 0, 0, 0) - R(-h, 0, 0, 0, 0, 0)) / (2 * h);
      const double Re = (R(0, h, 0, 0, 0, 0) - R(0, -h, 0, 0, 0, 0)) / (2 * h);
      const double Ri = (R(0, 0, h, 0, 0, 0) - R(0, 0, -h, 0, 0, 0)) / (2 * h);
      const double Rn = (R(0, 0, 0, h, 0, 0) - R(0, 0, 0, -h, 0, 0)) / (2 * h);
      const double Rw = (R(0, 0, 0, 0, h, 0) - R(0, 0, 0, 0, -h, 0)) / (2 * h);
      const double Rm = (R(0, 0, 0, 0, 0, h) - R(0, 0, 0, 0, 0, -h)) / (2 * h);
      const double na2 = n * a * a;
      // The Lagrange equations give the rates of a, e, i, node, perigee and mean anomaly (without
      // n), in that order; sums must follow the same order.
      const double ref[6] = {2 / (n * a) * Rm,
                             (1 - e * e) / (na2 * e) * Rm - eta / (na2 * e) * Rw,
                             ci / (na2 * eta * si) * Rw - 1 / (na2 * eta * si) * Rn,
                             1 / (na2 * eta * si) * Ri,
                             -ci / (na2 * eta * si) * Ri + eta / (na2 * e) * Re,
                             -(1 - e * e) / (na2 * e) * Re - 2 / (n * a) * Ra};
      Termrecord tr;
      tr.a = a;
      tr.e = e;
      tr.incli = i;
      tr.node = node;
      tr.omega = w;
      tr.ma = M;
      tr.n = n;
      double f, df, g, dg;
      inclfunc(t.l, t.m, t.p, i, f, df);
      eccfunc(t.l, t.p, q, e, g, dg);
      const int cs = t.l * (t.l + 1) / 2 - 2 + t.m;
      Elemrates sums{};
      // (l - m) % 2 selects the cosine or sine form of the phase term, as in kaulaR.
      szraterm(tr, t.l, t.m, t.p, q, cnm[cs], snm[cs], theta, (t.l - t.m) % 2, f, g, df, dg, sums);
      double scale = 0;
      // The tolerance scales with the largest rate, so small words are not held to a tighter
      // relative standard.
      for (double v : ref) scale = std::max(scale, std::fabs(v));
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(sums[k], ref[k], 1e-6 * scale) << t.l << t.m << t.p << q << " rate " << k;
    }
  }
}

TEST(XpGeopot, TesseralExactlyCircularEquatorialIsFinite) {
  Srezxp t;
  gecc(0.0, 1, t);
  fi(0.0, t);
  Keplerianelts kep;
  // a = (ke / n)^(2/3) with n equal to the Earth's rotation rate, so the orbit is geosynchronous
  // while e and i are exactly 0.
  kep.a = std::pow(egm96.ke / 0.0043752690880113, 2.0 / 3.0);
  Xprates r{};
  tesral(r, kep, 0.3, t);
  for (double v : r) EXPECT_TRUE(std::isfinite(v));
  // At exact resonance the tesseral terms still change the mean motion.
  EXPECT_NE(r[XPR_NDOT], 0.0);
}

TEST(XpGeopot, GeostationaryEquilibriumLongitudes) {
  // A geostationary satellite drifts in longitude with d^2 lambda/dt^2 =
  // dn/dt; the stable points of the Earth's ellipticity lie near 75 E and
  // 105 W.
  const double nE = 0.0043752690880113;
  Srezxp t;
  gecc(0.0005, 1, t);
  fi(0.001, t);
  Keplerianelts kep;
  kep.a = std::pow(egm96.ke / nE, 2.0 / 3.0);
  kep.e = 0.0005;
  kep.incli = 0.001;
  std::vector<double> stable;
  double prev = 0.0, prevlon = 0.0;
  // 3601 samples 0.1 deg apart cover one full turn of longitude.
  for (int k = 0; k <= 3600; ++k) {
    const double lon = 2 * kPi * k / 3600.0;
    kep.ma = lon;  // theta = 0, node = omega = 0: lambda = M
    Xprates r{};
    tesral(r, kep, 0.0, t);
    // Records, in degrees, the midpoint of each interval where dn/dt goes from positive to zero or
    // below.
    if (k > 0 && prev > 0 && r[XPR_NDOT] <= 0) stable.push_back(0.5 * (lon + prevlon) * 180 / kPi);
    prev = r[XPR_NDOT];
    prevlon = lon;
  }
  // dn/dt falling through zero marks the stable points (the drift rate
  // n - nE then opposes the displacement).
  ASSERT_EQ(stable.size(), 2u);
  EXPECT_NEAR(stable[0], 75.1, 2.0);
  // 105.3 W is 254.7 deg on the 0..360 scale the scan uses.
  EXPECT_NEAR(stable[1], 360 - 105.3, 2.0);
}
