// Helpers of the concurrency tests: the last error text, one propagation,
// tests that start and end with empty stores in one key mode.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "hestal.h"
#include "pelorin.h"
#include "tessaly.h"

#include "sanitizers.hpp"  // WENDREL_ASAN, WENDREL_TSAN

namespace threads_testing {

inline std::string lasterror() {
  char b[513] = {};
  GetLastErrMsg(b);
  return b;
}

using State = std::array<double, 6>;

inline bool propagate(int64_t key, double mse, State& out) {
  double ds50 = 0.0, llh[3];
  return PelorinMse(key, mse, &ds50, out.data(), out.data() + 3, llh) == 0;
}

// Empties both stores and sets the key mode for a test.
inline void emptystores(int mode) {
  SetDupKeyMode(DUPKEY_ZERO);
  SetElsetKeyMode(mode);
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  ASSERT_EQ(TleRemoveAllSats(), 0);
}

// Checks that a test left both stores empty, and empties them anyway.
inline void leftempty() {
  EXPECT_EQ(Sgp4GetCount(), 0);
  EXPECT_EQ(TleGetCount(), 0);
  Sgp4RemoveAllSats();
  TleRemoveAllSats();
  ResetAllKeyMode();
}

// Each test runs in the key mode of its parameter with empty stores, and
// leaves them empty.
class InKeyMode : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { emptystores(GetParam()); }
  void TearDown() override {
    SetElsetKeyMode(GetParam());
    leftempty();
  }
};

}  // namespace threads_testing
