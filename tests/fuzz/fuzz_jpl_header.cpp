// JPL ephemeris headers: the input, then the coefficient records of the
// small synthetic ephemeris of tests/data, loaded and evaluated.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "corvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string records = fuzz::jplrecords();
  std::string file(fuzz::bytes(data, size));
  file += records;
  fuzz::loadjpl(fuzz::scratchfile(file));
  return 0;
}
