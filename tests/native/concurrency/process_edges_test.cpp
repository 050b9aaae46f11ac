// The edges of a process's life and of the key modes, on the C exports:
// fork() while other threads read the registry, a write begun by a thread
// that holds a read share, satellites entered in one key mode and used or
// removed in the other, and the memory that open read shares hold back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "threads_testing.hpp"

#if WENDREL_ASAN || WENDREL_TSAN
// of the sanitizers' allocator (sanitizer/allocator_interface.h)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "../elsets_testing.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tessaly.h"

namespace {

using elsets_testing::kSets;
using threads_testing::lasterror;
using threads_testing::propagate;
using threads_testing::State;
using namespace std::chrono_literals;

int64_t addset(int set, int num) { return elsets_testing::addlines(kSets[set], num); }

// Bytes the allocator has handed out and not had back.
std::size_t heapbytes() {
#if WENDREL_ASAN || WENDREL_TSAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

bool before(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() < deadline; }

std::chrono::steady_clock::time_point after(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// Runs f on a thread of its own. When it has not returned within the time
// given the process ends, failed: the threads it waits for would hang every
// later test.
void within(double seconds, const char* what, const std::function<void()>& f) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    f();
    done = true;
  });
  for (auto deadline = after(seconds); !done.load() && before(deadline);) std::this_thread::sleep_for(1ms);
  if (!done.load()) {
    std::fprintf(stderr, "FAILED: %s has not returned after %.0f s (hangs)\n", what, seconds);
    std::fflush(stderr);
    std::_Exit(1);
  }
  t.join();
}

// Forks; the child runs body and exits with what it returns (0 = success).
// The parent gives a child up after `seconds` (it is killed): -1.
int inchild(double seconds, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -2;
  int status = 0;
  for (auto deadline = after(seconds);; std::this_thread::sleep_for(1ms)) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!before(deadline)) break;
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// In a forked child: a registry writer proceeds (a set-up and a removal),
// and a satellite that no thread propagated at the fork propagates.
int childwrites(int64_t key) {
  if (Sgp4InitSat(key) != 0) return 3;
  State s;
  if (!propagate(key, 10.0, s)) return 4;
  if (Sgp4RemoveSat(key) != 0) return 5;
  return Sgp4GetCount() == 1 ? 0 : 6;
}

class ProcessEdges : public threads_testing::InKeyMode {};

// A thread that holds a read share from construction until release().
class ShareHolder {
 public:
  ShareHolder()
      : thread_([this] {
          void* share = dmareadbegin();
          phase_ = 1;
          while (phase_.load() == 1) std::this_thread::sleep_for(1ms);
          dmareadend(share);
          phase_ = 3;
        }) {
    while (phase_.load() == 0) std::this_thread::yield();
  }
  ShareHolder(const ShareHolder&) = delete;
  ShareHolder& operator=(const ShareHolder&) = delete;
  ~ShareHolder() { release(); }
  // Ends the share and returns once it has ended.
  void release() {
    if (!thread_.joinable()) return;
    phase_ = 2;
    while (phase_.load() != 3) std::this_thread::yield();
    thread_.join();
  }

 private:
  std::atomic<int> phase_{0};
  std::thread thread_;
};

// A child forked while another thread holds a read share (or loops on
// ephemerides, each run one share) writes to the registry: the share it
// inherited without its thread does not keep the child's writers waiting.
TEST_P(ProcessEdges, ForkWhileAnotherThreadHoldsAReadShare) {
  const int64_t held = addset(0, 8000), fresh = addset(1, 8001);
  ASSERT_EQ(Sgp4InitSat(held), 0);
  {
    ShareHolder reader;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(inchild(20.0, [&] { return childwrites(fresh); }), 0) << "fork " << i;
  }

  std::atomic<bool> stop{false};
  std::thread ephemerides([&] {
    std::vector<double> rows(7 * 1440);
    int32_t n = 0;
    while (!stop.load()) Sgp4GenEphems(held, 19000.0, 19001.0, 1.0, 1, 1440, rows.data(), &n);
  });
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(inchild(20.0, [&] { return childwrites(fresh); }), 0) << "fork " << i;
  }
  stop = true;
  ephemerides.join();
  EXPECT_EQ(Sgp4RemoveSat(held), 0);
  EXPECT_EQ(TleRemoveSat(held), 0);
  EXPECT_EQ(TleRemoveSat(fresh), 0);
}

// A write begun by a thread that holds a read share fails at once with a
// message, alone and while another writer waits for that share (which
// would otherwise wait for ever, as would the thread itself); nothing
// changes, and the waiting writer proceeds once the share ends.
TEST_P(ProcessEdges, WriteUnderTheThreadsOwnReadShare) {
  const int64_t a = addset(0, 8100), b = addset(3, 8101);
  ASSERT_EQ(Sgp4InitSat(a), 0);
  ASSERT_EQ(Sgp4InitSat(b), 0);
  std::vector<std::string> messages;
  int32_t statuses[3] = {-1, -1, -1};
  within(20.0, "a write under the thread's own share", [&] {
    void* share = dmareadbegin();
    statuses[0] = Sgp4InitSat(a);
    messages.push_back(lasterror());
    statuses[1] = Sgp4RemoveSat(a);
    messages.push_back(lasterror());
    statuses[2] = Sgp4RemoveAllSats();
    messages.push_back(lasterror());
    dmareadend(share);
  });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(statuses[i], 2) << i;
    EXPECT_NE(messages[static_cast<std::size_t>(i)].find("read share"), std::string::npos) << messages[static_cast<std::size_t>(i)];
  }
  EXPECT_EQ(Sgp4GetCount(), 2);

  std::atomic<int> phase{0};
  int32_t reader_status = -1, writer_status = -1;
  within(20.0, "a write under a share while another writer waits", [&] {
    std::thread reader([&] {
      void* s = dmareadbegin();
      phase = 1;
      while (phase.load() < 2) std::this_thread::yield();
      std::this_thread::sleep_for(50ms);  // the other writer is waiting by now
      reader_status = Sgp4InitSat(b);
      dmareadend(s);
    });
    while (phase.load() < 1) std::this_thread::yield();
    std::thread writer([&] {
      phase = 2;
      writer_status = Sgp4RemoveSat(a);
    });
    reader.join();
    writer.join();
  });
  EXPECT_EQ(reader_status, 2);
  EXPECT_EQ(writer_status, 0) << lasterror();
  EXPECT_EQ(Sgp4GetCount(), 1);
  EXPECT_EQ(Sgp4RemoveSat(b), 0);
  EXPECT_EQ(TleRemoveSat(a), 0);
  EXPECT_EQ(TleRemoveSat(b), 0);
}

// Memory retired while a read share is open is freed when the share ends,
// with no later removal to set that off.
TEST_P(ProcessEdges, WhatAShareHeldBackIsFreedWhenItEnds) {
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(TleRemoveSat(addset(i % 4, 8200 + i % 8)), 0);
  const std::size_t base = heapbytes();
  ShareHolder reader;
  for (int i = 0; i < 40000; ++i) ASSERT_EQ(TleRemoveSat(addset(i % 4, 8200 + i % 8)), 0);
  const std::size_t held = heapbytes();
  reader.release();
  const std::size_t freed = heapbytes();
  std::printf("heap: %zu bytes before, %zu while the share was open, %zu once it ended\n", base, held, freed);
  EXPECT_LT(freed, base + 64 * 1024);
}

// A long ephemeris (one read share for its whole run) holds back nothing of
// the element sets that come and go meanwhile: the heap stays bounded by a
// size that does not grow with their number.
TEST_P(ProcessEdges, ALongEphemerisHoldsNoRemovedSetsBack) {
  const int64_t key = addset(1, 8300);
  ASSERT_EQ(Sgp4InitSat(key), 0);
  constexpr int32_t kRows = 600000;
  std::vector<double> rows(7 * static_cast<std::size_t>(kRows));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(TleRemoveSat(addset(i % 4, 8310 + i % 8)), 0);
  const std::size_t base = heapbytes();
  std::atomic<bool> running{true};
  int32_t points = 0, status = -1;
  std::thread run([&] {
    status = Sgp4GenEphems(key, 19000.0, 19000.0 + kRows / 1440.0, 1.0, 2, kRows, rows.data(), &points);
    running = false;
  });
  std::size_t cycles = 0, peak = base;
  while (running.load()) {
    for (int i = 0; i < 500; ++i, ++cycles) ASSERT_EQ(TleRemoveSat(addset(i % 4, 8310 + i % 8)), 0);
    peak = std::max(peak, heapbytes());
  }
  run.join();
  EXPECT_LE(status, 1) << lasterror();
  EXPECT_GT(points, 0);
  std::printf("heap: %zu bytes before, peak %zu over %zu sets added and removed during one ephemeris\n", base, peak,
              cycles);
  ASSERT_GE(cycles, 5000u) << "the ephemeris was too short to tell";
  EXPECT_LT(peak, base + 128 * 1024 + 16 * cycles);
  EXPECT_EQ(Sgp4RemoveSat(key), 0);
  EXPECT_EQ(TleRemoveSat(key), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyModes, ProcessEdges, ::testing::Values(ELSET_KEYMODE_NODUP, ELSET_KEYMODE_DMA),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param == ELSET_KEYMODE_DMA ? "AddressKeys" : "RegistryKeys";
                         });

class KeyModeSwitches : public ::testing::Test {
 protected:
  void SetUp() override { threads_testing::emptystores(ELSET_KEYMODE_NODUP); }
  void TearDown() override { threads_testing::leftempty(); }
  // A registry key and an address key, each with its satellite.
  std::array<int64_t, 2> bothkinds(int num) {
    std::array<int64_t, 2> keys{};
    for (int mode : {ELSET_KEYMODE_NODUP, ELSET_KEYMODE_DMA}) {
      SetElsetKeyMode(mode);
      keys[static_cast<std::size_t>(mode)] = addset(mode == 0 ? 0 : 3, num + mode);
      EXPECT_EQ(Sgp4InitSat(keys[static_cast<std::size_t>(mode)]), 0) << lasterror();
    }
    return keys;
  }
};

// A satellite of either kind is propagated and removed in either mode, and
// emptying the registry after a switch removes both and reports success.
TEST_F(KeyModeSwitches, SatellitesOfBothKindsInEitherMode) {
  const auto keys = bothkinds(8400);
  for (int mode : {ELSET_KEYMODE_DMA, ELSET_KEYMODE_NODUP, ELSET_KEYMODE_DMA}) {
    SetElsetKeyMode(mode);
    for (int64_t k : keys) {
      State s;
      EXPECT_TRUE(propagate(k, 60.0, s)) << "mode " << mode << ": " << lasterror();
    }
  }
  SetElsetKeyMode(ELSET_KEYMODE_DMA);
  EXPECT_EQ(Sgp4RemoveSat(keys[0]), 0) << lasterror();
  SetElsetKeyMode(ELSET_KEYMODE_NODUP);
  EXPECT_EQ(Sgp4RemoveSat(keys[1]), 0) << lasterror();
  EXPECT_EQ(Sgp4GetCount(), 0);

  for (int mode : {ELSET_KEYMODE_DMA, ELSET_KEYMODE_NODUP}) {
    for (int kind : {ELSET_KEYMODE_NODUP, ELSET_KEYMODE_DMA}) {
      SetElsetKeyMode(kind);
      ASSERT_EQ(Sgp4InitSat(keys[static_cast<std::size_t>(kind)]), 0) << lasterror();
    }
    SetElsetKeyMode(mode);
    tracelogerror("before the emptying", -1);
    EXPECT_EQ(Sgp4RemoveAllSats(), 0);
    EXPECT_EQ(lasterror(), "before the emptying");
    EXPECT_EQ(Sgp4GetCount(), 0);
  }
  for (int64_t k : keys) EXPECT_EQ(TleRemoveSat(k), 0);
}

// Address keys set up in the other mode while their sets are removed: a
// set-up that succeeds has its satellite in the key's block, which it keeps
// alive until the satellite is removed; none enters as a registry key.
TEST_F(KeyModeSwitches, SetUpRacingTheRemovalOfItsSetAfterASwitch) {
  int installed = 0, strays = 0;
  for (int i = 0; i < 2000; ++i) {
    SetElsetKeyMode(ELSET_KEYMODE_DMA);
    const int64_t k = addset(i % 4, 8500 + i % 4);
    ASSERT_GT(k, 0) << lasterror();
    SetElsetKeyMode(ELSET_KEYMODE_NODUP);
    int32_t st = -1;
    std::atomic<bool> started{false};
    std::thread init([&] {
      started = true;
      st = Sgp4InitSat(k);
    });
    while (!started.load()) std::this_thread::yield();
    // into the set-up at a different point each time
    for (auto until = after((i % 60) * 1e-6); before(until);) {
    }
    ASSERT_EQ(TleRemoveSat(k), 0);
    init.join();
    if (st == 0) {
      ++installed;
      if (isdma(k) == 0) ++strays;  // its block is gone
      EXPECT_EQ(Sgp4RemoveSat(k), 0) << lasterror();
    }
    ASSERT_EQ(Sgp4GetCount(), 0);
  }
  std::printf("%d of 2000 set-ups installed\n", installed);
  EXPECT_EQ(strays, 0);
}

// Set-ups, propagations and removals on three threads while the key mode
// switches every 200 us: every satellite set up is removed by its key, and
// nothing is left once every key is gone.
TEST_F(KeyModeSwitches, ChurnWhileTheModeSwitches) {
  std::atomic<bool> stop{false};
  std::atomic<int> stuck{0}, setups{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      std::mt19937 rng(static_cast<unsigned>(w));
      for (int i = 0; i < 1500; ++i) {
        const int64_t k = addset(i % 4, 10000 + 2000 * w + i);
        if (k <= 0) continue;
        const bool set = Sgp4InitSat(k) == 0;
        setups += set ? 1 : 0;
        State s;
        propagate(k, 5.0, s);
        if (rng() % 2) TleRemoveSat(k);
        if (Sgp4RemoveSat(k) != 0 && set) ++stuck;
        TleRemoveSat(k);
      }
    });
  }
  std::thread switcher([&] {
    for (int i = 0; !stop.load(); ++i) {
      SetElsetKeyMode(i % 2);
      std::this_thread::sleep_for(200us);
    }
  });
  for (auto& t : workers) t.join();
  stop = true;
  switcher.join();
  std::printf("%d satellites set up\n", setups.load());
  EXPECT_EQ(stuck.load(), 0);
  EXPECT_EQ(Sgp4GetCount(), 0);
  EXPECT_EQ(TleGetCount(), 0);
}

// ---------------------------------------------------------------------------
// A satellite's lock held by another thread at the fork.

// An SGP4-XP set (the low near-Earth one with ephemeris type 4).
constexpr elsets_testing::Lines kXpSet = {
    "1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 4  1836",
    "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"};

double epochof(int64_t key) {
  double xa[64] = {};
  char xs[513] = {};
  TleDataToArray(key, xa, xs);
  return xa[XA_TLE_EPOCH];
}

bool samebits(const State& a, const State& b) { return std::memcmp(a.data(), b.data(), sizeof(State)) == 0; }

class ForkWhileLocksAreHeld : public threads_testing::InKeyMode {};

// Threads run ephemerides of a near-Earth, a deep-space (one-day resonant)
// and an SGP4-XP satellite, each run holding that satellite's lock, while
// the main thread forks, so that a child inherits locks held by threads it
// does not have, and the propagations they were in cut short. Each child
// propagates the three bit for bit as the parent did before the threads
// started (the deep-space integrator and the SGP4-XP step cache included),
// removes the near-Earth one, sets up another set (which takes its freed
// slot in the batch's table) and propagates it, sets the removed one up
// again and propagates it, and runs a batch over all of them. None hangs.
TEST_P(ForkWhileLocksAreHeld, EveryChildUsesSetsUpAndRemovesTheSatellitesOfCutPropagations) {
  const int64_t keys[3] = {addset(0, 8600), addset(1, 8601), elsets_testing::addlines(kXpSet, 8602)};
  const int64_t other = addset(3, 8603);
  for (int64_t k : keys) ASSERT_EQ(Sgp4InitSat(k), 0) << lasterror();
  const double times[4] = {0.0, 1440.0, 7000.5, -2000.0};
  State expected[3][4];
  for (int k = 0; k < 3; ++k)
    for (int t = 0; t < 4; ++t) ASSERT_TRUE(propagate(keys[k], times[t], expected[k][t])) << lasterror();

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int64_t key : keys) {
    threads.emplace_back([&stop, key] {
      const double epoch = epochof(key);
      std::vector<double> rows(7 * 4000);
      int32_t n = 0;
      while (!stop.load()) Sgp4GenEphems(key, epoch, epoch + 2.0, 1.0, 1, 4000, rows.data(), &n);
    });
  }
  auto child = [&]() -> int {
    for (int k = 0; k < 3; ++k) {
      for (int t = 0; t < 4; ++t) {
        State s;
        if (!propagate(keys[k], times[t], s)) return 10 + k;
        if (!samebits(s, expected[k][t])) return 20 + k;
      }
    }
    if (Sgp4RemoveSat(keys[0]) != 0 || Sgp4InitSat(other) != 0) return 30;
    State s;
    if (!propagate(other, 60.0, s)) return 31;
    if (Sgp4InitSat(keys[0]) != 0 || !propagate(keys[0], times[1], s) || !samebits(s, expected[0][1])) return 32;
    const int64_t all[4] = {keys[0], keys[1], keys[2], other};
    double rows[4 * 6];
    if (PelorinAllSats(all, 4, epochof(keys[0]) + 1.0, rows) != 0) return 33;
    for (int64_t k : all)
      if (Sgp4RemoveSat(k) != 0) return 34;
    return Sgp4GetCount() == 0 ? 0 : 35;
  };
  int hung = 0, failed = 0;
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(3ms);
    const int code = inchild(30.0, child);
    hung += code == -1 ? 1 : 0;
    failed += code != 0 && code != -1 ? 1 : 0;
    if (code != 0 && code != -1) std::printf("child %d: status %d\n", i, code);
  }
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(hung, 0) << "of 12 children";
  EXPECT_EQ(failed, 0) << "of 12 children";
  for (int64_t k : keys) EXPECT_EQ(Sgp4RemoveSat(k), 0);
  for (int64_t k : keys) EXPECT_EQ(TleRemoveSat(k), 0);
  EXPECT_EQ(TleRemoveSat(other), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyModes, ForkWhileLocksAreHeld, ::testing::Values(ELSET_KEYMODE_NODUP, ELSET_KEYMODE_DMA),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param == ELSET_KEYMODE_DMA ? "AddressKeys" : "RegistryKeys";
                         });

}  // namespace
