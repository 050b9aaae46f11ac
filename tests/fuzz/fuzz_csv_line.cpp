// Comma-separated element sets: one line read into a record, written back
// as a comma-separated line and as two lines.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "tessaly_internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto line = fuzz::text513(fuzz::bytes(data, size));
  tessaly::Tlerecord rec;
  if (tessaly::csvline2tle(line.data(), rec) == 0) {
    char csv[513], l1[513], l2[513];
    tessaly::Tle2Csv(rec, csv);
    tessaly::Tle2Lines(rec, l1, l2);
  }
  return 0;
}
