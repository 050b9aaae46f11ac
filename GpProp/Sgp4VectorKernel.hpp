// The near-Earth SGP4 kernel over the lanes of one vector type, for the
// source files that build a copy of it for an instruction set (the choice
// between the copies is in Sgp4Vector.cpp). Everything here is internal to
// each such file and forced inline, so that every copy is compiled for its
// own file's instruction set: a copy for wider vectors than the baseline
// lives in a file of its own, built for that set, because GCC lowers the
// operations of an 8-lane vector lane by lane where only the function's
// target (not the file's) allows them.
//
// Built without contracted products (-ffp-contract=off, as the scalar path
// is on x86-64), so that every lane repeats the scalar operations exactly.
#pragma once

#include <cstdint>
#include <cstring>

#include "Sgp4Vector.hpp"
#include "TrigVector.hpp"

namespace pelorin::vec {

// The WGS-72 constants the propagation reads.
struct Constants {
  double ke, j2half, radius, kmps2canon;
};

// One copy of the kernel: lanes 0 .. lanes - 1 of a block; bit i of the
// result is set when lane i succeeded.
using Kernel = uint32_t (*)(const NearBlock::Terms&, const double*, int, const Constants&, NearBlock::Out&);

// A copy over two whole blocks: terms a and b, 2 kBlock times (a's first),
// results into outa and outb; bits 0-7 of the result are a's lanes, 8-15 b's.
using KernelTwo = uint32_t (*)(const NearBlock::Terms& a, const NearBlock::Terms& b, const double* time,
                               const Constants& g, NearBlock::Out& outa, NearBlock::Out& outb);

// The copies for AVX-512 (Sgp4VectorAvx512.cpp), built only for x86-64: one
// block a vector, and two blocks as a pair of vectors.
uint32_t kernelavx512(const NearBlock::Terms& f, const double* time, int lanes, const Constants& g,
                      NearBlock::Out& out);
uint32_t kernelavx512two(const NearBlock::Terms& a, const NearBlock::Terms& b, const double* time,
                         const Constants& g, NearBlock::Out& outa, NearBlock::Out& outb);

namespace {

namespace tv = corvane::trig::vec;
namespace av = corvane::angles::vec;
using F = NearBlock::Field;

#define PELORIN_VECTOR_INLINE [[gnu::always_inline]] inline

template <class VD>
PELORIN_VECTOR_INLINE VD load(const double* p) {
  VD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class VD>
PELORIN_VECTOR_INLINE void store(double* p, VD v) {
  std::memcpy(p, &v, sizeof v);
}

// Where a group of lanes reads its terms and times and writes its states:
// lanes l0 .. l0 + width - 1 of one block.
template <class VD>
struct BlockLanes {
  const NearBlock::Terms& f;
  const double* time;
  NearBlock::Out& out;
  int l0;
  PELORIN_VECTOR_INLINE VD term(F k) const { return load<VD>(f[k] + l0); }
  PELORIN_VECTOR_INLINE VD times() const { return load<VD>(time + l0); }
  PELORIN_VECTOR_INLINE void put(int j, VD v) const { store<VD>(&out[j][l0], v); }
  // bit i of the result: lane l0 + i of the block
  PELORIN_VECTOR_INLINE uint32_t place(uint32_t bits) const { return bits << l0; }
};

// Two whole blocks side by side, as the two halves of a pair of vectors of
// kBlock lanes each: bits 0-7 of a result are block a's lanes, 8-15 b's.
template <class H>
struct TwoBlocks {
  using VD = corvane::simd::Pair<H>;
  const NearBlock::Terms& fa;
  const NearBlock::Terms& fb;
  const double* time;  // 2 kBlock times, block a's first
  NearBlock::Out& outa;
  NearBlock::Out& outb;
  PELORIN_VECTOR_INLINE VD term(F k) const { return {load<H>(fa[k]), load<H>(fb[k])}; }
  PELORIN_VECTOR_INLINE VD times() const { return {load<H>(time), load<H>(time + kBlock)}; }
  PELORIN_VECTOR_INLINE void put(int j, VD v) const {
    store<H>(outa[j], v.lo);
    store<H>(outb[j], v.hi);
  }
  PELORIN_VECTOR_INLINE uint32_t place(uint32_t bits) const { return bits; }
};

// The lanes `in` gives; in.place of bit i of the result is set when lane i
// succeeded.
template <class VD, class In>
PELORIN_VECTOR_INLINE uint32_t nearlanes(const In& in, const Constants& g) {
  using VI = tv::MaskOf<VD>;
  using SC = tv::SinCosV<VD>;
  using tv::select;
  const VD t = in.times();
  VI bad = VI{};   // lanes the scalar path reports an error for
  VI slow = VI{};  // lanes that took a rare branch of the scalar path
  const VI near = in.term(F::NEAR) > 0.5;
  const VD nepoch = in.term(F::NEPOCH);
  bad |= ~(nepoch > 0.0);

  // secular gravity and drag
  VD ma = in.term(F::MA0) + in.term(F::MDOT) * t;
  bad |= ~tv::isfinite<VD>(t) | ~(tv::fabs<VD>(ma) < 1e10);
  VD omega = in.term(F::OMEGA0) + in.term(F::OMEGADOT) * t;
  const VD node = (in.term(F::NODE0) + in.term(F::NODEDOT) * t) + (in.term(F::NODEDRAGC1) * t) * t;

  // higher-order drag (near the Earth, from 0.1 min on)
  const VI drag = (tv::fabs<VD>(t) >= 0.1) & near;
  const SC scm = tv::sincos<VD>(ma, slow), scw0 = tv::sincos<VD>(omega, slow);
  const VD m = 1.0 + in.term(F::ETA) * scm.c;
  const VD delta = in.term(F::C3COSW0) * t + in.term(F::MDRAGCOF) * (m * m * m - in.term(F::M0CUBE));
  const VD mad = ma + delta, omd = omega - delta;
  SC scma = select<VD>(drag, tv::advance<VD>(scm, mad, select<VD>(drag, mad - ma, VD{}), slow), scm);
  const SC scw = select<VD>(drag, tv::advance<VD>(scw0, omd, select<VD>(drag, omd - omega, VD{}), slow), scw0);
  ma = select<VD>(drag, mad, ma);
  omega = select<VD>(drag, omd, omega);
  const VD c1 = in.term(F::C1), d2 = in.term(F::D2);
  const VD t2 = t * t, t3 = t2 * t, t4 = t3 * t;
  const VD tempa = select<VD>(drag, 1.0 - c1 * t - d2 * t2 - (in.term(F::D3) * t3 + in.term(F::D4) * t4),
                              1.0 - c1 * t - d2 * t * t);
  const VD templ =
      select<VD>(drag, (in.term(F::L3) + in.term(F::L4) * t + in.term(F::L5) * t2) * t3, VD{});
  const VD a = in.term(F::A0) * tempa * tempa;

  // drag on e and M, and the checks of the update
  bad |= ~(a > 0.0) | (a > 1e6);
  VD e = in.term(F::E0) - in.term(F::BSTARC4) * t;
  e = select<VD>(near, e - in.term(F::BSTARC5) * (scma.s - in.term(F::SINM0)), e);
  bad |= ~(e < 1.0) | (e < -0.001);
  e = select<VD>(e < 1e-6, tv::splat<VD>(1e-6), e);
  const VI zerot = tv::fabs<VD>(t) <= 1e-12;
  const VD increment = select<VD>(zerot, VD{}, nepoch * (in.term(F::L2) * t * t + templ));
  ma = select<VD>(zerot, ma, ma + increment);
  bad |= ~(tv::fabs<VD>(ma) < 1e10);
  ma = av::mod2pi<VD>(ma, slow);
  scma = tv::advance<VD>(scma, ma, select<VD>(near, increment, VD{}), slow);

  // long-period terms
  const VD nm = g.ke / (a * tv::sqrt<VD>(a));
  const VD axn = e * scw.c;
  const VD ayn0 = e * scw.s;
  VD xl = ma + omega + node;
  const VD p = a * (1.0 - e * e);
  const VD dl = in.term(F::LPL) * axn / p;
  xl = av::mod2pi<VD>(xl + dl, slow);
  const VD ayn = ayn0 + in.term(F::LPAY) / p;
  const VD el2 = axn * axn + ayn * ayn;
  bad |= ~(el2 < 1.0);
  const VD u = av::mod2pi<VD>(xl - node, slow);
  // u = M + omega + dl near the Earth; afresh on the simple drag branch
  SC sc = tv::advance<VD>(tv::sum<VD>(scma, scw), u, select<VD>(near, dl, VD{}), slow);
  if (!tv::all<VD>(near)) {
    VI freshslow = VI{};
    const SC fresh = tv::sincos<VD>(u, freshslow);
    slow |= freshslow & ~near;
    sc = select<VD>(near, sc, fresh);
  }

  // Kepler's equation, lane by lane to its own last iterate
  VD E = u, sine = VD{}, cose = VD{}, esine = VD{}, ecose = VD{};
  VI active = ~(bad | slow);
  for (int i = 1; i <= 10; ++i) {
    sine = select<VD>(active, sc.s, sine);
    cose = select<VD>(active, sc.c, cose);
    esine = select<VD>(active, axn * sine - ayn * cose, esine);
    ecose = select<VD>(active, ayn * sine + axn * cose, ecose);
    VD step = (u + esine - E) / (1.0 - ecose);
    active &= ~(tv::fabs<VD>(step) < 1e-12);
    if (i == 10 || !tv::any<VD>(active)) break;
    step = select<VD>(tv::fabs<VD>(step) > 1.0, select<VD>(step > 0.0, tv::splat<VD>(1.0), tv::splat<VD>(-1.0)), step);
    const VD next = E + step;
    sc = tv::advance<VD>(sc, next, select<VD>(active, next - E, VD{}), slow);
    E = select<VD>(active, next, E);
  }

  const VD rl = a * (1.0 - ecose);
  const VD rdotl = tv::sqrt<VD>(a) * esine / rl;
  const VD pl = a * (1.0 - el2);
  const VD rvdotl = tv::sqrt<VD>(pl) / rl;
  const VD betal = tv::sqrt<VD>(1.0 - el2);
  const VD w = esine / (1.0 + betal);
  const VD sinu = (a / rl) * (sine - ayn - axn * w);
  const VD cosu = (a / rl) * (cose - axn + ayn * w);
  const VD sin2u = 2.0 * cosu * sinu;
  const VD cos2u = 2.0 * cosu * cosu - 1.0;

  // short-period terms with the epoch inclination
  const SC scip{in.term(F::SINI0), in.term(F::COSI0)};
  const VD c = scip.c;
  const VD q1 = 1.0 / pl, q2 = q1 * q1;
  const VD kc = nm * g.j2half / (pl * g.ke);
  const VD r = rl * (1.0 + in.term(F::SP5) * betal * q2) + in.term(F::SP3) * cos2u * q1;
  const VD du = in.term(F::SP4) * sin2u * q2;
  const VD nodek = av::mod2pi<VD>(node + in.term(F::SP2) * sin2u * q2, slow);
  const VD di = in.term(F::SP1) * cos2u * q2;
  const VD ik = in.term(F::INCLI0) + di;
  const VD rdot = rdotl - kc * (1.0 - c * c) * sin2u;
  const VD rfdot = rvdotl + kc * ((1.0 - c * c) * cos2u + 1.5 * (3.0 * c * c - 1.0));

  // orientation
  const VD unorm = 1.0 / tv::sqrt<VD>(sinu * sinu + cosu * cosu);
  const VI turn = tv::fabs<VD>(du) <= corvane::trig::kRotateLimit;
  slow |= ~turn;
  const SC scu = tv::rotate<VD>({sinu * unorm, cosu * unorm}, select<VD>(turn, du, VD{}));
  const SC scn = tv::sincos<VD>(nodek, slow);
  const SC sci = tv::advance<VD>(scip, ik, di, slow);
  const VD mx = -scn.s * sci.c, my = scn.c * sci.c;
  const VD U[3] = {mx * scu.s + scn.c * scu.c, my * scu.s + scn.s * scu.c, sci.s * scu.s};
  const VD V[3] = {mx * scu.c - scn.c * scu.s, my * scu.c - scn.s * scu.s, sci.s * scu.c};
  for (int j = 0; j < 3; ++j) {
    const VD pos = r * U[j];
    const VD vel = rdot * U[j] + rfdot * V[j];
    bad |= ~tv::isfinite<VD>(pos) | ~tv::isfinite<VD>(vel);
    in.put(j, pos * g.radius);
    in.put(3 + j, vel / g.kmps2canon);
  }
  return in.place(tv::lanebits<VD>(~(bad | slow)));
}

template <class VD>
PELORIN_VECTOR_INLINE uint32_t nearblock(const NearBlock::Terms& f, const double* time, int lanes,
                                         const Constants& g, NearBlock::Out& out) {
  uint32_t bits = 0;
  for (int l0 = 0; l0 < lanes; l0 += tv::kWidth<VD>) bits |= nearlanes<VD>(BlockLanes<VD>{f, time, out, l0}, g);
  return bits;
}

typedef double Doubles2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));

}  // namespace

}  // namespace pelorin::vec
