// The sine and cosine of Trig.hpp and the 2-pi reduction of Angles.hpp over
// the lanes of a vector of doubles (GCC vector extensions, any width), with
// the same operations in the same order, so that every lane gives the scalar
// result bit for bit where both are compiled without contracted products.
//
// The scalar versions send rare arguments to the system library (sines of
// 2^20 pi/2 or more, reductions of 2^20 or more, quotients one off); here
// such lanes are only flagged in a mask, for the caller to work out the
// whole result of that lane on the scalar path.
//
// Every function is forced inline, so that it takes the instruction set of
// the function it is used in (a per-processor clone of a kernel). VD may
// also be a simd::Pair of two such vectors.
#pragma once

#include <cstdint>

#include "Angles.hpp"
#include "Trig.hpp"
#include "VectorPair.hpp"

#define CORVANE_VECTOR_INLINE [[gnu::always_inline]] inline
#define CORVANE_LAMBDA_INLINE __attribute__((always_inline))

namespace corvane::trig::vec {

// The integer vector of the same shape as VD, which comparisons give
// (all bits set in a lane where the comparison holds).
template <class VD>
using MaskOf = decltype(VD{} < VD{});

template <class VD>
inline constexpr int kWidth = static_cast<int>(sizeof(VD) / sizeof(double));

using simd::kIsPair;

// The vector type of each half of a pair.
template <class VD>
using HalfOf = decltype(VD{}.lo);

// The bits of x's lanes as integers, and back.
template <class VD>
CORVANE_VECTOR_INLINE MaskOf<VD> asbits(VD x) {
  if constexpr (kIsPair<VD>) {
    return {asbits<HalfOf<VD>>(x.lo), asbits<HalfOf<VD>>(x.hi)};
  } else {
    return reinterpret_cast<MaskOf<VD>>(x);
  }
}

template <class VD>
CORVANE_VECTOR_INLINE VD asdoubles(MaskOf<VD> m) {
  if constexpr (kIsPair<VD>) {
    return {asdoubles<HalfOf<VD>>(m.lo), asdoubles<HalfOf<VD>>(m.hi)};
  } else {
    return reinterpret_cast<VD>(m);
  }
}

template <class VD>
struct SinCosV {
  VD s, c;
};

template <class VD>
CORVANE_VECTOR_INLINE VD splat(double x) {
  return VD{} + x;
}

// a where m is set, else b (a blend, not a branch).
template <class VD>
CORVANE_VECTOR_INLINE VD select(MaskOf<VD> m, VD a, VD b) {
  if constexpr (kIsPair<VD>) {
    return {select<HalfOf<VD>>(m.lo, a.lo, b.lo), select<HalfOf<VD>>(m.hi, a.hi, b.hi)};
  } else {
    return m ? a : b;
  }
}

template <class VD>
CORVANE_VECTOR_INLINE SinCosV<VD> select(MaskOf<VD> m, const SinCosV<VD>& a, const SinCosV<VD>& b) {
  return {select<VD>(m, a.s, b.s), select<VD>(m, a.c, b.c)};
}

// Bit i set where lane i of m is set. On x86-64 the sign bits go to an
// integer register in one instruction (a pair for eight lanes), so a mask
// never leaves the vector registers lane by lane; the 4-lane form is only
// used in functions built for AVX or later.
template <class VD>
CORVANE_VECTOR_INLINE uint32_t lanebits(MaskOf<VD> m) {
  if constexpr (kIsPair<VD>) {
    return lanebits<HalfOf<VD>>(m.lo) | (lanebits<HalfOf<VD>>(m.hi) << kWidth<HalfOf<VD>>);
  } else {
#if defined(__x86_64__) && defined(__GNUC__)
  typedef double D2 __attribute__((vector_size(16)));
  typedef double D4 __attribute__((vector_size(32)));
  // Forced inline as all the rest, so that the instruction is compiled
  // for the calling function's target at every optimisation level.
  auto signs4 = [](D4 v) CORVANE_LAMBDA_INLINE {
#if defined(__clang__) && !defined(__AVX__)
    // (clang checks an operand against the file's target, not the
    // function's: two movmskpd, one a half)
    const auto half = [](auto h) CORVANE_LAMBDA_INLINE {
      return static_cast<uint32_t>(__builtin_ia32_movmskpd(reinterpret_cast<D2>(h)));
    };
    return half(__builtin_shufflevector(v, v, 0, 1)) | (half(__builtin_shufflevector(v, v, 2, 3)) << 2);
#else
    // (vmovmskpd by name: its builtin is declared only where AVX is the
    // translation unit's own target)
    int r;
    asm("vmovmskpd %1, %0" : "=r"(r) : "x"(v));
    return static_cast<uint32_t>(r);
#endif
  };
  if constexpr (kWidth<VD> == 2) {
    return static_cast<uint32_t>(__builtin_ia32_movmskpd(reinterpret_cast<D2>(m)));
  } else if constexpr (kWidth<VD> == 4) {
    return signs4(reinterpret_cast<D4>(m));
  } else if constexpr (kWidth<VD> == 8) {
    const auto lo = __builtin_shufflevector(m, m, 0, 1, 2, 3), hi = __builtin_shufflevector(m, m, 4, 5, 6, 7);
    return signs4(reinterpret_cast<D4>(lo)) | (signs4(reinterpret_cast<D4>(hi)) << 4);
  }
#endif
  uint32_t bits = 0;
  for (int i = 0; i < kWidth<VD>; ++i) bits |= (m[i] != 0 ? 1u : 0u) << i;
  return bits;
  }
}

template <class VD>
CORVANE_VECTOR_INLINE bool any(MaskOf<VD> m) {
  return lanebits<VD>(m) != 0;
}

template <class VD>
CORVANE_VECTOR_INLINE bool all(MaskOf<VD> m) {
  return lanebits<VD>(m) == (1u << kWidth<VD>) - 1u;
}

template <class VD>
CORVANE_VECTOR_INLINE VD fabs(VD x) {
  return asdoubles<VD>(asbits<VD>(x) & INT64_C(0x7fffffffffffffff));
}

// x with the sign bit flipped where bit 1 of n is set.
template <class VD>
CORVANE_VECTOR_INLINE VD flipbybit1(VD x, MaskOf<VD> n) {
  return asdoubles<VD>(asbits<VD>(x) ^ ((n & 2) << 62));
}

// 2 to the power of x's exponent (0 for a zero or subnormal x): the
// exponent field alone.
template <class VD>
CORVANE_VECTOR_INLINE VD exponentonly(VD x) {
  return asdoubles<VD>(asbits<VD>(x) & INT64_C(0x7ff0000000000000));
}

// Lanes whose value is neither infinite nor not a number.
template <class VD>
CORVANE_VECTOR_INLINE MaskOf<VD> isfinite(VD x) {
  return fabs<VD>(x) <= 0x1.fffffffffffffp+1023;
}

template <class VD>
CORVANE_VECTOR_INLINE VD sqrt(VD x) {
  if constexpr (kIsPair<VD>) {
    return {sqrt<HalfOf<VD>>(x.lo), sqrt<HalfOf<VD>>(x.hi)};
  } else {
    VD r;
    for (int i = 0; i < kWidth<VD>; ++i) r[i] = __builtin_sqrt(x[i]);
    return r;
  }
}

// One Cody-Waite step more of the pi/2 reduction (r, w, y0 in, out).
template <class VD>
CORVANE_VECTOR_INLINE void reducefurther(VD fn, double part, double tail, VD& r, VD& w, VD& y0) {
  const VD t = r;
  w = fn * part;
  r = t - w;
  w = fn * tail - ((t - r) - w);
  y0 = r - w;
}

// trig::sincos lane by lane. Lanes of magnitude 2^20 pi/2 or more, infinite
// or not a number are set in `slow` (their results are not defined here).
template <class VD>
CORVANE_VECTOR_INLINE SinCosV<VD> sincos(VD x, MaskOf<VD>& slow) {
  using namespace trig::detail;
  using VI = MaskOf<VD>;
  const VD ax = fabs<VD>(x);
  slow |= ~(ax < kReduceLimit);
  const VI tiny = ax < 0x1p-27;
  // x / (pi/2) rounded: its low bits are those of the quadrant n
  const VD shifted = x * kInvPio2 + kToInt;
  const VI n = asbits<VD>(shifted);
  const VD fn = shifted - kToInt;
  VD r = x - fn * kPio2_1;
  VD w = fn * kPio2_1t;
  VD y0 = r - w;
  // the exponents of x and y0 more than 16 apart: y0 <= x 2^-17 in powers of two
  const VD ex = exponentonly<VD>(x);
  const VI second = exponentonly<VD>(y0) * 0x1p17 <= ex;
  if (any<VD>(second)) {
    VD r2 = r, w2 = w, y2 = y0;
    reducefurther<VD>(fn, kPio2_2, kPio2_2t, r2, w2, y2);
    const VI third = second & (exponentonly<VD>(y2) * 0x1p50 <= ex);
    if (any<VD>(third)) {
      VD r3 = r2, w3 = w2, y3 = y2;
      reducefurther<VD>(fn, kPio2_3, kPio2_3t, r3, w3, y3);
      r2 = select<VD>(third, r3, r2);
      w2 = select<VD>(third, w3, w2);
      y2 = select<VD>(third, y3, y2);
    }
    r = select<VD>(second, r2, r);
    w = select<VD>(second, w2, w);
    y0 = select<VD>(second, y2, y0);
  }
  const VD y1 = (r - y0) - w;
  const VD s = trig::detail::kernelsin<VD>(y0, y1);
  const VD c = trig::detail::kernelcos<VD>(y0, y1);
  // quadrant n mod 4: (s, c), (c, -s), (-s, -c), (-c, s)
  const VI odd = -(n & 1);
  const VD so = select<VD>(odd, c, s);
  const VD co = select<VD>(odd, s, c);
  return {select<VD>(tiny, x, flipbybit1<VD>(so, n)), select<VD>(tiny, splat<VD>(1.0), flipbybit1<VD>(co, n + 1))};
}

// trig::rotate lane by lane (every |d| <= kRotateLimit).
template <class VD>
CORVANE_VECTOR_INLINE SinCosV<VD> rotate(const SinCosV<VD>& sc, VD d) {
  using VI = MaskOf<VD>;
  const VD z = d * d;
  const VI small = fabs<VD>(d) <= 0x1p-12;
  VD sd = d + (d * z) * (-1.0 / 6.0 + z * (1.0 / 120.0));
  VD cm1 = z * (-0.5 + z * (1.0 / 24.0));
  if (!all<VD>(small)) {
    const VD z2 = z * z;
    const VD sdl = d + (d * z) * ((-1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0 + z * (1.0 / 362880.0)));
    const VD cm1l =
        z * ((-0.5 + z * (1.0 / 24.0)) + z2 * ((-1.0 / 720.0 + z * (1.0 / 40320.0)) + z2 * (-1.0 / 3628800.0)));
    sd = select<VD>(small, sd, sdl);
    cm1 = select<VD>(small, cm1, cm1l);
  }
  return {sc.s + (sc.s * cm1 + sc.c * sd), sc.c + (sc.c * cm1 - sc.s * sd)};
}

// trig::advance lane by lane; lanes where the sine and cosine of `angle`
// had to be worked out afresh and could not be are set in `slow`.
template <class VD>
CORVANE_VECTOR_INLINE SinCosV<VD> advance(const SinCosV<VD>& sc, VD angle, VD d, MaskOf<VD>& slow) {
  using VI = MaskOf<VD>;
  const VI turn = fabs<VD>(d) <= kRotateLimit;
  const SinCosV<VD> turned = rotate<VD>(sc, select<VD>(turn, d, VD{}));
  if (all<VD>(turn)) return turned;
  VI fresh_slow = VI{};
  const SinCosV<VD> fresh = sincos<VD>(angle, fresh_slow);
  slow |= fresh_slow & ~turn;
  return select<VD>(turn, turned, fresh);
}

template <class VD>
CORVANE_VECTOR_INLINE SinCosV<VD> sum(const SinCosV<VD>& a, const SinCosV<VD>& b) {
  return {a.s * b.c + a.c * b.s, a.c * b.c - a.s * b.s};
}

}  // namespace corvane::trig::vec

namespace corvane::angles::vec {

using trig::vec::MaskOf;

// angles::wrap lane by lane.
template <class VD>
CORVANE_VECTOR_INLINE VD wrap(VD r) {
  using trig::vec::select;
  r = select<VD>(r < 0.0, r + kTwoPi, r);
  r = select<VD>(r >= kTwoPi, VD{}, r);
  return r + 0.0;
}

// Whole part of x (|x| < 2^51), toward zero.
template <class VD>
CORVANE_VECTOR_INLINE VD truncate(VD x) {
  using trig::vec::select;
  const VD nearest = (x + trig::detail::kToInt) - trig::detail::kToInt;
  const VD down = select<VD>(nearest > x, nearest - 1.0, nearest);
  const VD up = select<VD>(nearest < x, nearest + 1.0, nearest);
  return select<VD>(x >= 0.0, down, up);
}

// angles::mod2pi lane by lane. Lanes the scalar version sends to the
// system library (not finite, 2^20 or more, a quotient one off) are set
// in `slow`.
template <class VD>
CORVANE_VECTOR_INLINE VD mod2pi(VD angle, MaskOf<VD>& slow) {
  using trig::vec::select;
  using VI = MaskOf<VD>;
  const VI inside = (angle >= 0.0) & (angle < kTwoPi);
  if (trig::vec::all<VD>(inside)) return angle + 0.0;
  const VD ax = trig::vec::fabs<VD>(angle);
  const VD q = truncate<VD>(select<VD>(ax < 0x1p20, angle, VD{}) * kInvTwoPi);
  const VD r = (angle - q * kTwoPiHi) - q * kTwoPiLo;
  const VI positive = angle >= 0.0;
  const VI ok = ((positive & (r >= 0.0) & (r < kTwoPi)) | (~positive & (r <= 0.0) & (r > -kTwoPi))) & (ax < 0x1p20);
  slow |= ~inside & ~ok;
  return select<VD>(inside, angle + 0.0, wrap<VD>(r));
}

}  // namespace corvane::angles::vec
