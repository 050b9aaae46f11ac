// SGP4-XP with its force models: agreement with SGP4 where both theories
// hold, forward-backward round trips, continuity across cached steps and
// internal consistency of position and velocity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ElsetConversion.hpp"
#include "Sgp4Processing.hpp"
#include "XpIntegrator.hpp"
#include "XpSetup.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin_xp_testing.hpp"
#include "tessaly_internal.hpp"
#include "ulmeth.h"

using namespace pelorin;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDeg = 0.017453292519943295;
constexpr double kEpoch = 27000.25;

struct Orbit {
  const char* name;
  double period;  // min
  double e, incli, node, omega, ma;  // angles in degrees
  double bterm, agom;
};

Keplerianelts kepof(const Orbit& o) {
  Keplerianelts k;
  k.a = corvane::n2a(kTwoPi / o.period, egm96.ke);
  k.e = o.e;
  k.incli = o.incli * kDeg;
  k.node = o.node * kDeg;
  k.omega = o.omega * kDeg;
  k.ma = o.ma * kDeg;
  return k;
}

using xptest::makexp;

struct Out {
  int32_t err = 0;
  Keplerianelts mean;
  corvane::Posvelelts pv;
  double u = 0;
};

Out at(Sgp4object& obj, double t) {
  Out o;
  sandu(obj, t, o.u, o.mean, o.pv, o.err);
  return o;
}

double dist(const corvane::Vec3& a, const corvane::Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
double norm(const corvane::Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

const Orbit kOrbits[] = {
    {"leo-drag-srp", 95.0, 0.001, 51.6, 30.0, 40.0, 50.0, 0.01, 0.02},
    {"leo-polar", 100.0, 0.002, 98.0, 200.0, 90.0, 10.0, 0.0, 0.0},
    {"gto", 630.0, 0.70, 27.0, 100.0, 180.0, 5.0, 0.01, 0.02},
    {"molniya", 718.0, 0.7, 63.4, 300.0, 270.0, 0.0, 0.0, 0.0},
    {"gps", 718.0, 0.01, 55.0, 10.0, 0.0, 100.0, 0.0, 0.02},
    {"geo", 1436.1, 0.0003, 0.05, 80.0, 10.0, 200.0, 0.0, 0.03},
};

}  // namespace

class XpTheoryOrbit : public ::testing::TestWithParam<Orbit> {};

TEST_P(XpTheoryOrbit, ForwardBackwardRoundTrip) {
  // Mean elements taken at one day, re-started from there and propagated
  // back, come home: the force models depend on the elements and the time
  // only, and what is left is the truncation of the steps (different step
  // grids forward and backward), metres at most.
  const Orbit& o = GetParam();
  int32_t err = 0;
  Sgp4object a = makexp(kepof(o), kEpoch, o.bterm, o.agom, err);
  ASSERT_EQ(err, 0);
  const Out home = at(a, 0.0), there = at(a, 1440.0);
  ASSERT_EQ(home.err, 0);
  ASSERT_EQ(there.err, 0);
  Sgp4object b = makexp(there.mean, kEpoch + 1.0, o.bterm, o.agom, err);
  ASSERT_EQ(err, 0);
  const Out back = at(b, -1440.0);
  ASSERT_EQ(back.err, 0);
  const double miss = dist(back.pv.pos, home.pv.pos) * egm96.radius;
  EXPECT_LT(miss, 0.02) << o.name << " km";
  EXPECT_NEAR(back.mean.a, home.mean.a, 1e-8 * home.mean.a) << o.name;
  EXPECT_NEAR(back.mean.e, home.mean.e, 1e-7) << o.name;
}

TEST_P(XpTheoryOrbit, PositionContinuousAcrossCachedSteps) {
  const Orbit& o = GetParam();
  int32_t err = 0;
  Sgp4object s = makexp(kepof(o), kEpoch, o.bterm, o.agom, err);
  ASSERT_EQ(err, 0);
  const Out far = at(s, 3000.0);
  ASSERT_EQ(far.err, 0);
  const Srpeltsbuf& c = s.xprec->stepcache;
  ASSERT_GT(c.fwdcount, 1);
  for (int k = 1; k < c.fwdcount; ++k) {
    const double tk = c.fwd.time(k), eps = 1e-6;
    const Out lo = at(s, tk - eps), hi = at(s, tk + eps);
    ASSERT_EQ(lo.err, 0);
    ASSERT_EQ(hi.err, 0);
    const double v = norm(lo.pv.vel) * egm96.ke;  // ER/min
    EXPECT_LT(dist(lo.pv.pos, hi.pv.pos), 2.0 * eps * v + 1e-9) << o.name << " step " << k;
  }
}

TEST_P(XpTheoryOrbit, VelocityIsTheRateOfPosition) {
  const Orbit& o = GetParam();
  int32_t err = 0;
  Sgp4object s = makexp(kepof(o), kEpoch, o.bterm, o.agom, err);
  ASSERT_EQ(err, 0);
  for (double t : {17.0, 733.0, 2900.0}) {
    const double dt = 1e-3;
    const Out a = at(s, t - dt), b = at(s, t + dt), c = at(s, t);
    ASSERT_EQ(c.err, 0);
    corvane::Vec3 fd;
    for (int j = 0; j < 3; ++j) fd[j] = (b.pv.pos[j] - a.pv.pos[j]) / (2 * dt) / egm96.ke;
    EXPECT_LT(dist(fd, c.pv.vel) / norm(c.pv.vel), 2e-5) << o.name << " t " << t;
  }
}

TEST_P(XpTheoryOrbit, RequestOrderDoesNotMatter) {
  const Orbit& o = GetParam();
  std::vector<double> times;
  for (int k = -12; k <= 12; ++k) times.push_back(k * 311.0);
  int32_t err = 0;
  Sgp4object inc = makexp(kepof(o), kEpoch, o.bterm, o.agom, err), shuf = inc;
  std::vector<Out> ref;
  for (double t : times) ref.push_back(at(inc, t));
  std::vector<size_t> order(times.size());
  for (size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (size_t j : order) {
    const Out r = at(shuf, times[j]);
    EXPECT_EQ(r.err, ref[j].err);
    EXPECT_EQ(std::memcmp(r.pv.pos.data(), ref[j].pv.pos.data(), sizeof r.pv.pos), 0) << o.name << " " << times[j];
    EXPECT_EQ(std::memcmp(r.pv.vel.data(), ref[j].pv.vel.data(), sizeof r.pv.vel), 0) << o.name << " " << times[j];
  }
}

INSTANTIATE_TEST_SUITE_P(Orbits, XpTheoryOrbit, ::testing::ValuesIn(kOrbits),
                         [](const ::testing::TestParamInfo<Orbit>& i) {
                           std::string s = i.param.name;
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s;
                         });

TEST(XpTheory, AgreesWithSgp4ForANearEquatorialOrbit) {
  // Drag-free, near-circular and near-equatorial: SGP4's long-period terms
  // vanish there, so the two theories differ only by higher-order terms and
  // their constants.
  tessaly::Tlerecord rec;
  rec.satnum = 90001;
  rec.epochyr = 2023;
  rec.epochdays = 337.25;
  rec.ephtype = 2;
  rec.incli = 0.5;
  rec.node = 30.0;
  rec.eccen = 0.001;
  rec.omega = 40.0;
  rec.mnanom = 50.0;
  rec.mnmotn = 1440.0 / 100.0;
  Sgp4object sgp4;
  int32_t err = 0;
  inittlegp(rec, sgp4, err);
  ASSERT_EQ(err, 0);
  Keplerianelts k = sgp4.meankep;
  k.a = corvane::n2a(rec.mnmotn * kTwoPi / 1440.0, egm96.ke);
  Sgp4object xp = makexp(k, sgp4.epoch, 0.0, 0.0, err);
  ASSERT_EQ(err, 0);
  for (double t : {0.0, 1440.0}) {
    Posveltime p4;
    Sgp4Update(sgp4, t, err, &p4);
    ASSERT_EQ(err, 0);
    const Out x = at(xp, t);
    ASSERT_EQ(x.err, 0);
    corvane::Vec3 pos;
    for (int j = 0; j < 3; ++j) pos[j] = x.pv.pos[j] * egm96.radius;
    const double miss = dist(pos, p4.pos);
    EXPECT_LT(miss, t == 0.0 ? 0.1 : 3.0) << "t " << t << " km";
  }
}

TEST(XpTheory, AccumulatedDragEffectIsThePartialDerivative) {
  // The accumulated drag effect divided by the ballistic coefficient is the
  // derivative of the elements with respect to it (drag rates are linear in
  // the coefficient); the accumulation is first order in the step.
  const Orbit o{"leo", 92.0, 0.001, 51.6, 30.0, 40.0, 50.0, 0.02, 0.0};
  const double b = o.bterm, db = 1e-4, t = 1440.0;
  int32_t err = 0;
  Sgp4object s = makexp(kepof(o), kEpoch, b, 0.0, err);
  ASSERT_EQ(err, 0);
  s.partials = 1;
  ASSERT_EQ(at(s, t).err, 0);
  const double dndb = s.xprec->dragpartials[FB_N] / b, dldb = s.xprec->dragpartials[FB_L] / b;
  EXPECT_GT(dndb, 0.0);  // drag speeds the satellite up
  Sgp4object lo = makexp(kepof(o), kEpoch, b - db, 0.0, err), hi = makexp(kepof(o), kEpoch, b + db, 0.0, err);
  auto n = [&](Sgp4object& x) {
    at(x, t);
    return x.xpn;
  };
  auto L = [&](Sgp4object& x) {
    const Out r = at(x, t);
    return r.mean.ma + r.mean.omega + r.mean.node;
  };
  const double fdn = (n(hi) - n(lo)) / (2 * db);
  EXPECT_NEAR(dndb / fdn, 1.0, 0.02);
  double dl = L(hi) - L(lo);
  dl = std::remainder(dl, kTwoPi);
  EXPECT_NEAR(dldb / (dl / (2 * db)), 1.0, 0.02);
  for (double w : s.xprec->rppartials) EXPECT_EQ(w, 0.0);
}

namespace {

// Earth-fixed longitude (deg) of a TEME position at ds50 UTC.
double longitude(const corvane::Vec3& pos, double ds50) {
  const double lon = std::atan2(pos[1], pos[0]) - getthgr(ds50, genvfk);
  return std::remainder(lon, kTwoPi) / kDeg;
}

// Second derivative (deg/day^2) of the longitude over 30 days, fitted.
double longitudeacceleration(double lon0) {
  Orbit o{"geo", 1436.0681, 0.0001, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0};
  Keplerianelts k = kepof(o);
  k.ma = (lon0 * kDeg + getthgr(kEpoch, genvfk));
  int32_t err = 0;
  Sgp4object s = makexp(k, kEpoch, 0.0, 0.0, err);
  if (err != 0) return std::nan("");
  // Least squares of lon = c0 + c1 d + c2 d^2 over the days.
  double S[5] = {}, B[3] = {};
  for (int d = 0; d <= 30; ++d) {
    const Out r = at(s, d * 1440.0);
    if (r.err != 0) return std::nan("");
    const double y = longitude(r.pv.pos, kEpoch + d), x = d;
    double p = 1;
    for (int j = 0; j < 5; ++j, p *= x) S[j] += p;
    B[0] += y;
    B[1] += y * x;
    B[2] += y * x * x;
  }
  // Solve the 3x3 normal equations by Cramer's rule.
  const double m[3][3] = {{S[0], S[1], S[2]}, {S[1], S[2], S[3]}, {S[2], S[3], S[4]}};
  auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double m2[3][3];
  std::memcpy(m2, m, sizeof m);
  for (int i = 0; i < 3; ++i) m2[i][2] = B[i];
  return 2.0 * det(m2) / det(m);
}

}  // namespace

TEST(XpTheory, GeostationaryLongitudeDriftsTowardTheStablePoints) {
  // The one-day resonance pulls a geostationary satellite toward 75 E or
  // 105 W; the peak longitude acceleration is about 1.7e-3 deg/day^2.
  struct Case {
    double lon;
    int sign;
  };
  for (const Case c : {Case{30.0, +1}, Case{120.0, -1}, Case{-60.0, -1}, Case{-150.0, +1}}) {
    const double acc = longitudeacceleration(c.lon);
    EXPECT_EQ(acc > 0 ? 1 : -1, c.sign) << c.lon << " " << acc;
    EXPECT_GT(std::fabs(acc), 3e-4) << c.lon;
    EXPECT_LT(std::fabs(acc), 2.5e-3) << c.lon;
  }
}
