// The near-Earth SGP4 kernel's baseline and AVX2 copies, the choice
// between the copies, and the blocks of lanes.
//
// Built without contracted products (-ffp-contract=off, as the scalar path
// is on x86-64), so that every lane repeats the scalar operations exactly.
#include "Sgp4Vector.hpp"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Sgp4VectorKernel.hpp"
#include "ulmeth.h"

namespace pelorin::vec {

namespace {

// The baseline copy, two lanes a vector; pickkernels falls back to it whenever no wider copy is
// chosen.
uint32_t kernelbase(const NearBlock::Terms& f, const double* time, int lanes, const Constants& g,
                    NearBlock::Out& out) {
  return nearblock<Doubles2>(f, time, lanes, g, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PELORIN_HAVE_X86_KERNELS 1

// Only this function is compiled for AVX2, FMA and BMI, not the file around it, so it must run
// only where pickkernels found those features; contraction stays off, so FMA does not fuse the
// products.
__attribute__((target("avx2,fma,bmi,bmi2"))) uint32_t kernelavx2(const NearBlock::Terms& f, const double* time,
                                                                   int lanes, const Constants& g,
                                                                   NearBlock::Out& out) {
  return nearblock<Doubles4>(f, time, lanes, g, out);
}

#endif

// A pair of blocks as two calls of a one-block copy.
template <Kernel one>
uint32_t twobyone(const NearBlock::Terms& a, const NearBlock::Terms& b, const double* time, const Constants& g,
                  NearBlock::Out& outa, NearBlock::Out& outb) {
  // Block b reads the times from kBlock onward, and its success bits move up by kBlock: a's lanes
  // are bits 0-7, b's bits 8-15.
  return one(a, time, kBlock, g, outa) | (one(b, time + kBlock, kBlock, g, outb) << kBlock);
}

struct Kernels {
  Kernel one;
  KernelTwo two;
};

template <Kernel one>
constexpr Kernels bythemselves() {
  return {one, twobyone<one>};
}

Kernels pickkernels() {
  // WENDREL_VECTOR_KERNEL=baseline, avx2 or avx512 asks for one copy (to test
  // each copy on one machine); an unknown name or a copy the processor cannot
  // run leaves the choice to the processor's features.
  const char* asked = std::getenv("WENDREL_VECTOR_KERNEL");
  const std::string_view name = asked != nullptr ? asked : "";
  if (name == "baseline") return bythemselves<kernelbase>();
#ifdef PELORIN_HAVE_X86_KERNELS
  __builtin_cpu_init();
  // With AVX-512 present, an avx2 request gets the AVX2 copy and any other name gets the AVX-512
  // pair, whose two-block copy runs both blocks as one pair of vectors.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("bmi2"))
    return name == "avx2" ? bythemselves<kernelavx2>() : Kernels{kernelavx512, kernelavx512two};
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2"))
    return bythemselves<kernelavx2>();
#endif
  return bythemselves<kernelbase>();
}

const Kernels& kernels() {
  // Initialised once, thread-safely, on first use, so the environment variable is read once per
  // process.
  static const Kernels picked = pickkernels();
  return picked;
}

Constants wgs72constants() { return {wgs72.ke, wgs72.j2half, wgs72.radius, wgs72.kmps2canon}; }

}  // namespace

bool isnear(const Sgp4object& obj) {
  return obj.theory == THEORY_SGP4 && !obj.dsrec &&
         (obj.initblock.mode == MODE_NEAR || obj.initblock.mode == MODE_SIMPLE);
}

bool available() { return getenvfk() == FK5; }

void prepare(Sgp4object& obj) { obj.vectornear = isnear(obj); }

// A satellite fills one column across all FIELDS rows. Products such as nodedrag·c1 and bstar·c4
// are formed here once. NEAR is stored as 1.0 or 0.0, and the kernel compares it with 0.5.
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
  // Each field's row is contiguous over lanes, so one memcpy per field moves count lanes; lane +
  // count and first + count must not exceed kBlock.
  for (int k = 0; k < FIELDS; ++k) std::memcpy(&terms_[k][lane], &from[k][first], sizeof(double) * count);
}

void NearBlock::setall(const Terms& from, int column) {
  for (int k = 0; k < FIELDS; ++k)
    for (int lane = 0; lane < kBlock; ++lane) terms_[k][lane] = from[k][column];
}

uint32_t NearBlock::propagate(int lanes) { return propagate(terms_, lanes); }

uint32_t NearBlock::propagate(const Terms& terms, int lanes) {
  // The all-ones case avoids shifting 1u by 32. Kernels work in whole vectors: with lanes 3 and
  // four-lane vectors, lane 3 is computed too and may set bit 3, which the mask 0b111 clears.
  const uint32_t used = lanes >= 32 ? ~0u : (1u << lanes) - 1u;
  return kernels().one(terms, time_, lanes, wgs72constants(), out_[0]) & used;
}

uint32_t NearBlock::propagatetwo(int lanes) {
  if (lanes <= kBlock) return propagate(lanes);
  // Both halves read the block's own terms, so lanes i and i + kBlock share column i but keep
  // their own times. For lanes 11 the mask is 0x7FF.
  return propagatetwo(terms_, terms_) & ((1u << lanes) - 1u);
}

uint32_t NearBlock::propagatetwo(const Terms& a, const Terms& b) {
  return kernels().two(a, b, time_, wgs72constants(), out_[0], out_[1]) & ((1u << (2 * kBlock)) - 1u);
}

}  // namespace pelorin::vec
