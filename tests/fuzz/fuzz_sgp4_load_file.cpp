// Propagator input files: main cards, time constants, JPL cards and element
// sets from one file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "corvane.h"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tessaly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::scratchname(data, size);
  Sgp4LoadFileAll(file.data());
  fuzz::resetstores();
  return 0;
}
