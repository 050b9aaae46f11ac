// The store's record of a two-line set, for tests of the set-up code: the
// set is added, its record read back, and the set removed again.
#pragma once

#include <cstdint>

#include "elsets_testing.hpp"
#include "tessaly.h"
#include "tessaly_internal.hpp"

namespace elsets_testing {

inline tessaly::Tlerecord record_of(const char* l1, const char* l2) {
  const int64_t key = addlines({l1, l2});
  tessaly::Tlerecord rec;
  tessaly::tlefindrec(key, rec);
  TleRemoveSat(key);
  return rec;
}

}  // namespace elsets_testing
