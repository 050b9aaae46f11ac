// Date-time groups, and the times read written back in every form.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "horvik.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto dtg = fuzz::text513(fuzz::bytes(data, size));
  const double ds50 = DTGToUTC(dtg.data());
  dtgtods50(dtg.data());
  char out[513];
  UTCToDTG15(ds50, out);
  UTCToDTG17(ds50, out);
  UTCToDTG19(ds50, out);
  UTCToDTG20(ds50, out);
  return 0;
}
