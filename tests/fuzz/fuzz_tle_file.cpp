// Element-set files: two-line and comma-separated sets, names and comments.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "tessaly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::scratchname(data, size);
  TleLoadFile(file.data());
  TleRemoveAllSats();
  return 0;
}
