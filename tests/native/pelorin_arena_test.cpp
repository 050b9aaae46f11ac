// Deep-space satellites' records: kept together in set-up order, given back
// and reused as satellites come and go, the chunks returned when none is
// left; every other satellite stays on the general heap.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Sgp4Arena.hpp"
#include "Sgp4Registry.hpp"
#include "elsets_testing.hpp"
#include "pelorin.h"
#include "tessaly.h"

namespace {

using elsets_testing::addlines;
using elsets_testing::kSets;
namespace arena = pelorin::arena;

constexpr std::size_t kDeepBytes = sizeof(pelorin::Sgp4object) + (sizeof(pelorin::Deepspacein) + 63) / 64 * 64;

const pelorin::Sgp4object* satof(int64_t key) {
  const pelorin::SatRef sat = pelorin::gpfindrecptr(key);
  return sat.get();
}

// n satellites, deep-space (kSets[1], kSets[2]) and near-Earth (kSets[0],
// kSets[3]) in turn, under numbers from `first`.
std::vector<int64_t> mixed(int n, int first) {
  std::vector<int64_t> keys;
  for (int i = 0; i < n; ++i) keys.push_back(addlines(kSets[i % 4], first + i));
  return keys;
}

}  // namespace

TEST(PelorinArena, KeepsDeepSpaceSatellitesTogetherAndReusesWhatTheyGiveBack) {
  if (!arena::inuse()) GTEST_SKIP() << "this build keeps every record on the general heap (sanitizer build)";
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  const std::vector<int64_t> keys = mixed(400, 12000);
  const std::size_t before = arena::usedbytes();
  std::size_t held = 0;
  std::map<std::size_t, std::array<double, 7>> first;
  for (int cycle = 0; cycle < 5; ++cycle) {
    const pelorin::Sgp4object* previous = nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::size_t used = arena::usedbytes();
      ASSERT_EQ(Sgp4InitSat(keys[i]), 0);
      const bool deep = i % 4 == 1 || i % 4 == 2;
      // one object and one deep-space record a deep-space satellite, nothing
      // for the others
      ASSERT_EQ(arena::usedbytes() - used, deep ? kDeepBytes : 0) << i;
      if (!deep) continue;
      // the same state in every cycle, whatever storage the records had
      std::array<double, 7> state{};
      double llh[3];
      ASSERT_EQ(PelorinMse(keys[i], 1440.0 * 3.25, &state[6], state.data(), state.data() + 3, llh), 0);
      if (cycle == 0) first[i] = state;
      EXPECT_EQ(std::memcmp(&first[i], &state, sizeof state), 0) << i << " cycle " << cycle;
      const pelorin::Sgp4object* sat = satof(keys[i]);
      ASSERT_NE(sat, nullptr);
      ASSERT_TRUE(sat->dsrec);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sat) % 64, 0u);
      if (cycle == 0 && previous != nullptr) {
        // the next deep-space satellite's object follows the previous one's
        // and its record (a 2 MB chunk holds about two thousand)
        const auto gap = reinterpret_cast<const char*>(sat) - reinterpret_cast<const char*>(previous);
        if (gap > 0 && gap < (std::ptrdiff_t{2} << 20)) {
          EXPECT_LE(gap, static_cast<std::ptrdiff_t>(2 * kDeepBytes)) << i;
        }
      }
      previous = sat;
    }
    // setting a satellite up again gives its old records back
    for (std::size_t i = 1; i < keys.size(); i += 4) ASSERT_EQ(Sgp4InitSat(keys[i]), 0);
    EXPECT_EQ(arena::usedbytes() - before, keys.size() / 2 * kDeepBytes);
    if (cycle == 0) held = arena::heldbytes();
    EXPECT_EQ(arena::heldbytes(), held) << "the records given back serve the next set-ups";
    ASSERT_EQ(Sgp4RemoveAllSats(), 0);
    EXPECT_EQ(arena::usedbytes(), before) << "cycle " << cycle;
    if (before == 0) {
      EXPECT_EQ(arena::heldbytes(), std::size_t{2} << 20) << "with no record left one chunk is kept";
    }
  }
  for (int64_t k : keys) TleRemoveSat(k);
}

TEST(PelorinArena, TellsStorageThatIsNotItsOwn) {
  void* heap = std::malloc(256);
  EXPECT_FALSE(arena::give(heap, 256));
  std::free(heap);
  EXPECT_FALSE(arena::give(nullptr, 256));
  // past its largest record size it takes the general heap
  void* large = arena::take(8192);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % 64, 0u);
  EXPECT_FALSE(arena::give(large, 8192));
  ::operator delete(large, std::align_val_t{64});
  if (arena::inuse()) {
    void* small = arena::take(100);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 64, 0u);
    EXPECT_TRUE(arena::give(small, 100));
    EXPECT_EQ(arena::take(128), small) << "a record given back is the next of its size";
    EXPECT_TRUE(arena::give(small, 128));
  }
}
