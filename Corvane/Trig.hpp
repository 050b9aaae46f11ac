// Inline sine and cosine for the propagation's hot paths, and the sines and
// cosines of sums and of small turns built from known ones.
//
// The argument is reduced by pi/2 in three Cody-Waite steps (the third only
// when the first ones cancel), good to 118-151 bits, and the two minimax
// kernels of the classical freely distributable libm give each result with
// an error below one unit in the last place, as the system library does; the
// two may differ in the last bit. Both kernels are evaluated and the quadrant
// picked without a branch, so a call costs no mispredicted jump. Arguments of
// magnitude 2^20 pi/2 or more, infinities and NaN go to the system library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvane::trig {

struct SinCos {
  double s, c;
};

namespace detail {

// 2/pi and pi/2 split into 33-bit parts with their tails: fdlibm's invpio2,
// pio2_1, pio2_1t .. pio2_3t (e_rem_pio2.c; see the notice at the kernels).
inline constexpr double kInvPio2 = 0x1.45f306dc9c883p-1;
inline constexpr double kPio2_1 = 0x1.921fb544p+0;   // first 33 bits of pi/2
inline constexpr double kPio2_1t = 0x1.0b4611a626331p-34;
inline constexpr double kPio2_2 = 0x1.0b4611a6p-34;  // next 33 bits
inline constexpr double kPio2_2t = 0x1.3198a2e037073p-69;
inline constexpr double kPio2_3 = 0x1.3198a2ep-69;   // next 33 bits
inline constexpr double kPio2_3t = 0x1.b839a252049c1p-104;
inline constexpr double kToInt = 0x1.8p52;         // adding it rounds to an integer
inline constexpr double kReduceLimit = 0x1.921fb54442d18p+20;  // 2^20 pi/2

inline int exponentbits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return static_cast<int>((u >> 52) & 0x7ff);
}

// The two kernels are __kernel_sin and __kernel_cos of fdlibm, Sun
// Microsystems' freely distributable libm (k_sin.c, k_cos.c): the minimax
// coefficients S1..S6 and C1..C6 are theirs, the polynomials grouped as in
// FreeBSD's revision of those files (lib/msun/src). Their notice:
//
// ====================================================
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
// Developed at SunSoft, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
// ====================================================

// sin(x + y) for |x + y| <= pi/4, y the tail of the reduced argument; T a
// double or a vector of doubles (TrigVector.hpp).
template <class T>
[[gnu::always_inline]] inline T kernelsin(T x, T y) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const T z = x * x, w = z * z;
  const T r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const T v = z * x;
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x + y| <= pi/4.
template <class T>
[[gnu::always_inline]] inline T kernelcos(T x, T y) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const T z = x * x, w = z * z;
  const T r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const T hz = 0.5 * z;
  const T one_minus_hz = 1.0 - hz;
  return one_minus_hz + (((1.0 - one_minus_hz) - hz) + (z * r - x * y));
}

}  // namespace detail

inline SinCos sincos(double x) {
  using namespace detail;
  const double ax = std::fabs(x);
  if (!(ax < kReduceLimit)) return {std::sin(x), std::cos(x)};
  if (ax < 0x1p-27) return {x, 1.0};  // also keeps the sign of a zero
  const double fn = (x * kInvPio2 + kToInt) - kToInt;
  const int n = static_cast<int>(fn);
  double r = x - fn * kPio2_1;
  double w = fn * kPio2_1t;
  double y0 = r - w;
  const int ex = exponentbits(x);
  if (ex - exponentbits(y0) > 16) {  // cancellation: a second step
    double t = r;
    w = fn * kPio2_2;
    r = t - w;
    w = fn * kPio2_2t - ((t - r) - w);
    y0 = r - w;
    if (ex - exponentbits(y0) > 49) {  // and a third
      t = r;
      w = fn * kPio2_3;
      r = t - w;
      w = fn * kPio2_3t - ((t - r) - w);
      y0 = r - w;
    }
  }
  const double y1 = (r - y0) - w;
  const double s = kernelsin<double>(y0, y1);
  const double c = kernelcos<double>(y0, y1);
  // quadrant n mod 4: (s, c), (c, -s), (-s, -c), (-c, s)
  const bool odd = (n & 1) != 0;
  const double so = odd ? c : s;
  const double co = odd ? s : c;
  return {(n & 2) ? -so : so, ((n + 1) & 2) ? -co : co};
}

// Largest turn that rotate() takes.
inline constexpr double kRotateLimit = 0.125;

// sin and cos of theta + d from those of theta, for |d| <= kRotateLimit: the
// series of sin d to d^9 and of cos d - 1 to d^10, or for |d| <= 2^-12 to
// d^5 and d^4 (the first terms left out are below 2^-56 of the result), so
// that a small correction to an angle whose sine and cosine are known costs
// a few products, not a reduction. The long series are summed in pairs of
// terms to keep the chain of dependent operations short.
inline SinCos rotate(const SinCos& sc, double d) {
  const double z = d * d;
  double sd, cm1;
  if (std::fabs(d) <= 0x1p-12) {
    sd = d + (d * z) * (-1.0 / 6.0 + z * (1.0 / 120.0));
    cm1 = z * (-0.5 + z * (1.0 / 24.0));
  } else {
    const double z2 = z * z;
    sd = d + (d * z) * ((-1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0 + z * (1.0 / 362880.0)));
    cm1 = z * ((-0.5 + z * (1.0 / 24.0)) + z2 * ((-1.0 / 720.0 + z * (1.0 / 40320.0)) + z2 * (-1.0 / 3628800.0)));
  }
  return {sc.s + (sc.s * cm1 + sc.c * sd), sc.c + (sc.c * cm1 - sc.s * sd)};
}

// sin and cos of angle = theta + d, given those of theta: turned by d when
// d is small, else worked out afresh.
inline SinCos advance(const SinCos& sc, double angle, double d) {
  return std::fabs(d) <= kRotateLimit ? rotate(sc, d) : sincos(angle);
}

// Sine and cosine of a sum, a difference and a double angle from those of
// the parts.
inline SinCos sum(const SinCos& a, const SinCos& b) { return {a.s * b.c + a.c * b.s, a.c * b.c - a.s * b.s}; }
inline SinCos difference(const SinCos& a, const SinCos& b) {
  return {a.s * b.c - a.c * b.s, a.c * b.c + a.s * b.s};
}
inline SinCos twice(const SinCos& a) { return {2.0 * a.s * a.c, (a.c - a.s) * (a.c + a.s)}; }

inline double sin(double x) { return sincos(x).s; }
inline double cos(double x) { return sincos(x).c; }

}  // namespace corvane::trig
