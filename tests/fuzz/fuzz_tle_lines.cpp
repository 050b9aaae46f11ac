// Two-line element sets: the input's first line is line 1, the rest line 2;
// stored, written back and read into an array.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "tessaly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto all = fuzz::bytes(data, size);
  const auto nl = all.find('\n');
  const auto l1 = fuzz::text513(all.substr(0, nl));
  const auto l2 = fuzz::text513(nl == std::string_view::npos ? std::string_view{} : all.substr(nl + 1));
  const int64_t key = TleAddSatFrLines(l1.data(), l2.data());
  if (key > 0) {
    char o1[513], o2[513], xs[513];
    double xa[64];
    TleGetLines(key, o1, o2);
    TleDataToArray(key, xa, xs);
  }
  double xa[64];
  char xs[513];
  TleLinesToArray(l1.data(), l2.data(), xa, xs);
  int s1 = 0, s2 = 0, err = 0;
  GetCheckSums(l1.data(), l2.data(), &s1, &s2, &err);
  TleRemoveAllSats();
  return 0;
}
