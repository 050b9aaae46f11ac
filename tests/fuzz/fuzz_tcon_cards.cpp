// Time-constants cards (TCON_BEGIN to TCON_END) of an input-card file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "hestal.h"
#include "horvik.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzz::scratchfile(fuzz::bytes(data, size));
  constexpr int kUnit = 3;
  if (fileopen(kUnit, path.c_str(), FILE_MODE_READ, 1) == 0) {
    readtconstfrfileunit(kUnit);
    fileclose(kUnit);
  }
  TConRemoveAll();
  return 0;
}
