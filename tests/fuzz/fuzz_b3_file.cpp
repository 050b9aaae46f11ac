// B3 observation files.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "wexla.h"

// Each input's file is loaded and the store then emptied, so no observations carry over to the
// next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::scratchname(data, size);
  ObsLoadFile(file.data());
  ObsRemoveAll();
  return 0;
}
