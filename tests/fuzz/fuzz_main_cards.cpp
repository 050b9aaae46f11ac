// Main input cards (key modes) of a card file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "hestal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::scratchname(data, size);
  HestalLoadFile(file.data());
  ResetAllKeyMode();
  return 0;
}
