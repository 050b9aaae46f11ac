// JPL input cards (JPL_FILE, JPL_START, JPL_STOP) of a card file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "CorvaneCardReading.hpp"
#include "corvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::readcorvanefrfile(fuzz::scratchfile(fuzz::bytes(data, size)));
  JplReset();
  return 0;
}
