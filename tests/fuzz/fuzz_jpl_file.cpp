// JPL ephemeris files, loaded and evaluated.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "corvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::loadjpl(fuzz::scratchfile(fuzz::bytes(data, size)));
  return 0;
}
