// Native threads on the C exports: element sets and satellites added, set
// up, propagated and removed at once, in both key modes and in every order
// of the two removals. Built as its own program so that the thread
// sanitizer runs these alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../elsets_testing.hpp"
#include "threads_testing.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tessaly.h"
#include "ulmeth.h"

namespace {

using elsets_testing::kSets;

using threads_testing::lasterror;
using threads_testing::propagate;
using threads_testing::State;

int64_t addset(const elsets_testing::Lines& s, int num) { return elsets_testing::addlines(s, num); }

class Concurrency : public threads_testing::InKeyMode {};

// Element sets come and go while another thread propagates the latest key,
// which never has a satellite: every call fails cleanly.
TEST_P(Concurrency, PropagatingKeysWhoseSetsComeAndGo) {
  std::atomic<int64_t> latest{0};
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread prop([&] {
    State s;
    while (!stop.load()) {
      if (const int64_t k = latest.load(); k != 0 && propagate(k, 0.0, s)) ++wrong;
    }
  });
  for (int i = 0; i < 3000; ++i) {
    const int64_t k = addset(kSets[i % 4], 1000 + i % 4);
    ASSERT_GT(k, 0) << lasterror();
    latest = k;
    ASSERT_EQ(TleRemoveSat(k), 0);
  }
  stop = true;
  prop.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A set-up racing the removal of its element set either installs a
// satellite that propagates, or fails with a message naming the key; never
// both, never neither. Both removals follow, in either order.
TEST_P(Concurrency, SetUpRacingTheRemovalOfItsSet) {
  int installed = 0, refused = 0;
  for (int i = 0; i < 1500; ++i) {
    const int64_t k = addset(kSets[i % 4], 2000 + i % 4);
    ASSERT_GT(k, 0) << lasterror();
    int32_t st = -1;
    std::string why;
    std::thread init([&] {
      st = Sgp4InitSat(k);
      if (st != 0) why = lasterror();
    });
    const int32_t removed = TleRemoveSat(k);
    init.join();
    EXPECT_EQ(removed, 0);
    State s;
    if (st == 0) {
      ++installed;
      EXPECT_TRUE(propagate(k, 10.0, s)) << lasterror();
      EXPECT_EQ(Sgp4GetCount(), 1);
    } else {
      ++refused;
      char key[32];
      std::snprintf(key, sizeof key, "%19lld", static_cast<long long>(k));
      EXPECT_NE(why.find(key), std::string::npos) << why;
      EXPECT_FALSE(propagate(k, 10.0, s));
    }
    // the satellite's removal; for a refused set-up there is nothing
    const int32_t gone = Sgp4RemoveSat(k);
    EXPECT_EQ(gone == 0, st == 0) << lasterror();
    ASSERT_EQ(Sgp4GetCount(), 0);
  }
  EXPECT_EQ(installed + refused, 1500);
}

// The propagator's and the store's removals of one key at once, in both
// orders of starting them.
TEST_P(Concurrency, BothRemovalsAtOnce) {
  for (int i = 0; i < 1500; ++i) {
    const int64_t k = addset(kSets[i % 4], 3000 + i % 4);
    ASSERT_GT(k, 0);
    ASSERT_EQ(Sgp4InitSat(k), 0) << lasterror();
    int32_t sat = -1, set = -1;
    std::thread other;
    if (i % 2 == 0) {
      other = std::thread([&] { set = TleRemoveSat(k); });
      sat = Sgp4RemoveSat(k);
    } else {
      other = std::thread([&] { sat = Sgp4RemoveSat(k); });
      set = TleRemoveSat(k);
    }
    other.join();
    EXPECT_EQ(sat, 0);
    EXPECT_EQ(set, 0);
    ASSERT_EQ(Sgp4GetCount(), 0);
  }
}

// Re-initialising a key while three threads propagate it: each sees the
// old satellite or the new one, which propagate alike.
TEST_P(Concurrency, ReinitialisationIsOneStep) {
  const int64_t k = addset(kSets[0], 4000);
  ASSERT_EQ(Sgp4InitSat(k), 0);
  State want;
  ASSERT_TRUE(propagate(k, 100.0, want));
  std::atomic<bool> stop{false};
  std::atomic<int> failed{0}, differ{0}, calls{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      State s;
      while (!stop.load()) {
        ++calls;
        if (!propagate(k, 100.0, s)) {
          ++failed;
        } else if (s != want) {
          ++differ;
        }
      }
    });
  }
  while (calls.load() < 3) std::this_thread::yield();
  // at least 2000 set-ups, and on until the readers made 20000 calls
  for (int i = 0; i < 2000 || calls.load() < 20000; ++i) ASSERT_EQ(Sgp4InitSat(k), 0) << lasterror();
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(failed.load(), 0) << "of " << calls.load();
  EXPECT_EQ(differ.load(), 0);
  EXPECT_EQ(Sgp4RemoveSat(k), 0);
  EXPECT_EQ(TleRemoveSat(k), 0);
}

// Batches over near-Earth satellites (which read their terms from the
// packed table) while another thread re-initialises them and removes and
// re-enters some (which moves them to other slots): every row is the
// one-thread state, or left as given for a key that had no satellite at
// that moment; never terms of another satellite or a mix.
TEST_P(Concurrency, BatchRowsAreWholeSatellites) {
  constexpr int kKeys = 16;
  int64_t keys[kKeys];
  for (int i = 0; i < kKeys; ++i) {
    keys[i] = addset(kSets[i % 2 == 0 ? 0 : 3], 7000 + i);
    ASSERT_GT(keys[i], 0);
    ASSERT_EQ(Sgp4InitSat(keys[i]), 0) << lasterror();
  }
  std::array<double, 6 * kKeys> truth{};
  ASSERT_EQ(PelorinAllSats(keys, kKeys, 19000.0, truth.data()), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0}, batches{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::array<double, 6 * kKeys> rows;
        rows.fill(-7.0);
        PelorinAllSats(keys, kKeys, 19000.0, rows.data());
        for (int i = 0; i < kKeys; ++i) {
          const bool same = std::equal(&rows[6 * i], &rows[6 * i + 6], &truth[6 * i]);
          const bool untouched = std::all_of(&rows[6 * i], &rows[6 * i + 6], [](double x) { return x == -7.0; });
          if (!same && !untouched) ++mixed;
        }
        ++batches;
      }
    });
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 3000 || batches.load() < 200; ++i) {
    const int64_t k = keys[rng() % kKeys];
    if (rng() % 4 == 0) {
      ASSERT_EQ(Sgp4RemoveSat(k), 0);
    }
    ASSERT_EQ(Sgp4InitSat(k), 0) << lasterror();
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed.load(), 0) << "of " << batches.load() << " batches";
  std::array<double, 6 * kKeys> rows{};
  EXPECT_EQ(PelorinAllSats(keys, kKeys, 19000.0, rows.data()), 0);
  EXPECT_EQ(rows, truth);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  EXPECT_EQ(TleRemoveAllSats(), 0);
}

// A near-Earth element set of satellite number `num` whose orbit differs
// from every other number's below 10,000 + 2,520, so that its state tells
// whose it is.
int64_t addnear(int num) {
  double xa[64] = {};
  xa[XA_TLE_SATNUM] = num;
  xa[XA_TLE_EPOCH] = 26000.25 + (num % 7) * 0.1;
  xa[XA_TLE_BSTAR] = 1e-4;
  xa[XA_TLE_INCLI] = 30.0 + num % 60;
  xa[XA_TLE_NODE] = (num * 37) % 360;
  xa[XA_TLE_ECCEN] = 0.001 + (num % 8) * 0.002;
  xa[XA_TLE_OMEGA] = (num * 11) % 360;
  xa[XA_TLE_MNANOM] = (num * 53) % 360;
  xa[XA_TLE_MNMOTN] = 14.0 + (num % 5) * 0.3;
  xa[XA_TLE_REVNUM] = 1;
  char xs[513] = "U";
  return TleAddSatFrArray(xa, xs);
}

// Batches of keys drawn with repeats, gaps and in any order, while writers
// remove satellites and set up others that take the freed slots of the
// packed table, set satellites up again over themselves, and remove every
// satellite at once. The element sets stay, so each key names one orbit
// throughout: every row is that orbit's state, or left as given when the
// key had no satellite; never another satellite's row, a crash or a hang.
TEST_P(Concurrency, BatchRowsUnderChurnAreTheirKeysSatellites) {
  const threads_testing::Watchdog watchdog(std::chrono::seconds(WENDREL_TSAN || WENDREL_ASAN ? 600 : 120));
  constexpr int kSats = 96;  // twelve blocks of the packed table
  constexpr double kTime = 26001.0;
  std::vector<int64_t> keys(kSats);
  std::vector<State> truth(kSats);
  std::map<int64_t, int> owner;
  for (int i = 0; i < kSats; ++i) {
    keys[i] = addnear(10000 + i);
    ASSERT_GT(keys[i], 0) << lasterror();
    ASSERT_EQ(Sgp4InitSat(keys[i]), 0) << lasterror();
    ASSERT_EQ(PelorinDs50UtcPosVel(keys[i], kTime, truth[i].data(), truth[i].data() + 3), 0) << lasterror();
    owner[keys[i]] = i;
  }
  for (int i = 0; i < kSats; ++i)
    for (int j = 0; j < i; ++j) ASSERT_NE(truth[i], truth[j]) << i << " " << j;
  std::atomic<bool> stop{false};
  std::atomic<int> other{0}, wrong{0}, batches{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      std::mt19937 rng(100 + r);
      std::vector<int64_t> list;
      std::vector<double> rows;
      while (!stop.load()) {
        list.clear();
        if (rng() % 2 == 0) {  // drawn with replacement
          const int n = 1 + static_cast<int>(rng() % 300);
          for (int k = 0; k < n; ++k) list.push_back(keys[rng() % kSats]);
        } else {  // runs in slot order with keys left out and given twice
          for (int i = static_cast<int>(rng() % 16); i < kSats; ++i) {
            const unsigned roll = rng() % 8;
            if (roll != 0) list.push_back(keys[i]);
            if (roll == 1) list.push_back(keys[i]);
            if (roll == 2) list.push_back(keys[rng() % kSats]);
          }
          if (list.empty()) list.push_back(keys[0]);
        }
        rows.assign(6 * list.size(), -7.0);
        PelorinAllSats(list.data(), static_cast<int32_t>(list.size()), kTime, rows.data());
        for (std::size_t k = 0; k < list.size(); ++k) {
          const double* row = &rows[6 * k];
          const State& want = truth[owner.at(list[k])];
          if (std::equal(row, row + 6, want.begin())) continue;
          if (std::all_of(row, row + 6, [](double x) { return x == -7.0; })) continue;
          ++wrong;
          if (std::any_of(truth.begin(), truth.end(), [row](const State& s) { return std::equal(row, row + 6, s.begin()); }))
            ++other;
        }
        ++batches;
      }
    });
  }
  std::mt19937 rng(5);
  std::vector<bool> up(kSats, true);
  int failed = 0;
  for (int cycle = 0; cycle < 4000 || (batches.load() < 2000 && cycle < 400000); ++cycle) {
    const unsigned roll = rng() % 32;
    if (roll == 0) {  // everything, then half of them again in any order
      failed += Sgp4RemoveAllSats() != 0;
      std::fill(up.begin(), up.end(), false);
      for (int k = 0; k < kSats / 2; ++k) {
        const int i = static_cast<int>(rng() % kSats);
        failed += Sgp4InitSat(keys[i]) != 0;
        up[i] = true;
      }
    } else if (roll < 8) {  // set up again over itself
      const int i = static_cast<int>(rng() % kSats);
      failed += Sgp4InitSat(keys[i]) != 0;
      up[i] = true;
    } else {  // removals, then others into the freed slots
      const int n = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k) {
        const int i = static_cast<int>(rng() % kSats);
        if (up[i]) failed += Sgp4RemoveSat(keys[i]) != 0;
        up[i] = false;
      }
      for (int k = 0; k < n; ++k) {
        const int i = static_cast<int>(rng() % kSats);
        if (!up[i]) failed += Sgp4InitSat(keys[i]) != 0;
        up[i] = true;
      }
    }
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(failed, 0) << lasterror();
  EXPECT_EQ(wrong.load(), 0) << other.load() << " of them another satellite's row, in " << batches.load()
                             << " batches";
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  EXPECT_EQ(TleRemoveAllSats(), 0);
}

// Threads propagating their own satellites, setting up and removing others,
// switching the geopotential model: the stable satellites' states equal the
// one-thread ones throughout.
TEST_P(Concurrency, MixedStress) {
  std::vector<int64_t> stable;
  for (int c = 0; c < 4; ++c)
    for (int s = 0; s < 4; ++s) {
      const int64_t k = addset(kSets[s], 5000 + 10 * c + s);
      ASSERT_GT(k, 0);
      ASSERT_EQ(Sgp4InitSat(k), 0);
      stable.push_back(k);
    }
  const double times[] = {0.0, 30.0, 720.0, 1440.0, -300.0};
  std::map<std::pair<int64_t, double>, State> truth;
  for (int64_t k : stable)
    for (double t : times) ASSERT_TRUE(propagate(k, t, truth[{k, t}]));
  const int64_t batch[4] = {stable[0], stable[5], stable[10], stable[15]};
  std::array<double, 24> batchrows{};
  const int32_t batchstatus = PelorinAllSats(batch, 4, 19000.0, batchrows.data());
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0}, failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      std::mt19937 rng(w);
      State s;
      for (int i = 0; i < 1500; ++i) {
        const int64_t k = stable[(4 * w + rng() % 4) % stable.size()];
        const double t = times[rng() % 5];
        if (!propagate(k, t, s)) {
          ++failures;
        } else if (s != truth.at({k, t})) {
          ++mismatches;
        }
        std::array<double, 24> rows{};
        if (PelorinAllSats(batch, 4, 19000.0, rows.data()) != batchstatus) ++failures;
        if (rows != batchrows) ++mismatches;
      }
    });
  }
  threads.emplace_back([&] {  // satellites and sets that come and go
    std::mt19937 rng(99);
    for (int i = 0; !stop.load(); ++i) {
      const int64_t k = addset(kSets[i % 4], 6000 + i % 50);
      if (k <= 0) continue;
      if (rng() % 2) Sgp4InitSat(k);
      State s;
      propagate(k, 5.0, s);
      if (rng() % 2) {
        Sgp4RemoveSat(k);
        TleRemoveSat(k);
      } else {
        TleRemoveSat(k);
        Sgp4RemoveSat(k);
      }
    }
  });
  threads.emplace_back([&] {  // the model switches; the propagation does not depend on it
    for (int i = 0; !stop.load(); ++i) {
      EnvSetGeoIdx(i % 2 ? GEO_EGM96 : GEO_WGS72);
      std::this_thread::yield();
    }
    EnvSetGeoIdx(GEO_WGS72);
  });
  for (int w = 0; w < 4; ++w) threads[w].join();
  stop = true;
  for (std::size_t w = 4; w < threads.size(); ++w) threads[w].join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  EXPECT_EQ(TleRemoveAllSats(), 0);
}

// More threads at once than a block of reader slots holds, twice over
// (slots of ended threads are used again), while satellites are set up.
TEST_P(Concurrency, ManyThreadsComeAndGo) {
  const int64_t k = addset(kSets[3], 4500);
  ASSERT_EQ(Sgp4InitSat(k), 0);
  State want;
  ASSERT_TRUE(propagate(k, 60.0, want));
  std::atomic<int> wrong{0};
  for (int round = 0; round < 2; ++round) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 150; ++i) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        State s;
        if (!propagate(k, 60.0, s) || s != want) ++wrong;
      });
    }
    go = true;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Sgp4InitSat(k), 0);
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Sgp4RemoveSat(k), 0);
  EXPECT_EQ(TleRemoveSat(k), 0);
}

// An SGP4-XP satellite of 6 rev/day (steps of 8 hours) without forces
// beyond gravity and the sun and moon: some 20 years out lies past its full
// step cache.
int64_t addfarxp(int num) {
  double xa[64] = {};
  xa[XA_TLE_SATNUM] = num;
  xa[XA_TLE_EPOCH] = 26000.25;
  xa[XA_TLE_EPHTYPE] = 4;
  xa[XA_TLE_INCLI] = 51.6;
  xa[XA_TLE_NODE] = 30.0;
  xa[XA_TLE_ECCEN] = 0.001;
  xa[XA_TLE_OMEGA] = 40.0;
  xa[XA_TLE_MNANOM] = 50.0;
  xa[XA_TLE_MNMOTN] = 6.0;
  xa[XA_TLE_REVNUM] = 1;
  char xs[513] = "U";
  return TleAddSatFrArray(xa, xs);
}

// Threads on one SGP4-XP satellite past its step cache: one integrates far
// out, the others ask how many steps their times need and propagate them
// (going back from the far time) meanwhile. Every state equals the
// one-thread state of another satellite of the same set.
TEST_P(Concurrency, FarXpRequestsOnOneSatellite) {
  const int64_t shared = addfarxp(8001), alone = addfarxp(8002);
  ASSERT_GT(shared, 0) << lasterror();
  ASSERT_GT(alone, 0) << lasterror();
  ASSERT_EQ(Sgp4InitSat(shared), 0) << lasterror();
  ASSERT_EQ(Sgp4InitSat(alone), 0) << lasterror();
  constexpr double kYear = 365.25 * 1440.0;
  const std::vector<double> times = {20.6 * kYear, 20.1 * kYear, 19.4 * kYear, 18.9 * kYear, 20.55 * kYear};
  std::vector<State> truth(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) ASSERT_TRUE(propagate(alone, times[i], truth[i])) << lasterror();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < times.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < 3; ++r) {
        if (XpRequestSteps(shared, 26000.25 + times[i] / 1440.0) < -1) ++wrong;
        State s;
        if (!propagate(shared, times[i], s) || s != truth[i]) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(XpRequestSteps(shared, 26000.25 + times[0] / 1440.0), 0);
  EXPECT_EQ(Sgp4RemoveAllSats(), 0);
  EXPECT_EQ(TleRemoveAllSats(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyModes, Concurrency, ::testing::Values(ELSET_KEYMODE_NODUP, ELSET_KEYMODE_DMA),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param == ELSET_KEYMODE_DMA ? "AddressKeys" : "RegistryKeys";
                         });

// TleGetLoaded writes no more keys than the count its caller read, while
// another thread adds and removes sets.
TEST(ConcurrentStore, LoadedKeysFitTheCountRead) {
  ASSERT_EQ(TleRemoveAllSats(), 0);
  SetDupKeyMode(DUPKEY_ZERO);
  for (int i = 0; i < 8; ++i) ASSERT_GT(addset(kSets[i % 4], 7000 + i), 0);
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (int i = 0; !stop.load(); ++i) {
      const int64_t k = addset(kSets[i % 4], 7100 + i % 20);
      if (k > 0) TleRemoveSat(k);
    }
  });
  constexpr int64_t kGuard = 0x5a5a5a5a;
  int overruns = 0;
  for (int round = 0; round < 20000; ++round) {
    const int n = TleGetCount();
    std::vector<int64_t> keys(static_cast<std::size_t>(n) + 2, kGuard);
    TleGetLoaded(round % 3, keys.data());
    if (keys[static_cast<std::size_t>(n)] != kGuard || keys[static_cast<std::size_t>(n) + 1] != kGuard) ++overruns;
  }
  stop = true;
  churn.join();
  EXPECT_EQ(overruns, 0);
  EXPECT_EQ(TleRemoveAllSats(), 0);
}

// After a switch to address keys, a key of the other mode that has no
// satellite gets none (it names no block), and says so; a key that has one
// keeps its kind: it is set up again, propagated and removed.
TEST(ConcurrentStore, SetUpAfterTheKeyModeChanged) {
  ASSERT_EQ(Sgp4RemoveAllSats(), 0);
  SetElsetKeyMode(ELSET_KEYMODE_NODUP);
  const int64_t k = addset(kSets[3], 7200);
  const int64_t entered = addset(kSets[0], 7201);
  ASSERT_GT(k, 0);
  ASSERT_GT(entered, 0);
  ASSERT_EQ(Sgp4InitSat(entered), 0);
  SetElsetKeyMode(ELSET_KEYMODE_DMA);
  EXPECT_NE(Sgp4InitSat(k), 0);
  char key[32];
  std::snprintf(key, sizeof key, "%19lld", static_cast<long long>(k));
  EXPECT_NE(lasterror().find(key), std::string::npos) << lasterror();
  State s;
  EXPECT_FALSE(propagate(k, 0.0, s));
  EXPECT_EQ(Sgp4InitSat(entered), 0) << lasterror();
  EXPECT_TRUE(propagate(entered, 0.0, s)) << lasterror();
  EXPECT_EQ(Sgp4RemoveSat(entered), 0) << lasterror();
  EXPECT_EQ(Sgp4GetCount(), 0);
  SetElsetKeyMode(ELSET_KEYMODE_NODUP);
  EXPECT_EQ(TleRemoveSat(k), 0);
  EXPECT_EQ(TleRemoveSat(entered), 0);
  ResetAllKeyMode();
}

// Threads load files with bad sets of their own while another loads good
// files: each thread's refusal (the last-error text and the whole one of
// TleGetLoadRefusal) names its own file and bad sets, and nothing is stored.
TEST(ConcurrentStore, EachThreadKeepsItsOwnFileRefusal) {
  ASSERT_EQ(TleRemoveAllSats(), 0);
  SetDupKeyMode(DUPKEY_ZERO);
  const std::string dir = ::testing::TempDir();
  auto write = [](const std::string& path, int bad, int good) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    for (int k = 0; k < bad + good; ++k) {
      std::string l1 = kSets[k % 4].l1, l2 = kSets[k % 4].l2;
      if (k < bad) l2.replace(26, 7, "12x4567");  // an eccentricity that does not read
      std::fprintf(f, "%s\n%s\n", l1.c_str(), l2.c_str());
    }
    return std::fclose(f) == 0;
  };
  constexpr int kThreads = 4;
  std::vector<std::string> paths;
  for (int t = 0; t < kThreads; ++t) {
    paths.push_back(dir + "/refused_by_thread_" + std::to_string(t) + ".tle");
    ASSERT_TRUE(write(paths.back(), 2 + t * 4, 0));
  }
  const std::string good = dir + "/loaded_meanwhile.tle";
  ASSERT_TRUE(write(good, 0, 4));
  std::atomic<bool> stop{false};
  std::thread loader([&] {
    while (!stop.load()) {
      TleLoadFile(good.c_str());
      TleRemoveAllSats();
    }
  });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const int bad = 2 + t * 4;
      const std::string start = "TleLoadFile: \"" + paths[t] + "\" " + std::to_string(bad) + " bad element sets";
      for (int round = 0; round < 200; ++round) {
        if (TleLoadFile(paths[t].c_str()) >= 0) ++wrong;
        char part[513] = {};
        const int length = TleGetLoadRefusal(0, part);
        std::string whole = part;
        for (int k = 1; static_cast<int>(whole.size()) < length; ++k) {
          TleGetLoadRefusal(k, part);
          whole += part;
        }
        const std::string last = lasterror();
        if (whole.rfind(start, 0) != 0 || last.rfind(start, 0) != 0 || static_cast<int>(whole.size()) != length ||
            whole.compare(0, last.size() - (last.size() < whole.size() ? 5 : 0), last, 0,
                          last.size() - (last.size() < whole.size() ? 5 : 0)) != 0)
          ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  stop = true;
  loader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(TleRemoveAllSats(), 0);
}

// Card files loaded through the propagator (Sgp4LoadFileAll: every
// library's cards, read from one unit) in threads at once: each load reads
// its own file on a unit of its own. Two threads load a good file, two a
// file whose second set does not read; every good load succeeds, every bad
// one fails naming its own bad set, and no unit is left open.
TEST(ConcurrentStore, CardFilesLoadedInThreadsAreIndependent) {
  ASSERT_EQ(TleRemoveAllSats(), 0);
  SetDupKeyMode(DUPKEY_ZERO);
  const std::string dir = ::testing::TempDir();
  auto write = [](const std::string& path, bool bad) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "* sets of satellites 17300 and 17301\n");
    for (int k = 0; k < 2; ++k) {
      std::string l1 = kSets[k].l1, l2 = kSets[k].l2;
      l1.replace(2, 5, std::to_string(17300 + k));
      l2.replace(2, 5, std::to_string(17300 + k));
      if (bad && k == 1) l2.replace(26, 7, "12x4567");  // an eccentricity that does not read
      std::fprintf(f, "%s\n%s\n", l1.c_str(), l2.c_str());
    }
    return std::fclose(f) == 0;
  };
  const std::string good = dir + "/cards_good.inp", bad = dir + "/cards_bad.inp";
  ASSERT_TRUE(write(good, false));
  ASSERT_TRUE(write(bad, true));
  const int unit = filefreeunit();
  std::atomic<int> wrong{0}, goodloads{0}, badloads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const bool loadsbad = t % 2 == 1;
      char name[513] = {};
      std::snprintf(name, sizeof name, "%s", (loadsbad ? bad : good).c_str());
      for (int round = 0; round < 300; ++round) {
        const int st = Sgp4LoadFileAll(name);
        const std::string last = lasterror();
        if (loadsbad) {
          badloads += st != 0;
          if (st == 0 || last.find("lines 4 and 5: line 2, eccentricity (columns 27-33) \"12x4567\"") == std::string::npos)
            ++wrong;
        } else {
          goodloads += st == 0;
          if (st != 0) ++wrong;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(goodloads.load(), 600);
  EXPECT_EQ(badloads.load(), 600);
  EXPECT_EQ(filefreeunit(), unit);  // every load closed its unit
  EXPECT_EQ(TleRemoveAllSats(), 0);
}

}  // namespace
