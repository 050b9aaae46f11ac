// The propagation's inline sine and cosine against the 80-bit long double
// functions (x86 extended precision, 11 more bits than a double), and its
// inline angle helpers against the main library's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Angles.hpp"
#include "Trig.hpp"
#include "hestal.h"

namespace {

// Error of got in units in the last place of the correctly rounded value.
double ulps(double got, long double truth) {
  const double rounded = static_cast<double>(truth);
  if (rounded == 0.0) return got == 0.0 ? 0.0 : 1e300;
  const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - truth)) / ulp;
}

struct Worst {
  double sin = 0, cos = 0;
  void take(double x) {
    const corvane::trig::SinCos sc = corvane::trig::sincos(x);
    sin = std::max(sin, ulps(sc.s, sinl(static_cast<long double>(x))));
    cos = std::max(cos, ulps(sc.c, cosl(static_cast<long double>(x))));
  }
};

TEST(Trig, WithinOneUlpOverTheReducedRange) {
  // from below 2^-27 to the end of the fast reduction at 2^20 pi/2
  std::mt19937_64 gen(20261215);
  for (const double span : {1e-7, 0.7853981633974483, 3.2, 7.0, 1e3, 1e5, 1.6e6}) {
    std::uniform_real_distribution<double> pick(-span, span);
    Worst w;
    for (int i = 0; i < 300000; ++i) w.take(pick(gen));
    EXPECT_LT(w.sin, 1.0) << "span " << span;
    EXPECT_LT(w.cos, 1.0) << "span " << span;
  }
}

TEST(Trig, WithinOneUlpNextToMultiplesOfHalfPi) {
  // where the first reduction step cancels and the second and third run
  Worst w;
  for (int k = -300000; k <= 300000; k += 7) {
    const double x = k * 1.5707963267948966;
    double below = x, above = x;
    w.take(x);
    for (int j = 0; j < 3; ++j) {
      below = std::nextafter(below, -INFINITY);
      above = std::nextafter(above, INFINITY);
      w.take(below);
      w.take(above);
    }
  }
  EXPECT_LT(w.sin, 1.0);
  EXPECT_LT(w.cos, 1.0);
}

TEST(Trig, QuadrantsAndIdentities) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> pick(-50.0, 50.0);
  for (int i = 0; i < 100000; ++i) {
    const double x = pick(gen);
    const corvane::trig::SinCos a = corvane::trig::sincos(x), b = corvane::trig::sincos(-x);
    EXPECT_EQ(a.s, -b.s);
    EXPECT_EQ(a.c, b.c);
    EXPECT_NEAR(a.s * a.s + a.c * a.c, 1.0, 4e-16);
    EXPECT_EQ(corvane::trig::sin(x), a.s);
    EXPECT_EQ(corvane::trig::cos(x), a.c);
  }
}

TEST(Trig, RotationThroughSmallAngles) {
  // sin and cos of theta + d from those of theta: the turn keeps the
  // absolute error to a few units of 2^-53 (where a value passes through
  // zero its relative error grows, as a sum's does)
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> base(-7.0, 7.0), frac(-1.0, 1.0);
  double worst_s = 0, worst_c = 0;
  for (int i = 0; i < 300000; ++i) {
    const double theta = base(gen);
    const double d = frac(gen) * corvane::trig::kRotateLimit * (i % 4 == 0 ? 1e-6 : 1.0);
    const corvane::trig::SinCos r = corvane::trig::rotate(corvane::trig::sincos(theta), d);
    const long double sum = static_cast<long double>(theta) + d;
    worst_s = std::max(worst_s, static_cast<double>(std::fabs(r.s - sinl(sum))) / 0x1p-53);
    worst_c = std::max(worst_c, static_cast<double>(std::fabs(r.c - cosl(sum))) / 0x1p-53);
  }
  EXPECT_LT(worst_s, 3.0);
  EXPECT_LT(worst_c, 3.0);
  // a larger turn is worked out afresh
  const corvane::trig::SinCos start = corvane::trig::sincos(0.3);
  const corvane::trig::SinCos far = corvane::trig::advance(start, 0.3 + 0.5, 0.5);
  EXPECT_EQ(far.s, corvane::trig::sin(0.8));
  EXPECT_EQ(far.c, corvane::trig::cos(0.8));
  EXPECT_EQ(corvane::trig::rotate(start, 0.0).s, start.s);
  EXPECT_EQ(corvane::trig::rotate(start, 0.0).c, start.c);
}

TEST(Trig, SumDifferenceAndDoubleAngle) {
  std::mt19937_64 gen(13);
  std::uniform_real_distribution<double> pick(-20.0, 20.0);
  double worst = 0;
  auto take = [&](const corvane::trig::SinCos& got, long double angle) {
    worst = std::max(worst, static_cast<double>(std::fabs(got.s - sinl(angle))) / 0x1p-53);
    worst = std::max(worst, static_cast<double>(std::fabs(got.c - cosl(angle))) / 0x1p-53);
  };
  for (int i = 0; i < 100000; ++i) {
    const double a = pick(gen), b = pick(gen);
    const corvane::trig::SinCos sa = corvane::trig::sincos(a), sb = corvane::trig::sincos(b);
    take(corvane::trig::sum(sa, sb), static_cast<long double>(a) + b);
    take(corvane::trig::difference(sa, sb), static_cast<long double>(a) - b);
    take(corvane::trig::twice(sa), 2.0L * a);
  }
  EXPECT_LT(worst, 4.0);
}

TEST(Trig, SpecialArguments) {
  for (const double x : {0.0, -0.0, 5e-324, -1e-310, 1e-9}) {
    const corvane::trig::SinCos sc = corvane::trig::sincos(x);
    EXPECT_EQ(sc.s, x);
    EXPECT_EQ(std::signbit(sc.s), std::signbit(x));
    EXPECT_EQ(sc.c, 1.0);
  }
  for (const double x : {INFINITY, -INFINITY, NAN}) {
    const corvane::trig::SinCos sc = corvane::trig::sincos(x);
    EXPECT_TRUE(std::isnan(sc.s)) << x;
    EXPECT_TRUE(std::isnan(sc.c)) << x;
  }
  // beyond the fast reduction: the system library's values
  for (const double x : {2.0e6, -3.0e9, 1e22, 1e300}) {
    const corvane::trig::SinCos sc = corvane::trig::sincos(x);
    EXPECT_EQ(sc.s, std::sin(x)) << x;
    EXPECT_EQ(sc.c, std::cos(x)) << x;
  }
}

TEST(Angles, SameAsTheMainLibrary) {
  // random angles over many sizes, and the doubles next to multiples of
  // 2 pi, where a quotient formed with 1 / (2 pi) can come out one off
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto same = [](double x) {
    const double a = corvane::angles::mod2pi(x), b = mod2pi(x);
    return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
  };
  int differ = 0;
  for (const double span : {1.0, 7.0, 1e3, 1e6, 1e11, 1e13}) {
    for (int i = 0; i < 100000; ++i) differ += !same(unit(gen) * span);
  }
  // every multiple below 2^20 (the two-part product), then sparser ones
  // above (the fused multiply-add)
  for (int64_t k = -166886; k <= 166886; ++k) {
    const double x = static_cast<double>(k) * 6.283185307179586;
    differ += !same(x) + !same(std::nextafter(x, -INFINITY)) + !same(std::nextafter(x, INFINITY));
  }
  for (int64_t k = -200000; k <= 200000; k += 3) {
    double x = static_cast<double>(k * 7919) * 6.283185307179586;
    double below = x, above = x;
    differ += !same(x);
    for (int j = 0; j < 4; ++j) {
      below = std::nextafter(below, -INFINITY);
      above = std::nextafter(above, INFINITY);
      differ += !same(below) + !same(above);
    }
  }
  for (const double x : {0.0, -0.0, 6.283185307179586, -6.283185307179586, -1e-300, double(INFINITY),
                         -double(INFINITY), double(NAN)})
    differ += !same(x);
  EXPECT_EQ(differ, 0);
  for (int i = 0; i < 1000; ++i) {
    const double y = unit(gen) * 3, x = unit(gen) * 3;
    EXPECT_EQ(corvane::angles::actan(y, x), actan(y, x));
  }
}

}  // namespace
