// The near-Earth SGP4 kernel's copies for AVX-512: eight lanes a vector,
// and two blocks of eight as a pair of vectors.
// This file alone is built for AVX-512 (see Sgp4VectorKernel.hpp); it is
// called only where the processor has it. Building the library fails when
// its object defines a weak or unique symbol (code the linker may keep for
// every caller): everything used here must be forced inline.
#include "Sgp4VectorKernel.hpp"

namespace pelorin::vec {

uint32_t kernelavx512(const NearBlock::Terms& f, const double* time, int lanes, const Constants& g,
                      NearBlock::Out& out) {
  return nearblock<Doubles8>(f, time, lanes, g, out);
}

uint32_t kernelavx512two(const NearBlock::Terms& a, const NearBlock::Terms& b, const double* time,
                         const Constants& g, NearBlock::Out& outa, NearBlock::Out& outb) {
  return nearlanes<corvane::simd::Pair<Doubles8>>(TwoBlocks<Doubles8>{a, b, time, outa, outb}, g);
}

}  // namespace pelorin::vec
