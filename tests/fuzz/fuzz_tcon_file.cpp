// Time-constants files, then the table at a few dates.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "horvik.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzz::scratchfile(fuzz::bytes(data, size));
  if (TConLoadFile(path.c_str()) == 0)
    for (const double ds50 : {-1e6, 0.0, 18263.0, 27000.5, 1e7}) gettconst(ds50);
  TConRemoveAll();
  return 0;
}
