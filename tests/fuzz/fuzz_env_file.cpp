// Environment files: the geopotential model, the catalogue and loaded
// constants.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "ulmeth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::scratchname(data, size);
  EnvLoadFile(file.data());
  EnvSetGeoIdx(GEO_WGS72);
  EnvSetFkIdx(FK5);
  return 0;
}
