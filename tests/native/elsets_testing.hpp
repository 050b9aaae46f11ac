// Element sets shared by the native registry and concurrency tests: one of
// each propagation mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tessaly.h"

namespace elsets_testing {

struct Lines {
  const char* l1;
  const char* l2;
};

// near-Earth, one-day resonant, half-day resonant, low near-Earth
inline constexpr Lines kSets[] = {
    {"1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
     "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"},
    {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
     "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
    {"1 26975U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809",
     "2 26975  68.4714 236.1303 5602877 123.7484 302.5767  2.05657553 67521"},
    {"1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
     "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"},
};

// Adds the set, under satellite number `num` when it is given (distinct
// numbers keep copies of a set apart in the store); the new key.
inline int64_t addlines(const Lines& s, int num = -1) {
  char l1[513] = {}, l2[513] = {};
  std::snprintf(l1, sizeof l1, "%s", s.l1);
  std::snprintf(l2, sizeof l2, "%s", s.l2);
  if (num >= 0) {
    char n[8];
    std::snprintf(n, sizeof n, "%05d", num % 100000);
    std::memcpy(l1 + 2, n, 5);
    std::memcpy(l2 + 2, n, 5);
  }
  return TleAddSatFrLines(l1, l2);
}

}  // namespace elsets_testing
