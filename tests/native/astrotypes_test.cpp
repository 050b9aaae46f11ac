// Records and unit conversions shared by the function and propagator
// libraries.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "AstroTypes.hpp"
#include "ulmeth.h"

namespace {

using namespace corvane;

constexpr double kPi = 3.14159265358979323846;

// Restores the default geopotential model after a test that switches it.
struct ModelGuard {
  // Restoring in a destructor also covers a test that leaves early through a failed ASSERT.
  ~ModelGuard() { EnvSetGeoIdx(GEO_WGS72); }
};

// The sizes and offsets pin each record to a run of doubles with no padding, e.g. omegama is the
// 24th and last double of Derivedterms, and mhat the 31st of 33 in Derivedelts.
TEST(AstroTypesRecords, FieldOrderAndSize) {
  static_assert(sizeof(Keplerianelts) == 6 * sizeof(double));
  static_assert(sizeof(Derivedterms) == 24 * sizeof(double));
  static_assert(sizeof(Derivedelts) == 33 * sizeof(double));
  static_assert(sizeof(Sunmoondata) == 15 * sizeof(double));
  static_assert(offsetof(Derivedterms, omegama) == 23 * sizeof(double));
  static_assert(offsetof(Derivedelts, mhat) == 30 * sizeof(double));
  Keplerianelts k{1, 2, 3, 4, 5, 6};
  const double* w = &k.a;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w[i], i + 1.0);
  // A default record has nothing filled, no constants pointer and no extras array.
  Satstateout s;
  EXPECT_EQ(s.filled, 0);
  EXPECT_EQ(s.geoconst, nullptr);
  EXPECT_FALSE(s.extras.has_value());
}

TEST(AstroTypesSatstateout, CopyKeepsAbsentAbsent) {
  Satstateout a;
  a.filled = 1;
  a.revnum = 42;
  a.pos = {1, 2, 3};
  a.geoconst = &wgs72;
  // The constants pointer is copied as an address, so both records point at wgs72.
  Satstateout b = a;
  EXPECT_EQ(b.revnum, 42);
  EXPECT_EQ(b.geoconst, &wgs72);
  EXPECT_EQ(b.pos[2], 3.0);
  EXPECT_FALSE(b.extras.has_value());
}

TEST(AstroTypesSatstateout, CopyOwnsItsExtras) {
  Satstateout a;
  a.extras.emplace(std::vector<double>{1.5, 2.5, 3.5});
  Satstateout b = a;
  ASSERT_TRUE(b.extras.has_value());
  EXPECT_EQ(*b.extras, *a.extras);
  // Different buffers show the copy made its own array, so later changes to a leave b at three
  // values starting 1.5.
  EXPECT_NE(b.extras->data(), a.extras->data());
  (*a.extras)[0] = 9.0;
  a.extras->push_back(4.0);
  EXPECT_EQ(b.extras->size(), 3u);
  EXPECT_EQ((*b.extras)[0], 1.5);
  // assignment over a record that has its own array
  Satstateout c;
  // Assigning over a 100-element array replaces it with b's 3 values.
  c.extras.emplace(100, 0.0);
  c = b;
  EXPECT_EQ(c.extras->size(), 3u);
}

TEST(AstroTypesSatstateout, EmptyAndAbsentDiffer) {
  Satstateout a;
  // A present but empty array is copied as present; freesatstateout then makes it absent, a second
  // call leaves it absent, and the source is untouched.
  a.extras.emplace();
  Satstateout b = a;
  ASSERT_TRUE(b.extras.has_value());
  EXPECT_TRUE(b.extras->empty());
  freesatstateout(b);
  EXPECT_FALSE(b.extras.has_value());
  freesatstateout(b);  // releasing an absent array is harmless
  EXPECT_FALSE(b.extras.has_value());
  EXPECT_TRUE(a.extras.has_value());
}

TEST(AstroTypesConversions, LiteralFactors) {
  // EXPECT_EQ requires these exact double values; the rev/day factor is 1440 minutes over 2π
  // radians.
  EXPECT_EQ(kRadToDeg, 57.29577951308232);
  EXPECT_EQ(kDegToRad, 0.017453292519943295);
  EXPECT_EQ(kRadPerMinToRevPerDay, 229.1831180523293);
  EXPECT_EQ(kRevPerDayToRadPerMin, 0.004363323129985824);
  EXPECT_EQ(degtorad(180.0), 180.0 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(kRadPerMinToRevPerDay, 1440.0 / (2 * kPi));
}

TEST(AstroTypesConversions, KepEdgeCases) {
  const double kep[6] = {7000.0, 0.01, -90.0, 450.0, 0.0, 359.0};
  // With a of 7000 km and a radius of 7000, a becomes exactly 1, and an inclination of -90 degrees
  // is scaled without being folded.
  const Keplerianelts k = tocanonicalkep(kep, 7000.0);
  EXPECT_EQ(k.a, 1.0);
  EXPECT_EQ(k.incli, -90.0 * kDegToRad);
  Keplerianelts m{};
  m.a = 1.0;
  m.incli = -kPi / 2;
  m.ma = 2 * kPi;
  m.node = -1e-17;
  // An inclination of -π/2 comes back as 270. A node of -1e-17 rad is about -5.7e-16 degrees;
  // adding 360 would round to 360.0, yet the result must be exactly 0.
  const auto back = tometrickep(m, 6378.135);
  EXPECT_DOUBLE_EQ(back[2], 270.0);
  EXPECT_EQ(back[3], 0.0);
  EXPECT_GE(back[4], 0.0);
  EXPECT_LT(back[4], 360.0);
  // Each value, including one just below 2π whose degrees can round to 360, must land in [0, 360).
  for (double x : {-1e-300, std::nextafter(2 * kPi, 0.0), -2 * kPi, 1e5}) {
    Keplerianelts t{};
    t.omega = x;
    const double deg = tometrickep(t, 1.0)[5];
    EXPECT_GE(deg, 0.0);
    EXPECT_LT(deg, 360.0);
  }
}

// Unlike Keplerian and classical angles, equinoctial and latitude/longitude angles are not folded:
// -π/2 gives -90 and 3π gives 540.
TEST(AstroTypesConversions, EqnxAndLlhAnglesNotReduced) {
  Equinoctialelts q{};
  q.meanlon = -kPi / 2;
  q.n = 0.06;
  const auto e = tometriceqnx(q);
  EXPECT_DOUBLE_EQ(e[4], -90.0);
  EXPECT_EQ(e[5], 0.06 * 229.1831180523293);
  Latlonheight l{};
  l.lon = -kPi / 2;
  l.lat = 3 * kPi;
  const auto m = tometricllh(l, 6378.135);
  EXPECT_DOUBLE_EQ(m[1], -90.0);
  EXPECT_DOUBLE_EQ(m[0], 540.0);
  Classicalelts c{};
  c.node = -kPi / 2;
  EXPECT_DOUBLE_EQ(tometricclass(c)[4], 270.0);
}

TEST(AstroTypesConversions, RoundTrips) {
  const double kep[6] = {26560.0, 0.7, 63.4, 10.0, 200.0, 270.0};
  const auto k = tometrickep(tocanonicalkep(kep));
  // The small absolute term keeps the tolerance above zero for any zero entry.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(k[i], kep[i], 1e-11 * std::fabs(kep[i]) + 1e-13);
  const double eq[6] = {0.1, -0.2, 0.3, -0.4, 123.0, 15.5};
  const auto q = tometriceqnx(tocanonicaleqnx(eq));
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(q[i], eq[i], 1e-13 * std::fabs(eq[i]) + 1e-15);
  const double cl[6] = {15.5, 0.001, 98.0, 1.0, 2.0, 3.0};
  const auto c = tometricclass(tocanonicalclass(cl));
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(c[i], cl[i], 1e-13 * std::fabs(cl[i]) + 1e-15);
  const double llh[3] = {-33.0, -70.0, 0.5};
  const auto l = tometricllh(tocanonicalllh(llh));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(l[i], llh[i], 1e-13 * std::fabs(llh[i]));
  const double pos[3] = {7000.0, -1234.5, 42.0}, vel[3] = {1.0, 7.5, -0.25};
  const Vec3 p = tometricpos(tocanonicalpos(pos)), v = tometricvel(tocanonicalvel(vel));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(p[i], pos[i], 1e-12 * std::fabs(pos[i]));
    EXPECT_NEAR(v[i], vel[i], 1e-14 * std::fabs(vel[i]));
  }
  EXPECT_NEAR(todegpersec(toradperkemin(0.25)), 0.25, 1e-16);
}

// Without an explicit constant, conversions use the current geopotential model: the WGS-72 radius
// 6378.135 makes that position 1.0, while under EGM96 it becomes 6378.135 / 6378.1363.
TEST(AstroTypesConversions, ImplicitConstantsFollowTheCurrentModel) {
  ModelGuard guard;
  const double pos[3] = {6378.135, 0.0, 0.0}, vel[3] = {7.9, 0.0, 0.0};
  EnvSetGeoIdx(GEO_WGS72);
  EXPECT_EQ(tocanonicalpos(pos)[0], 1.0);
  EXPECT_EQ(kmtoer(6378.135), 1.0);
  EXPECT_EQ(ertokm(2.0), 2 * 6378.135);
  const double v72 = tocanonicalvel(vel)[0];
  EXPECT_EQ(v72, 7.9 * wgs72.kmps2canon);
  EXPECT_EQ(kmsectoerkem(7.9), v72);
  const double r72 = toradperkemin(1.0);
  EXPECT_EQ(r72, 1.0471975511965976 / wgs72.ke);
  EnvSetGeoIdx(GEO_EGM96);
  EXPECT_EQ(tocanonicalpos(pos)[0], 6378.135 / 6378.1363);
  EXPECT_NE(tocanonicalvel(vel)[0], v72);
  EXPECT_NE(toradperkemin(1.0), r72);
  EXPECT_EQ(tometrickep(Keplerianelts{1, 0, 0, 0, 0, 0})[0], 6378.1363);
  // an explicit constant ignores the current model
  EXPECT_EQ(tocanonicalpos(pos, 6378.135)[0], 1.0);
  EXPECT_EQ(tocanonicalvel(vel, wgs72.kmps2canon)[0], v72);
  EXPECT_EQ(toradperkemin(1.0, wgs72.ke), r72);
  EXPECT_EQ(tometricllh(Latlonheight{0, 0, 1}, 6378.135)[2], 6378.135);
  EXPECT_EQ(kmtoer(6378.135, 6378.135), 1.0);
}

TEST(AstroTypesConversions, VelocityFactorMakesMuOne) {
  // circular speed sqrt(mu / r) at one Earth radius is 1 in canonical units
  for (const GeoConstRecord* g : {&wgs72, &egm96}) {
    const double vc = std::sqrt(g->mu / g->radius);
    // Circular speed sqrt(mu/r) at one Earth radius must convert to 1 under each model.
    EXPECT_NEAR(kmsectoerkem(vc, g->kmps2canon), 1.0, 1e-15);
  }
}

TEST(AstroTypesTimes, CenturyArguments) {
  // The J2000 argument is 0 at day 18263.5 and 1 after 36525 days; the B1950 argument is 0 at
  // 0.923 and 0.5 after half of 36524.22 days.
  EXPECT_EQ(centryj2000(18263.5), 0.0);
  EXPECT_EQ(centryj2000(18263.5 + 36525.0), 1.0);
  EXPECT_EQ(centryb1950(0.923), 0.0);
  EXPECT_DOUBLE_EQ(centryb1950(0.923 + 36524.22 / 2), 0.5);
}

}  // namespace
