// SGP4-XP core: records and step cache, the accumulated force effects, the
// integrator and the output stage, checked with closed-form right-hand sides
// and internal consistency.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "ElsetConversion.hpp"
#include "Sgp4Processing.hpp"
#include "XpIntegrator.hpp"
#include "XpPartials.hpp"
#include "XpPredict.hpp"
#include "XpSetup.hpp"
#include "XpTypes.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "pelorin_xp_testing.hpp"
#include "ulmeth.h"

using namespace pelorin;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kEpoch = 27000.25;  // 2023 Dec 3.25

std::string lasterror() {
  char buf[513] = {};
  GetLastErrMsg(buf);
  return std::string(buf);
}

Keplerianelts leo(double n = kTwoPi / 90.0, double e = 0.001, double incli = 0.9) {
  Keplerianelts k;
  k.a = corvane::n2a(n, egm96.ke);
  k.e = e;
  k.incli = incli;
  k.ma = 1.0;
  k.node = 2.0;
  k.omega = 0.5;
  return k;
}

// A satellite object of element type 4 set up with the given force models.
Sgp4object makexp(const Keplerianelts& k, const Xpmodels& models, int32_t& err, double bterm = 0.0,
                  double agom = 0.0) {
  return xptest::makexp(k, kEpoch, bterm, agom, err, models);
}

// ---- closed-form right-hand sides ----

// Constant mean-motion rate: n = n0 + c t, L = L0 + n0 t + c t^2 / 2, which
// the third-order scheme and the cubic interpolation reproduce exactly.
constexpr double kNdot = 2e-9;
void constndot(Xprates& z, const Keplerianelts&, double) {
  z = {};
  z[XPR_NDOT] = kNdot;
}

// A nonlinear field: mean motion decaying with n^2, perigee turning with n.
void nonlinear(Xprates& z, const Keplerianelts& k, double n) {
  z = {};
  z[XPR_NDOT] = -3e-6 * n * n;
  z[XPR_EVARPI] = 1e-3 * n * k.e;
  z[XPR_SINODE] = -2e-4 * n * std::sin(k.incli);
  z[XPR_LDOT] = 1e-4 * n;
}

// First-order J2 secular rates: the mean orbit the short-period terms of
// the output stage are built around.
void j2secular(Xprates& z, const Keplerianelts& k, double n) {
  const double s = std::sin(k.incli), c = std::cos(k.incli);
  const double b2 = 1.0 - k.e * k.e, p = k.a * b2;
  const double f = n * egm96.j2 / (p * p);
  const double wdot = 0.75 * f * (4.0 - 5.0 * s * s), odot = -1.5 * f * c;
  const double mdot = 1.5 * f * std::sqrt(b2) * (1.0 - 1.5 * s * s);
  z = {};
  z[XPR_EVARPI] = k.e * (wdot + odot);
  z[XPR_SINODE] = s * odot;
  z[XPR_LDOT] = mdot + wdot + odot;
}

// Mean motion decaying fast: n = n0 / (1 + c n0 t).
constexpr double kDecay = 0.01;
void strongdecay(Xprates& z, const Keplerianelts&, double n) {
  z = {};
  z[XPR_NDOT] = -kDecay * n * n;
}

// Eccentricity growing at a fixed rate (reaches 1 within a few steps).
double gEdot = 0.0;
void growinge(Xprates& z, const Keplerianelts&, double) {
  z = {};
  z[XPR_EDOT] = gEdot;
}

Xpmodels modelswith(void (*g)(Xprates&, const Keplerianelts&, double)) {
  Xpmodels m;
  m.gdotz = g;
  return m;
}

struct Request {
  double u = 0;
  Keplerianelts mean;
  corvane::Posvelelts pv;
  int32_t err = 0;
};

Request request(Sgp4object& obj, double t, const Xpmodels& m) {
  Request r;
  sandu(obj, t, r.u, r.mean, r.pv, r.err, m);
  return r;
}

bool sameword(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectbitwise(const Request& a, const Request& b) {
  EXPECT_EQ(a.err, b.err);
  EXPECT_TRUE(sameword(a.u, b.u));
  EXPECT_TRUE(sameword(a.mean.a, b.mean.a) && sameword(a.mean.e, b.mean.e) && sameword(a.mean.ma, b.mean.ma) &&
              sameword(a.mean.node, b.mean.node) && sameword(a.mean.omega, b.mean.omega) &&
              sameword(a.mean.incli, b.mean.incli));
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(sameword(a.pv.pos[k], b.pv.pos[k])) << k;
    EXPECT_TRUE(sameword(a.pv.vel[k], b.pv.vel[k])) << k;
  }
}

Srpelts numbered() {
  Srpelts s;
  for (int k = 0; k < SRP_WORDS; ++k) s[k] = 1000.0 + k + 0.25;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records and step cache

TEST(XpCoreRecords, ResonanceTypeBands) {
  struct Case {
    double n;
    int32_t type;
  };
  const Case cases[] = {{0.0035003818, 0},
                        {std::nextafter(0.0035003818, 1.0), 1},
                        {0.0043752690880113, 1},
                        {0.0052505727, 4},
                        {0.0070007636, 2},
                        {0.007875859, 2},
                        {0.0105011454, 2},
                        {std::nextafter(0.0105011454, 1.0), 3},
                        {0.015751718, 3},
                        {std::nextafter(0.015751718, 1.0), 0},
                        {0.06, 0},
                        {-0.005, 0},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(getresonancetype(c.n), c.type) << c.n;
}

TEST(XpCoreRecords, FindIdxBracketsTimeMagnitudes) {
  for (double sign : {1.0, -1.0}) {
    Stepcolumns a;
    ASSERT_TRUE(a.create(Stepcolumns::kGrowth));
    for (int k = 0; k < 4; ++k) {
      Srpelts s{};
      s[SRP_TIME] = sign * 95.0 * k;
      ASSERT_TRUE(saveintegdata(s, k, a));
    }
    const double T[] = {10, 95, 150, 190, 285, 400};
    const int32_t want[] = {1, 2, 2, 3, 3, 3};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(findidx(3, T[j], a), want[j]) << T[j];
    for (double t : {0.0, 50.0, 95.0, 1e6}) EXPECT_EQ(findidx(1, t, a), 1);
    EXPECT_EQ(findidx(0, 10.0, a), 0);
  }
}

TEST(XpCoreRecords, FindIdxAgreesWithLinearSearch) {
  Stepcolumns a;
  ASSERT_TRUE(a.create(Stepcolumns::kGrowth));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> step(50.0, 200.0);
  double t = 0;
  const int count = 137;
  std::vector<double> times{0.0};
  for (int k = 1; k <= count; ++k) times.push_back(t += step(rng));
  for (int k = 0; k <= count; ++k) {
    Srpelts s{};
    s[SRP_TIME] = times[k];
    saveintegdata(s, k, a);
  }
  std::uniform_real_distribution<double> req(0.0, times.back());
  for (int j = 0; j < 2000; ++j) {
    const double T = j < 138 ? times[j] : req(rng);
    int32_t want = count;
    for (int k = 1; k <= count; ++k)
      if (times[k - 1] <= T && T < times[k]) want = k;
    if (T == 0.0) want = 1;
    EXPECT_EQ(findidx(count, T, a), want) << T;
  }
}

TEST(XpCoreRecords, SaveRetrieveRoundTripAndGrowth) {
  Stepcolumns a;
  ASSERT_TRUE(a.create(Stepcolumns::kGrowth));
  EXPECT_EQ(a.lastcol(), 500);
  std::vector<Srpelts> stored;
  for (int k = 0; k <= 500; ++k) {
    Srpelts s = numbered();
    for (double& w : s) w += 41.0 * k;
    stored.push_back(s);
    ASSERT_TRUE(saveintegdata(s, k, a));
  }
  EXPECT_EQ(a.time(7), stored[7][SRP_TIME]);
  Srpelts s = numbered();
  s.fill(-3.5);
  ASSERT_TRUE(saveintegdata(s, 501, a));
  EXPECT_EQ(a.lastcol(), 1000);
  for (int k = 0; k <= 500; ++k) {
    Srpelts back;
    retrieveintegdata(back, k, a);
    EXPECT_EQ(back, stored[k]) << k;
  }
  Srpelts back;
  retrieveintegdata(back, 501, a);
  EXPECT_EQ(back, s);

  // Columns not yet written read as zero.
  Stepcolumns fresh;
  ASSERT_TRUE(fresh.create(Stepcolumns::kGrowth));
  ASSERT_TRUE(saveintegdata(numbered(), 0, fresh));
  EXPECT_EQ(fresh.column(3), nullptr);
  EXPECT_EQ(fresh.time(3), 0.0);
  retrieveintegdata(back, 3, fresh);
  for (double w : back) EXPECT_EQ(w, 0.0);

  // An absent array or a negative column stores nothing.
  Stepcolumns absent;
  EXPECT_FALSE(saveintegdata(s, 0, absent));
  EXPECT_FALSE(saveintegdata(s, -1, a));
}

// The storage moves to larger buffers as columns are written, far apart or
// one after another: every stored column reads back word for word, every
// column between them reads zero, and copies and moves keep them all (a
// moved-from array is absent).
TEST(XpCoreRecords, ArraysKeepTheirColumnsThroughGrowthCopiesAndMoves) {
  auto stateof = [](int32_t k) {
    Srpelts s = numbered();
    for (double& w : s) w += 41.0 * k;
    return s;
  };
  const std::vector<int32_t> written = {0, 1, 2, 17, 40, 700, 701, 2600};
  Stepcolumns a;
  ASSERT_TRUE(a.create(Stepcolumns::kGrowth));
  for (int32_t k : written) ASSERT_TRUE(saveintegdata(stateof(k), k, a)) << k;
  ASSERT_EQ(a.lastcol(), 3000);
  auto expectcolumns = [&](const Stepcolumns& c, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(c.lastcol(), 3000);
    for (int32_t k = 0; k <= written.back(); ++k) {
      const bool stored = std::find(written.begin(), written.end(), k) != written.end();
      Srpelts back;
      retrieveintegdata(back, k, c);
      ASSERT_NE(c.column(k), nullptr) << k;
      if (stored) {
        EXPECT_EQ(back, stateof(k)) << k;
      } else {
        EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](double w) { return w == 0.0; })) << k;
      }
    }
    EXPECT_EQ(c.column(written.back() + 1), nullptr);
  };
  expectcolumns(a, "grown");
  Stepcolumns copied(a);
  expectcolumns(copied, "copy");
  Stepcolumns assigned;
  ASSERT_TRUE(assigned.create(Stepcolumns::kGrowth));
  ASSERT_TRUE(saveintegdata(numbered(), 5, assigned));
  assigned = a;
  expectcolumns(assigned, "copy-assigned over another array");
  Stepcolumns moved(std::move(copied));
  expectcolumns(moved, "moved");
  EXPECT_FALSE(copied.exists());  // a moved-from array is absent
  EXPECT_EQ(copied.column(0), nullptr);
  Stepcolumns moveassigned;
  moveassigned = std::move(moved);
  expectcolumns(moveassigned, "move-assigned");
  EXPECT_FALSE(moved.exists());
  // the copies are independent of the original
  ASSERT_TRUE(saveintegdata(numbered(), 17, a));
  expectcolumns(assigned, "copy after the original changed");
}

TEST(XpCoreRecords, CacheCopiesAreIndependentAndFreeKeepsCounts) {
  Srpeltsbuf c;
  ASSERT_TRUE(c.fwd.create(Stepcolumns::kGrowth));
  ASSERT_TRUE(c.bwd.create(Stepcolumns::kGrowth));
  c.initialised = 1;
  c.fwdcount = 3;
  c.bwdcount = 2;
  Srpelts s = numbered();
  saveintegdata(s, 3, c.fwd);
  Srpeltsbuf copy = c;
  s.fill(9.0);
  saveintegdata(s, 3, copy.fwd);
  Srpelts back;
  retrieveintegdata(back, 3, c.fwd);
  EXPECT_EQ(back, numbered());
  freesrpeltsbuf(c);
  EXPECT_FALSE(c.fwd.exists());
  EXPECT_FALSE(c.bwd.exists());
  EXPECT_EQ(c.initialised, 1);
  EXPECT_EQ(c.fwdcount, 3);
  EXPECT_EQ(c.bwdcount, 2);
  EXPECT_TRUE(copy.fwd.exists());
}

TEST(XpCoreRecords, InitSandyReordersAndReducesL) {
  corvane::Equinoctialelts q;
  q.af = 0.1;
  q.ag = 0.2;
  q.chi = 0.3;
  q.psi = 0.4;
  q.meanlon = -1.0;
  q.n = 0.06;
  Srpelts s = numbered();
  initsandy(q, 0.2236, s);
  EXPECT_EQ(s[SRP_ELTS + EQ_N], 0.06);
  EXPECT_EQ(s[SRP_ELTS + EQ_CHI], 0.3);
  EXPECT_EQ(s[SRP_ELTS + EQ_PSI], 0.4);
  EXPECT_EQ(s[SRP_ELTS + EQ_AF], 0.1);
  EXPECT_EQ(s[SRP_ELTS + EQ_AG], 0.2);
  EXPECT_NEAR(s[SRP_ELTS + EQ_L], kTwoPi - 1.0, 1e-15);
  for (int k = SRP_RATES; k < SRP_WORDS; ++k) EXPECT_EQ(s[k], 0.0) << k;
}

TEST(XpCoreRecords, SunMoonRecord) {
  Lsdata ls;
  getlsdata(ls, kEpoch, egm96.radius);
  EXPECT_EQ(ls.flag, 0);
  EXPECT_EQ(ls.reserved1, 0.0);
  EXPECT_EQ(ls.reserved2, 0.0);
  auto norm = [](const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  EXPECT_NEAR(norm(ls.sununit), 1.0, 1e-12);
  EXPECT_NEAR(norm(ls.moonunit), 1.0, 1e-12);
  // Early December: the Earth is near perihelion.
  EXPECT_NEAR(ls.sundistau2, 0.9713, 0.002);
  EXPECT_NEAR(ls.sundist, std::sqrt(ls.sundistau2) * 149597870.0 / egm96.radius, 1.0);
  EXPECT_GT(ls.moondist, 55.0);
  EXPECT_LT(ls.moondist, 64.0);
  EXPECT_NEAR(ls.obliq, 0.40904, 1e-4);
  // The true longitude points the ecliptic direction of the unit vector.
  const double ce = std::cos(ls.obliq), se = std::sin(ls.obliq);
  const Vec3 dir{std::cos(ls.sunlon), ce * std::sin(ls.sunlon), se * std::sin(ls.sunlon)};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(dir[k], ls.sununit[k], 1e-4);
}

// ---------------------------------------------------------------------------
// Accumulated effects

TEST(XpCorePartials, AccumulatorsIntegrateBlocksAndLIntegratesN) {
  Srpelts P{}, C{};
  for (int32_t base : {SRP_DRGBLOCK, SRP_RPBLOCK}) P[base + FB_N] = 1.0;
  C = P;
  g2sandint(P, C, 1.0);
  EXPECT_EQ(C[SRP_DRGACC + FB_N], 1.0);
  EXPECT_EQ(C[SRP_DRGACC + FB_L], 0.5);
  P = C;
  g2sandint(P, C, 1.0);
  EXPECT_EQ(C[SRP_DRGACC + FB_N], 2.0);
  EXPECT_EQ(C[SRP_DRGACC + FB_L], 2.0);
  EXPECT_EQ(C[SRP_RPACC + FB_N], 2.0);
  EXPECT_EQ(C[SRP_RPACC + FB_L], 2.0);
  for (int32_t k : {FB_CHI, FB_PSI, FB_AF, FB_AG, FB_E}) EXPECT_EQ(C[SRP_DRGACC + k], 0.0);

  Srpelts W = numbered(), S = numbered();
  for (double& w : S) w *= 3.0;
  Forceblock d{}, r{};
  g2sandintp(0.0, W, S, d, r);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(d[k], W[SRP_DRGACC + k]);
    EXPECT_EQ(r[k], W[SRP_RPACC + k]);
  }
  g2sandintp(1.0, W, S, d, r);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(d[k], S[SRP_DRGACC + k]);
    EXPECT_EQ(r[k], S[SRP_RPACC + k]);
  }
}

// ---------------------------------------------------------------------------
// Integrator

TEST(XpCoreIntegrator, TwoBodyMeanLongitudeIsLinear) {
  const Xpmodels none{};
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), none, err);
  ASSERT_EQ(err, 0);
  const Srpelts S0 = obj.xprec->epochstate;
  EXPECT_EQ(S0[SRP_RATES + EQ_L], S0[SRP_ELTS + EQ_N]);
  for (int k : {EQ_N, EQ_CHI, EQ_PSI, EQ_AF, EQ_AG}) EXPECT_EQ(S0[SRP_RATES + k], 0.0);
  for (double t : {0.0, 100.0, 1234.5, -777.0, 20000.0}) {
    Request r = request(obj, t, none);
    ASSERT_EQ(r.err, 0) << t;
    const Keplerianelts& m = r.mean;
    const double L = mod2pi(m.ma + m.omega + m.node);
    const double want = mod2pi(S0[SRP_ELTS + EQ_L] + S0[SRP_ELTS + EQ_N] * t);
    EXPECT_NEAR(std::remainder(L - want, kTwoPi), 0.0, 1e-11) << t;
    EXPECT_NEAR(m.a, obj.meankep.a, 1e-13);
    EXPECT_NEAR(m.e, obj.meankep.e, 1e-15);
    EXPECT_NEAR(m.incli, obj.meankep.incli, 1e-15);
  }
}

TEST(XpCoreIntegrator, ConstantRateIsIntegratedAndInterpolatedExactly) {
  const Xpmodels m = modelswith(constndot);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  ASSERT_EQ(err, 0);
  const double n0 = obj.xprec->epochstate[SRP_ELTS + EQ_N];
  const double L0 = obj.xprec->epochstate[SRP_ELTS + EQ_L];
  for (double t : {5000.0, 133.3, -2500.0, -10.0, 4321.0}) {
    Request r = request(obj, t, m);
    ASSERT_EQ(r.err, 0);
    const double nwant = n0 + kNdot * t;
    EXPECT_NEAR(obj.xpn, nwant, 1e-15) << t;  // no periodic displacement in these models
    const double L = r.mean.ma + r.mean.omega + r.mean.node;
    const double Lwant = L0 + n0 * t + 0.5 * kNdot * t * t;
    EXPECT_NEAR(std::remainder(L - Lwant, kTwoPi), 0.0, 2e-11) << t;
  }
  // Every cached state lies on the closed form, with its rates.
  const Srpeltsbuf& c = obj.xprec->stepcache;
  for (int k = 0; k <= c.fwdcount; ++k) {
    Srpelts s;
    retrieveintegdata(s, k, c.fwd);
    const double t = s[SRP_TIME];
    EXPECT_NEAR(s[SRP_ELTS + EQ_N], n0 + kNdot * t, 1e-15);
    EXPECT_NEAR(s[SRP_ELTS + EQ_L], L0 + n0 * t + 0.5 * kNdot * t * t, 1e-10);
    EXPECT_EQ(s[SRP_RATES + EQ_N], kNdot);
    EXPECT_EQ(s[SRP_RATES + EQ_L], s[SRP_ELTS + EQ_N]);
    if (k > 0) {
      Srpelts p;
      retrieveintegdata(p, k - 1, c.fwd);
      EXPECT_NEAR(t - p[SRP_TIME], calcsandestep(p), 1e-9);
    }
  }
}

TEST(XpCoreIntegrator, ThirdOrderConvergenceOfOneStep) {
  // Halving h must cut the error of one step about 16-fold (local error h^4).
  const Xpmodels m = modelswith(strongdecay);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(kTwoPi / 100.0, 0.01), m, err);
  ASSERT_EQ(err, 0);
  const Srpelts S0 = obj.xprec->epochstate;
  // Reference: many small steps.
  auto integrate = [&](double H, int steps) {
    Srpelts s = S0;
    for (int j = 0; j < steps; ++j) {
      double h = H / steps, n = 0;
      std::array<double, 6> y{};
      newrk4(obj, h, n, s, y, err, m);
      Derivs(obj, s[SRP_TIME] + h, 0, y, std::span<double, 6>(s.data() + SRP_RATES, 6), n,
             std::span<double, 7>(s.data() + SRP_DRGBLOCK, 7), std::span<double, 7>(s.data() + SRP_RPBLOCK, 7), err,
             m);
      std::copy(y.begin(), y.end(), s.begin());
      s[SRP_TIME] += h;
    }
    return s;
  };
  double prev = 0;
  for (double H : {400.0, 200.0, 100.0}) {
    const Srpelts one = integrate(H, 1), ref = integrate(H, 400);
    const double e = std::fabs(one[SRP_ELTS + EQ_L] - ref[SRP_ELTS + EQ_L]);
    if (prev > 0) {
      EXPECT_GT(prev / e, 12.0) << H;
      EXPECT_LT(prev / e, 20.0) << H;
    }
    prev = e;
  }
}

TEST(XpCoreIntegrator, CachedAndShuffledRequestsAreBitwiseEqual) {
  const Xpmodels m = modelswith(nonlinear);
  std::vector<double> times;
  for (int k = -40; k <= 40; ++k) times.push_back(k * 137.25);
  times.push_back(0.0);
  int32_t err = 0;
  // Fresh satellite for every time: the reference.
  std::vector<Request> fresh;
  for (double t : times) {
    Sgp4object o = makexp(leo(), m, err);
    fresh.push_back(request(o, t, m));
  }
  Sgp4object inc = makexp(leo(), m, err);
  for (size_t j = 0; j < times.size(); ++j) expectbitwise(request(inc, times[j], m), fresh[j]);
  std::vector<size_t> order(times.size());
  for (size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  Sgp4object shuf = makexp(leo(), m, err);
  for (size_t j : order) expectbitwise(request(shuf, times[j], m), fresh[j]);
  // The cache holds the same states whatever the order.
  const Srpeltsbuf &a = inc.xprec->stepcache, &b = shuf.xprec->stepcache;
  ASSERT_EQ(a.fwdcount, b.fwdcount);
  ASSERT_EQ(a.bwdcount, b.bwdcount);
  for (int k = 0; k <= a.fwdcount; ++k) {
    Srpelts x, y;
    retrieveintegdata(x, k, a.fwd);
    retrieveintegdata(y, k, b.fwd);
    EXPECT_EQ(std::memcmp(x.data(), y.data(), sizeof x), 0) << k;
  }
}

TEST(XpCoreIntegrator, DirectionsAreIndependent) {
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  ASSERT_FALSE(obj.xprec->stepcache.initialised);
  Request r0 = request(obj, 0.0, m);
  ASSERT_EQ(r0.err, 0);
  const Srpeltsbuf& c = obj.xprec->stepcache;
  EXPECT_EQ(c.initialised, 1);
  EXPECT_EQ(c.fwdcount, 0);
  EXPECT_EQ(c.bwdcount, 0);
  EXPECT_EQ(r0.mean.a, corvane::n2a(obj.xprec->epochstate[SRP_ELTS + EQ_N], egm96.ke));

  ASSERT_EQ(request(obj, -300.0, m).err, 0);
  EXPECT_EQ(c.fwdcount, 0);
  EXPECT_EQ(c.bwdcount, 2);
  Srpelts s;
  retrieveintegdata(s, 2, c.bwd);
  EXPECT_LE(s[SRP_TIME], -300.0);
  ASSERT_EQ(request(obj, 300.0, m).err, 0);
  EXPECT_EQ(c.fwdcount, 2);
  EXPECT_EQ(c.bwdcount, 2);
  // 90-minute orbit: one step of about 180 minutes covers t = 100.
  Sgp4object one = makexp(leo(), m, err);
  ASSERT_EQ(request(one, 100.0, m).err, 0);
  EXPECT_EQ(one.xprec->stepcache.fwdcount, 1);
  EXPECT_NEAR(one.xprec->stepcache.fwd.time(1), 180.0, 0.5);
  EXPECT_EQ(one.xprec->workstate[SRP_TIME], 0.0);
  EXPECT_EQ(one.xprec->epochstate[SRP_TIME], one.xprec->stepcache.fwd.time(1));
}

TEST(XpCoreIntegrator, LongPeriodStepsAndExactCachedTimes) {
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(kTwoPi / 1436.0, 0.0002, 0.001), m, err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(obj.initblock.mode, MODE_XPLONG);
  ASSERT_EQ(request(obj, 1000.0, m).err, 0);
  const Srpeltsbuf& c = obj.xprec->stepcache;
  ASSERT_EQ(c.fwdcount, 11);
  for (int k = 0; k <= c.fwdcount; ++k) EXPECT_EQ(c.fwd.time(k), 95.0 * k);
  // A request at a cached time gives that state's elements.
  Request r = request(obj, 570.0, m);
  Srpelts s;
  retrieveintegdata(s, 6, c.fwd);
  Keplerianelts k;
  corvane::Equinoctialelts q;
  q.n = s[0];
  q.chi = s[1];
  q.psi = s[2];
  q.af = s[3];
  q.ag = s[4];
  q.meanlon = s[5];
  corvane::eqnx2kep(k, q, egm96.ke);
  EXPECT_EQ(r.mean.a, k.a);
  EXPECT_EQ(r.mean.e, k.e);
  EXPECT_EQ(r.mean.incli, k.incli);
}

// A request cut short (its thread gone, in the child of a fork) may leave
// anything a request writes half written. Before the cache exists that is
// the arrays being made; after, the counts, what is kept past the arrays,
// every column past the epoch one and whatever of the record outside the
// cache a request changes (found by comparing the record after requests, so
// a field the theory comes to keep is covered without naming it): each is
// made torn between two requests' values or garbage. After the restart
// every request gives, word for word, what a satellite that never saw the
// cut gives, in any order, the accumulated force effects included.
TEST(XpCoreIntegrator, RestartAfterACutGivesWhatAnUninterruptedRunGives) {
  using Bytes = std::vector<unsigned char>;
  struct Case {
    const char* what;
    Keplerianelts k;
    std::vector<double> before;  // the requests before the cut one
  };
  const Case cases[] = {{"no request yet", leo(), {}},
                        {"forward", leo(), {500.5, 2000.25}},
                        {"both ways", leo(), {1500.0, -700.5, 300.25}},
                        {"long period, both ways", leo(kTwoPi / 1436.0, 0.0002, 0.001), {-3000.75, 4000.5}}};
  const std::vector<double> after = {2500.5, -900.25, 0.0, 150.75, 6000.0, -3100.5};
  const Xpmodels& m = xpforcemodels();
  enum Cut { TORN, GARBAGE };
  std::mt19937_64 rng(2024);
  // the record outside the step cache, as bytes
  auto outside = [](Xpdata& xp) {
    auto* at = reinterpret_cast<unsigned char*>(&xp);
    const std::size_t from = reinterpret_cast<unsigned char*>(&xp.stepcache) - at;
    return std::pair<unsigned char*, std::pair<std::size_t, std::size_t>>(at, {from, from + sizeof(Srpeltsbuf)});
  };
  auto bytesof = [&](Sgp4object& o) {
    auto [at, cache] = outside(*o.xprec);
    Bytes b(at, at + sizeof(Xpdata));
    std::fill(b.begin() + cache.first, b.begin() + cache.second, 0);
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t err = 0;
    Sgp4object fresh = makexp(c.k, m, err, 0.02, 0.05);
    ASSERT_EQ(err, 0);
    fresh.partials = 1;
    std::map<double, std::pair<Request, Xpdata>> want;
    for (double t : after) {
      Sgp4object alone = fresh;
      const Request r = request(alone, t, m);
      ASSERT_EQ(r.err, 0) << t << lasterror();
      want.emplace(t, std::pair<Request, Xpdata>(r, *alone.xprec));
    }
    // the run up to the cut, and the record a request after it leaves
    Sgp4object run = fresh;
    std::vector<bool> written(sizeof(Xpdata), false);
    Bytes last = bytesof(run);
    for (double t : c.before) {
      ASSERT_EQ(request(run, t, m).err, 0);
      const Bytes now = bytesof(run);
      for (std::size_t i = 0; i < now.size(); ++i) written[i] = written[i] || now[i] != last[i];
      last = now;
    }
    Sgp4object next = run;
    ASSERT_EQ(request(next, after.back() * 1.5, m).err, 0);
    const Bytes then = bytesof(next);
    for (std::size_t i = 0; i < then.size(); ++i) written[i] = written[i] || then[i] != last[i];
    const auto nwritten = std::count(written.begin(), written.end(), true);
    EXPECT_TRUE(c.before.empty() || nwritten >= static_cast<long>(sizeof(Srpelts))) << nwritten;

    for (Cut cut : {TORN, GARBAGE}) {
      SCOPED_TRACE(cut == TORN ? "torn" : "garbage");
      Sgp4object obj = run;
      Xpdata& xp = *obj.xprec;
      Srpeltsbuf& cache = xp.stepcache;
      auto word = [&](auto now, auto later) {
        using T = decltype(now);
        if (cut == TORN) return (rng() & 1) != 0 ? later : now;
        T v;
        const uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
        return v;
      };
      if (cache.initialised == 0) {
        // cut while making the arrays: the forward one made, the backward not
        ASSERT_TRUE(cache.fwd.create(Stepcolumns::kGrowth));
      } else {
        auto [at, range] = outside(xp);
        for (std::size_t i = 0; i < written.size(); ++i)
          if (written[i] && (i < range.first || i >= range.second)) at[i] = word(at[i], then[i]);
        cache.fwdcount = word(cache.fwdcount, next.xprec->stepcache.fwdcount);
        cache.bwdcount = word(cache.bwdcount, next.xprec->stepcache.bwdcount);
        for (Farsteps* far : {&cache.fwdfar, &cache.bwdfar}) {
          far->reached = word(far->reached, far->reached + 7);
          far->windowstart = word(far->windowstart, far->windowstart + 3);
          for (int w = 0; w < SRP_WORDS; ++w) {
            far->from[w] = word(far->from[w], 1.0);
            far->to[w] = word(far->to[w], 2.0);
          }
        }
        for (Stepcolumns* array : {&cache.fwd, &cache.bwd}) {
          for (int32_t k = 1; array->column(k) != nullptr; ++k) {
            double* col = array->writable(k);
            for (int w = 0; w < Stepcolumns::kRows; ++w) col[w] = word(col[w], col[w] * 1.5);
          }
        }
      }
      obj.xpn = word(obj.xpn, 0.06);
      xprestartfromepoch(xp);
      std::vector<double> order = after;
      std::shuffle(order.begin(), order.end(), rng);
      for (double t : order) {
        SCOPED_TRACE(t);
        const Request r = request(obj, t, m);
        expectbitwise(r, want.at(t).first);
        const Xpdata& own = want.at(t).second;
        EXPECT_EQ(std::memcmp(xp.dragpartials.data(), own.dragpartials.data(), sizeof own.dragpartials), 0);
        EXPECT_EQ(std::memcmp(xp.rppartials.data(), own.rppartials.data(), sizeof own.rppartials), 0);
      }
    }
  }
}

TEST(XpCoreIntegrator, CopiedSatelliteKeepsItsOwnCache) {
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  ASSERT_EQ(request(obj, 500.0, m).err, 0);
  const int32_t before = obj.xprec->stepcache.fwdcount;
  Sgp4object copy = obj;
  ASSERT_EQ(request(copy, 5000.0, m).err, 0);
  EXPECT_EQ(obj.xprec->stepcache.fwdcount, before);
  EXPECT_GT(copy.xprec->stepcache.fwdcount, before);
  EXPECT_EQ(obj.xprec->stepcache.fwd.lastcol(), 500);
}

TEST(XpCoreIntegrator, NoForceCoefficientsLeaveBlocksZero) {
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  ASSERT_EQ(request(obj, 3000.0, m).err, 0);
  obj.partials = 1;
  ASSERT_EQ(request(obj, 6000.0, m).err, 0);
  const Srpeltsbuf& c = obj.xprec->stepcache;
  for (int k = 0; k <= c.fwdcount; ++k) {
    Srpelts s;
    retrieveintegdata(s, k, c.fwd);
    for (int w = SRP_RPACC; w < SRP_WORDS; ++w) EXPECT_EQ(s[w], 0.0) << k << " " << w;
  }
  for (double d : obj.xprec->dragpartials) EXPECT_EQ(d, 0.0);
}

TEST(XpCoreIntegrator, FailingStageCutsStepThenReportsHyperbolic) {
  gEdot = 1e-3;
  const Xpmodels m = modelswith(growinge);
  int32_t err = 0;
  Keplerianelts k = leo(kTwoPi / 90.0, 0.9, 0.5);
  k.omega = 0.0;
  k.node = 0.0;
  Sgp4object obj = makexp(k, m, err);
  ASSERT_EQ(err, 0);
  Request r = request(obj, 100.0, m);
  EXPECT_EQ(r.err, GP_ERR_EHYPERPOLIC);
  EXPECT_NE(lasterror().find("Derivs: corrected eccentricity hyperbolic"), std::string::npos);
  const Srpeltsbuf& c = obj.xprec->stepcache;
  ASSERT_EQ(c.fwdcount, 1);  // the step cut to 90 minutes stays cached
  EXPECT_EQ(c.fwd.time(1), 90.0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(r.pv.pos[j], 0.0);
  // Inside the cached step the request still succeeds.
  EXPECT_EQ(request(obj, 45.0, m).err, 0);
}

TEST(XpCoreIntegrator, InvalidTimesChangeNothing) {
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e12}) {
    Request r = request(obj, t, m);
    EXPECT_EQ(r.err, GP_ERR_FAILED) << t;
    EXPECT_FALSE(lasterror().empty());
    EXPECT_EQ(obj.xprec->stepcache.initialised, 0);
  }
}

TEST(XpCoreIntegrator, RateEvaluationRefusals) {
  const Xpmodels m{};
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  std::array<double, 6> rates{}, y{};
  std::array<double, 7> d{}, p{};
  rates.fill(7.0);
  double n = 0;
  struct Case {
    std::array<double, 6> y;
    int32_t err;
    const char* msg;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{0.06, 0.1, 0.1, 1.2, 0.0, 1.0}, 4, "Derivs: corrected eccentricity hyperbolic"},
      {{0.06, 0.1, 0.1, 1.0, 0.0, 1.0}, 4, "Derivs: corrected eccentricity hyperbolic"},
      {{-0.06, 0.1, 0.1, 0.1, 0.0, 1.0}, 9, "Derivs: corrected mean-motion negative"},
      {{nan, 0.1, 0.1, 0.1, 0.0, 1.0}, 9, "Derivs: corrected mean-motion negative"},
      {{0.06, 0.1, 0.1, nan, 0.0, 1.0}, 4, "Derivs: corrected eccentricity hyperbolic"},
  };
  for (const Case& c : cases) {
    y = c.y;
    Derivs(obj, 10.0, 1, y, rates, n, d, p, err, m);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(lasterror().rfind(c.msg, 0), 0u) << lasterror();
    for (double r : rates) EXPECT_EQ(r, 7.0);
  }
}

// ---------------------------------------------------------------------------
// Output stage

TEST(XpCorePredict, HermiteIsExactForCubicsAndFallsBackToLinear) {
  const Xpmodels none{};
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), none, err);
  // Elements and rates on cubics between t0 = 100 and t1 = 280.
  const double t0 = 100.0, h = 180.0;
  auto poly = [](int k, double t) { return 0.01 * (k + 1) + 1e-5 * t - 2e-8 * (k + 1) * t * t + 3e-11 * t * t * t; };
  auto dpoly = [](int k, double t) { return 1e-5 - 4e-8 * (k + 1) * t + 9e-11 * t * t; };
  Srpelts W{}, S{};
  W[SRP_TIME] = t0;
  S[SRP_TIME] = t0 + h;
  for (int k = 0; k < 6; ++k) {
    W[k] = poly(k, t0) + (k == 0 ? 0.06 : 0.0);
    S[k] = poly(k, t0 + h) + (k == 0 ? 0.06 : 0.0);
    W[SRP_RATES + k] = dpoly(k, t0);
    S[SRP_RATES + k] = dpoly(k, t0 + h);
  }
  for (double t : {100.0, 150.0, 233.3, 280.0}) {
    std::array<double, 6> y{};
    int32_t status = 0;
    double u = 0, hh = h;
    Keplerianelts mk;
    corvane::Posvelelts pv;
    sandpred(obj, obj.xpn, y, t, hh, W, SANDPRED_PREDICT, S, err, status, u, mk, pv, none);
    ASSERT_EQ(err, 0);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(y[k], poly(k, t) + (k == 0 ? 0.06 : 0.0), 1e-15) << t << " " << k;
  }
  // A cubic whose mean motion dips below zero inside the step: linear.
  Srpelts W2 = W, S2 = S;
  W2[SRP_RATES + EQ_N] = -0.01;
  S2[SRP_RATES + EQ_N] = 0.01;
  std::array<double, 6> y{};
  int32_t status = 0;
  double u = 0, hh = h;
  Keplerianelts mk;
  corvane::Posvelelts pv;
  sandpred(obj, obj.xpn, y, t0 + 0.5 * h, hh, W2, SANDPRED_PREDICT, S2, err, status, u, mk, pv, none);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(y[k], 0.5 * (W2[k] + S2[k]), 1e-16);
}

TEST(XpCorePredict, ChecksAndStatus) {
  const Xpmodels none{};
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), none, err);
  Srpelts S = obj.xprec->epochstate;
  struct Case {
    double n, af;
    int32_t err, status;
  };
  const double n90 = kTwoPi / 90.0;
  const Case cases[] = {
      {n90, 0.001, 0, 0},
      {n90, 0.3, 0, 2},     // perigee below the surface
      {1e-13, 0.001, 9, 0}, // mean motion not positive
      {n90, 1.0, 4, 0},     // parabolic
      {n90, 0.0, 0, 0},     // circular: e floored
  };
  for (const Case& c : cases) {
    Srpelts s = S;
    s[SRP_ELTS + EQ_N] = c.n;
    s[SRP_ELTS + EQ_AF] = c.af;
    s[SRP_ELTS + EQ_AG] = 0.0;
    Srpelts w = s;
    std::array<double, 6> y{};
    int32_t status = 0;
    double u = -1.0, h = 0.0;
    Keplerianelts mk;
    corvane::Posvelelts pv;
    sandpred(obj, obj.xpn, y, 0.0, h, w, SANDPRED_PREDICT, s, err, status, u, mk, pv, none);
    EXPECT_EQ(err, c.err) << c.af;
    EXPECT_EQ(status, c.status) << c.af;
    if (c.err != 0) {
      EXPECT_EQ(pv.pos[0], 0.0);
      EXPECT_EQ(u, -1.0);
    } else {
      EXPECT_GE(mk.e, 1e-12);
      EXPECT_GT(std::fabs(pv.pos[0]) + std::fabs(pv.pos[1]), 0.5);
    }
  }
}

TEST(XpCorePredict, VelocityMatchesPositionDifferences) {
  // With the secular J2 motion of the mean orbit the output velocity is the
  // rate of the output position.
  const Xpmodels m = modelswith(j2secular);
  for (double e : {0.001, 0.1, 0.6}) {
    int32_t err = 0;
    Keplerianelts k = leo(kTwoPi / (e > 0.5 ? 700.0 : 100.0), e, 1.1);
    Sgp4object obj = makexp(k, m, err);
    ASSERT_EQ(err, 0);
    for (double t : {37.0, 411.0, 2000.0}) {
      const double dt = 1e-3;
      Request a = request(obj, t - dt, m), b = request(obj, t + dt, m), c = request(obj, t, m);
      ASSERT_EQ(c.err, 0);
      double num = 0, den = 0;
      for (int j = 0; j < 3; ++j) {
        const double fd = (b.pv.pos[j] - a.pv.pos[j]) / (2 * dt) / egm96.ke;  // ER per 1/ke min
        num += (fd - c.pv.vel[j]) * (fd - c.pv.vel[j]);
        den += c.pv.vel[j] * c.pv.vel[j];
      }
      EXPECT_LT(std::sqrt(num / den), 1e-6) << e << " " << t;
    }
  }
}

TEST(XpCorePredict, ShortPeriodTermsAgreeWithBrouwerLyddaneMeanElements) {
  // Without forces the output is the mean orbit plus the J2 short-period
  // terms; the first-order osculating-to-mean conversion must get the mean
  // elements back to second order in J2.
  const Xpmodels none{};
  for (double incli : {0.3, 1.0, 1.7}) {
    int32_t err = 0;
    Keplerianelts k = leo(kTwoPi / 100.0, 0.01, incli);
    Sgp4object obj = makexp(k, none, err);
    ASSERT_EQ(err, 0);
    for (double t : {0.0, 31.0, 62.0}) {
      Request r = request(obj, t, none);
      ASSERT_EQ(r.err, 0);
      corvane::Posvelelts pvkm;
      for (int j = 0; j < 3; ++j) {
        pvkm.pos[j] = r.pv.pos[j] * egm96.radius;
        pvkm.vel[j] = r.pv.vel[j] / egm96.kmps2canon;
      }
      Keplerianelts osc, mean;
      corvane::pv2kep(osc, pvkm, egm96.mu, egm96.ke);
      corvane::keposc2mean(mean, osc);
      EXPECT_NEAR(osc.a, r.mean.a, 0.005) << "short-period terms present";
      EXPECT_NEAR(mean.a, r.mean.a, 3e-5) << incli << " " << t;
      EXPECT_NEAR(mean.incli, r.mean.incli, 3e-5) << incli << " " << t;
      EXPECT_NEAR(std::remainder(mean.node - r.mean.node, kTwoPi), 0.0, 3e-5) << incli << " " << t;
      const double Lm = mean.ma + mean.omega, Lr = r.mean.ma + r.mean.omega;
      EXPECT_NEAR(std::remainder(Lm - Lr, kTwoPi), 0.0, 5e-5) << incli << " " << t;
    }
  }
}

TEST(XpCoreSetup, NativeElementsOfTheEpochState) {
  const Xpmodels m = modelswith(constndot);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  ASSERT_EQ(err, 0);
  double eq[6], rt[6];
  ASSERT_EQ(xpnativeelts(obj, eq, rt), 0);
  const Srpelts& S = obj.xprec->epochstate;
  EXPECT_EQ(eq[0], S[EQ_AF]);
  EXPECT_EQ(eq[1], S[EQ_AG]);
  EXPECT_EQ(eq[2], S[EQ_CHI]);
  EXPECT_EQ(eq[3], S[EQ_PSI]);
  EXPECT_NEAR(eq[4], S[EQ_L] * 57.29577951308232, 1e-12);
  EXPECT_NEAR(eq[5], 16.0, 1e-9);  // 90-minute orbit
  EXPECT_NEAR(rt[4], 16.0 * 360.0, 1e-8);
  EXPECT_NEAR(rt[5], kNdot * 330023.68999535416, 1e-15);
  Sgp4object plain;
  EXPECT_EQ(xpnativeelts(plain, eq, rt), 2);
  for (double v : eq) EXPECT_EQ(v, 0.0);
}

TEST(XpCoreSetup, RepeatedSetUpStartsAFreshCache) {
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  ASSERT_EQ(request(obj, 2000.0, m).err, 0);
  obj.meankep.a *= 1.01;
  xpinit(obj, err, m);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(obj.xprec->stepcache.initialised, 0);
  EXPECT_NEAR(obj.xprec->epochstate[SRP_ELTS + EQ_N], corvane::a2n(obj.meankep.a, egm96.ke), 1e-15);
}

TEST(XpCoreSetup, WorkBuffersOfATemporarySatellite) {
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  Sgp4object obj = makexp(leo(), m, err);
  ASSERT_EQ(request(obj, 800.0, m).err, 0);
  Xpdata& xp = *obj.xprec;
  const Srpelts before = xp.epochstate;
  xpfreeworkbuffers(xp);
  for (int k = 0; k <= SRP_TIME; ++k) EXPECT_EQ(xp.epochstate[k], 0.0) << k;
  for (int k = 0; k < SRP_TIME; ++k) EXPECT_EQ(xp.workstate[k], 0.0) << k;
  for (int k = SRP_TIME + 1; k < SRP_WORDS; ++k) EXPECT_EQ(xp.epochstate[k], before[k]) << k;
  EXPECT_EQ(xp.stepcache.initialised, 0);
  EXPECT_EQ(xp.stepcache.fwdcount, 0);
  EXPECT_FALSE(xp.stepcache.fwd.exists());
  EXPECT_FALSE(xp.stepcache.bwd.exists());
}

TEST(XpCoreIntegrator, StepCacheHasABound) {
  // An orbit far inside the Earth takes steps of a few minutes: more of
  // them than one request may take are refused before any is taken.
  const Xpmodels none{};
  int32_t err = 0;
  Sgp4object obj = makexp(leo(2.0, 0.001, 0.9), none, err);
  ASSERT_EQ(err, 0);
  Request r = request(obj, 3.0e7, none);
  EXPECT_EQ(r.err, GP_ERR_FAILED);
  EXPECT_EQ(lasterror(), "sandu: Error - time needs more than 560000 integration steps from the epoch");
  EXPECT_EQ(obj.xprec->stepcache.fwdcount, 0);
  EXPECT_EQ(request(obj, 1000.0, none).err, 0);
}

TEST(XpCoreIntegrator, StepsPastAFullCacheAreTheSameInAnyOrder) {
  // Past the cache's last column the array stops growing; a state there is
  // the same whether it is asked for first, after stepping out to it, or
  // after a farther one, and states inside the cache are untouched by the
  // requests beyond it.
  const Xpmodels m = modelswith(nonlinear);
  int32_t err = 0;
  const Sgp4object fresh = makexp(leo(), m, err);
  ASSERT_EQ(err, 0);
  const double step = calcsandestep(fresh.xprec->epochstate);
  const double inside = 5000.5 * step, near = (kXpCacheSteps + 100.25) * step,
               far = (kXpCacheSteps + 3000.75) * step;
  auto at = [&](std::initializer_list<double> times) {
    Sgp4object obj = fresh;
    Request r;
    for (double t : times) r = request(obj, t, m);
    EXPECT_EQ(r.err, 0) << lasterror();
    EXPECT_LE(obj.xprec->stepcache.fwdcount, kXpCacheSteps);
    EXPECT_LE(obj.xprec->stepcache.fwd.lastcol(), kXpCacheSteps + Stepcolumns::kGrowth);
    return r;
  };
  auto same = [](const Request& a, const Request& b) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(sameword(a.pv.pos[k], b.pv.pos[k])) << k;
      EXPECT_TRUE(sameword(a.pv.vel[k], b.pv.vel[k])) << k;
    }
    EXPECT_TRUE(sameword(a.u, b.u));
  };
  const Request farfirst = at({far});
  same(farfirst, at({inside, near, far}));
  same(farfirst, at({near, far}));
  const Request nearonly = at({near});
  same(nearonly, at({far, near}));
  same(nearonly, at({near, near}));
  same(at({inside}), at({far, inside}));
  same(at({-near}), at({-far, -near}));
}

// The J2 secular field (a fixed mean motion, so steps of one length),
// counting its calls: three per integration step (two inside the
// Runge-Kutta step, one at its end), none in the output stage.
int64_t gRateCalls = 0;
void countedj2(Xprates& z, const Keplerianelts& k, double n) {
  ++gRateCalls;
  j2secular(z, k, n);
}

TEST(XpCoreIntegrator, FarRequestsStartFromTheNearestKeptState) {
  // Past the cache a request takes at most kXpMarkSteps steps up to the
  // farthest state reached (from the mark before it), none inside the
  // window of the last stretch or the farthest step, and gives the state a
  // fresh satellite asked for that time alone gives, word for word; the
  // steps xprequeststeps announces are those taken.
  const Xpmodels m = modelswith(countedj2);
  int32_t err = 0;
  const Sgp4object fresh = makexp(leo(), m, err);
  ASSERT_EQ(err, 0);
  const double step = calcsandestep(fresh.xprec->epochstate);
  const double far = (kXpCacheSteps + 5 * kXpMarkSteps + 300.5) * step;
  auto steps = [](Sgp4object& obj, double t, const Xpmodels& mm) {
    const int64_t before = gRateCalls;
    Request r = request(obj, t, mm);
    EXPECT_EQ(r.err, 0) << lasterror();
    EXPECT_EQ((gRateCalls - before) % 3, 0);
    return std::pair<Request, int64_t>(r, (gRateCalls - before) / 3);
  };
  auto alone = [&](double t) {
    Sgp4object obj = fresh;
    return steps(obj, t, m).first;
  };

  for (const double d : {1.0, -1.0}) {
    SCOPED_TRACE(d);
    Sgp4object obj = fresh;
    const int32_t announced = xprequeststeps(obj, d * far);
    const auto [farfirst, taken] = steps(obj, d * far, m);
    EXPECT_GT(taken, kXpCacheSteps + 5 * kXpMarkSteps);
    EXPECT_NEAR(announced, taken, 1);
    const Farsteps& kept = d > 0 ? obj.xprec->stepcache.fwdfar : obj.xprec->stepcache.bwdfar;
    EXPECT_EQ(kept.marks.size(), static_cast<std::size_t>((taken - kXpCacheSteps) / kXpMarkSteps));
    EXPECT_LE(kept.window.size(), static_cast<std::size_t>(kXpMarkSteps + 1));
    EXPECT_EQ(xprequeststeps(obj, d * far), 0);
    EXPECT_EQ(steps(obj, d * far, m).second, 0);

    // Going back from the far state, stretch by stretch and within one: at
    // most one stretch each, nothing for a time the last stretch holds.
    for (const double k : {4700.25, 3999.5, 2500.75, 2400.0, 150.5, 149.25}) {
      SCOPED_TRACE(k);
      const double t = d * (kXpCacheSteps + k) * step;
      const int32_t ahead = xprequeststeps(obj, t);
      const auto [r, n] = steps(obj, t, m);
      EXPECT_LE(n, kXpMarkSteps);
      EXPECT_NEAR(ahead, n, 1);
      expectbitwise(r, alone(t));
    }
    EXPECT_EQ(steps(obj, d * (kXpCacheSteps + 149.75) * step, m).second, 0);
    expectbitwise(steps(obj, d * far, m).first, farfirst);
    EXPECT_EQ(kept.marks.size(), static_cast<std::size_t>((taken - kXpCacheSteps) / kXpMarkSteps));
  }
}
