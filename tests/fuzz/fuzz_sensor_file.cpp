// Sensor files.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "dunmar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::scratchname(data, size);
  // The load result is ignored; only a crash or sanitizer report counts.
  SensorLoadFile(file.data());
  // The store is emptied so runs stay independent.
  SensorRemoveAll();
  return 0;
}
