// Helpers of the concurrency tests: the last error text, one propagation,
// tests that start and end with empty stores in one key mode.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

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

// Ends the process with a message when the scope that holds it has not
// ended within `limit`: a test whose threads hang fails instead of waiting
// for ever.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: the test did not end within %lld s (hung)\n",
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace threads_testing
