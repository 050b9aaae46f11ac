// The near-Earth SGP4 kernel over vector lanes, one copy per instruction
// set, and the choice between them.
//
// Built without contracted products (-ffp-contract=off, as the scalar path
// is on x86-64), so that every lane repeats the scalar operations exactly.
#include "Sgp4Vector.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "TrigVector.hpp"
#include "ulmeth.h"

namespace pelorin::vec {

namespace {

namespace tv = corvane::trig::vec;
namespace av = corvane::angles::vec;
using F = NearBlock::Field;

#define PELORIN_VECTOR_INLINE [[gnu::always_inline]] inline

// The WGS-72 constants the propagation reads.
struct Constants {
  double ke, j2half, radius, kmps2canon;
};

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

// Lanes l0 .. l0 + width - 1 of a block; bit i of the result is set when
// lane l0 + i succeeded.
template <class VD>
PELORIN_VECTOR_INLINE uint32_t nearlanes(const NearBlock::Terms& f, const double* time, int l0, const Constants& g,
                                         NearBlock::Out& out) {
  using VI = tv::MaskOf<VD>;
  using SC = tv::SinCosV<VD>;
  using tv::select;
  const VD t = load<VD>(time + l0);
  VI bad = VI{};   // lanes the scalar path reports an error for
  VI slow = VI{};  // lanes that took a rare branch of the scalar path
  const VI near = load<VD>(f[F::NEAR] + l0) > 0.5;
  const VD nepoch = load<VD>(f[F::NEPOCH] + l0);
  bad |= ~(nepoch > 0.0);

  // secular gravity and drag
  VD ma = load<VD>(f[F::MA0] + l0) + load<VD>(f[F::MDOT] + l0) * t;
  bad |= ~tv::isfinite<VD>(t) | ~(tv::fabs<VD>(ma) < 1e10);
  VD omega = load<VD>(f[F::OMEGA0] + l0) + load<VD>(f[F::OMEGADOT] + l0) * t;
  const VD node = (load<VD>(f[F::NODE0] + l0) + load<VD>(f[F::NODEDOT] + l0) * t) + (load<VD>(f[F::NODEDRAGC1] + l0) * t) * t;

  // higher-order drag (near the Earth, from 0.1 min on)
  const VI drag = (tv::fabs<VD>(t) >= 0.1) & near;
  const SC scm = tv::sincos<VD>(ma, slow), scw0 = tv::sincos<VD>(omega, slow);
  const VD m = 1.0 + load<VD>(f[F::ETA] + l0) * scm.c;
  const VD delta = load<VD>(f[F::C3COSW0] + l0) * t + load<VD>(f[F::MDRAGCOF] + l0) * (m * m * m - load<VD>(f[F::M0CUBE] + l0));
  const VD mad = ma + delta, omd = omega - delta;
  SC scma = select<VD>(drag, tv::advance<VD>(scm, mad, select<VD>(drag, mad - ma, VD{}), slow), scm);
  const SC scw = select<VD>(drag, tv::advance<VD>(scw0, omd, select<VD>(drag, omd - omega, VD{}), slow), scw0);
  ma = select<VD>(drag, mad, ma);
  omega = select<VD>(drag, omd, omega);
  const VD c1 = load<VD>(f[F::C1] + l0), d2 = load<VD>(f[F::D2] + l0);
  const VD t2 = t * t, t3 = t2 * t, t4 = t3 * t;
  const VD tempa = select<VD>(drag, 1.0 - c1 * t - d2 * t2 - (load<VD>(f[F::D3] + l0) * t3 + load<VD>(f[F::D4] + l0) * t4),
                              1.0 - c1 * t - d2 * t * t);
  const VD templ =
      select<VD>(drag, (load<VD>(f[F::L3] + l0) + load<VD>(f[F::L4] + l0) * t + load<VD>(f[F::L5] + l0) * t2) * t3, VD{});
  const VD a = load<VD>(f[F::A0] + l0) * tempa * tempa;

  // drag on e and M, and the checks of the update
  bad |= ~(a > 0.0) | (a > 1e6);
  VD e = load<VD>(f[F::E0] + l0) - load<VD>(f[F::BSTARC4] + l0) * t;
  e = select<VD>(near, e - load<VD>(f[F::BSTARC5] + l0) * (scma.s - load<VD>(f[F::SINM0] + l0)), e);
  bad |= ~(e < 1.0) | (e < -0.001);
  e = select<VD>(e < 1e-6, tv::splat<VD>(1e-6), e);
  const VI zerot = tv::fabs<VD>(t) <= 1e-12;
  const VD increment = select<VD>(zerot, VD{}, nepoch * (load<VD>(f[F::L2] + l0) * t * t + templ));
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
  const VD dl = load<VD>(f[F::LPL] + l0) * axn / p;
  xl = av::mod2pi<VD>(xl + dl, slow);
  const VD ayn = ayn0 + load<VD>(f[F::LPAY] + l0) / p;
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
  const SC scip{load<VD>(f[F::SINI0] + l0), load<VD>(f[F::COSI0] + l0)};
  const VD c = scip.c;
  const VD q1 = 1.0 / pl, q2 = q1 * q1;
  const VD kc = nm * g.j2half / (pl * g.ke);
  const VD r = rl * (1.0 + load<VD>(f[F::SP5] + l0) * betal * q2) + load<VD>(f[F::SP3] + l0) * cos2u * q1;
  const VD du = load<VD>(f[F::SP4] + l0) * sin2u * q2;
  const VD nodek = av::mod2pi<VD>(node + load<VD>(f[F::SP2] + l0) * sin2u * q2, slow);
  const VD di = load<VD>(f[F::SP1] + l0) * cos2u * q2;
  const VD ik = load<VD>(f[F::INCLI0] + l0) + di;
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
    store<VD>(&out[j][l0], pos * g.radius);
    store<VD>(&out[3 + j][l0], vel / g.kmps2canon);
  }
  return tv::lanebits<VD>(~(bad | slow)) << l0;
}

template <class VD>
PELORIN_VECTOR_INLINE uint32_t nearblock(const NearBlock::Terms& f, const double* time, int lanes,
                                         const Constants& g, NearBlock::Out& out) {
  uint32_t bits = 0;
  for (int l0 = 0; l0 < lanes; l0 += tv::kWidth<VD>) bits |= nearlanes<VD>(f, time, l0, g, out);
  return bits;
}

using Kernel = uint32_t (*)(const NearBlock::Terms&, const double*, int, const Constants&, NearBlock::Out&);

typedef double Doubles2 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));

uint32_t kernelbase(const NearBlock::Terms& f, const double* time, int lanes, const Constants& g,
                    NearBlock::Out& out) {
  return nearblock<Doubles2>(f, time, lanes, g, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PELORIN_HAVE_X86_KERNELS 1

__attribute__((target("avx2,fma,bmi,bmi2"))) uint32_t kernelavx2(const NearBlock::Terms& f, const double* time,
                                                                   int lanes, const Constants& g,
                                                                   NearBlock::Out& out) {
  return nearblock<Doubles4>(f, time, lanes, g, out);
}

// Four lanes here too: eight (zmm) ran at about 0.6 of the speed of four.
__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma,bmi,bmi2"))) uint32_t kernelavx512(
    const NearBlock::Terms& f, const double* time, int lanes, const Constants& g, NearBlock::Out& out) {
  return nearblock<Doubles4>(f, time, lanes, g, out);
}
#endif

Kernel pickkernel() {
  // WENDREL_VECTOR_KERNEL=baseline, avx2 or avx512 asks for one copy (to test
  // each copy on one machine); an unknown name or a copy the processor cannot
  // run leaves the choice to the processor's features.
  const char* asked = std::getenv("WENDREL_VECTOR_KERNEL");
  const std::string_view name = asked != nullptr ? asked : "";
  if (name == "baseline") return kernelbase;
#ifdef PELORIN_HAVE_X86_KERNELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("bmi2"))
    return name == "avx2" ? kernelavx2 : kernelavx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2"))
    return kernelavx2;
#endif
  return kernelbase;
}

}  // namespace

bool isnear(const Sgp4object& obj) {
  return obj.theory == THEORY_SGP4 && !obj.dsrec &&
         (obj.initblock.mode == MODE_NEAR || obj.initblock.mode == MODE_SIMPLE);
}

bool available() { return getenvfk() == FK5; }

void prepare(Sgp4object& obj) { obj.vectornear = isnear(obj); }

void NearBlock::fill(Terms& f, int lane, const Sgp4object& obj) {
  const Initblock& ib = obj.initblock;
  const Keplerianelts& k = obj.meankep;
  f[MA0][lane] = k.ma;
  f[OMEGA0][lane] = k.omega;
  f[NODE0][lane] = k.node;
  f[E0][lane] = k.e;
  f[INCLI0][lane] = k.incli;
  f[MDOT][lane] = ib.mdot;
  f[OMEGADOT][lane] = ib.omegadot;
  f[NODEDOT][lane] = ib.nodedot;
  f[NODEDRAGC1][lane] = ib.nodedrag * ib.c1;
  f[C1][lane] = ib.c1;
  f[NEPOCH][lane] = ib.nepoch;
  f[ETA][lane] = ib.eta;
  f[C3COSW0][lane] = ib.c3cosw0;
  f[MDRAGCOF][lane] = ib.mdragcof;
  f[M0CUBE][lane] = ib.m0cube;
  f[D2][lane] = ib.d2;
  f[D3][lane] = ib.d3;
  f[D4][lane] = ib.d4;
  f[L2][lane] = ib.l2;
  f[L3][lane] = ib.l3;
  f[L4][lane] = ib.l4;
  f[L5][lane] = ib.l5;
  f[A0][lane] = ib.a0;
  f[BSTARC4][lane] = obj.bstar * ib.c4;
  f[BSTARC5][lane] = obj.bstar * ib.c5;
  f[SINM0][lane] = ib.sinm0;
  f[LPL][lane] = ib.lpl;
  f[LPAY][lane] = ib.lpay;
  f[SINI0][lane] = ib.sini0;
  f[COSI0][lane] = ib.cosi0;
  f[SP1][lane] = ib.sp1;
  f[SP2][lane] = ib.sp2;
  f[SP3][lane] = ib.sp3;
  f[SP4][lane] = ib.sp4;
  f[SP5][lane] = ib.sp5;
  f[NEAR][lane] = ib.mode == MODE_NEAR ? 1.0 : 0.0;
}

void NearBlock::setrun(int lane, const Terms& from, int first, int count) {
  for (int k = 0; k < FIELDS; ++k) std::memcpy(&terms_[k][lane], &from[k][first], sizeof(double) * count);
}

void NearBlock::setall(const Terms& from, int column) {
  for (int k = 0; k < FIELDS; ++k)
    for (int lane = 0; lane < kBlock; ++lane) terms_[k][lane] = from[k][column];
}

uint32_t NearBlock::propagate(int lanes) { return propagate(terms_, lanes); }

uint32_t NearBlock::propagate(const Terms& terms, int lanes) {
  static const Kernel kernel = pickkernel();
  const Constants g{wgs72.ke, wgs72.j2half, wgs72.radius, wgs72.kmps2canon};
  const uint32_t used = lanes >= 32 ? ~0u : (1u << lanes) - 1u;
  return kernel(terms, time_, lanes, g, out_) & used;
}

}  // namespace pelorin::vec
