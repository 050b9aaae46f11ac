// The family's process-wide objects at the edges of a process's life: the
// element-set, observation and sensor stores, the time-constants table, the
// environment constants, the JPL ephemeris, the file units of card-file
// loads and the message texts. A child forked while other threads are
// inside calls that change them uses, sets up again and empties each; a
// process that exits while threads are inside such calls (its exit
// handlers run meanwhile) ends with status 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../elsets_testing.hpp"
#include "corvane.h"
#include "dunmar.h"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tessaly.h"
#include "ulmeth.h"
#include "wexla.h"
#include "threads_testing.hpp"

#if WENDREL_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace std::chrono_literals;

// A file of the test's own in the temporary folder.
std::string tempfile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "process_stores_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

struct Text {
  char b[513] = {};
  explicit Text(const std::string& s) { std::snprintf(b, sizeof b, "%s", s.c_str()); }
};

// 400 element sets, 80 B3 cards, 200 sensors: enough that a load holds its
// store's lock for a while.
std::string elsetfile() {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    const auto& s = elsets_testing::kSets[i % 4];
    const int num = 20000 + i;
    char l1[80], l2[80];  // the set under satellite number num
    std::snprintf(l1, sizeof l1, "%.2s%05d%s\n", s.l1, num, s.l1 + 7);
    std::snprintf(l2, sizeof l2, "%.2s%05d%s\n", s.l2, num, s.l2 + 7);
    text += std::string(l1) + l2;
  }
  return tempfile("sets.tle", text);
}

std::string obsfile() {
  std::string text;
  for (int i = 0; i < 80; ++i) {
    char card[96];  // a B3 card of satellite 30000 + i
    std::snprintf(card, sizeof card, "U%05d21125123123456789                      -012345                      034\n",
                  30000 + i);
    text += card;
  }
  return tempfile("obs.b3", text);
}

std::string sensorfile() {
  std::string text;
  for (int i = 1; i <= 200; ++i)
    text += std::to_string(i) + ",3,42.6175,-71.4906,0.1230,42.6175,-71.4906,0,0,0,0,0,0.015,0.015,0.025,0.0001,0,0,RADAR\n";
  return tempfile("sensors.txt", text);
}

// 200 daily rows from MJD 58000 (ds50 24950): TAI - UTC 37 s.
constexpr double kTconDay = 24960.0;
std::string tconfile() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::to_string(58000 + i) + " 37.0 -0.1 0.1 0.2\n";
  return tempfile("tcon.dat", text);
}

std::string envfile() { return tempfile("env.txt", "GEOCONST = EGM-96\nEARTH_RADIUS = 6378.137\nJ2 = 1.08263e-3\n"); }

// Never destroyed: the threads of an exiting child read them.
const std::string& path(int which) {
  static const auto* paths = new std::vector<std::string>{elsetfile(), obsfile(),  sensorfile(),
                                                          tconfile(),  envfile(), WENDREL_TEST_DATA "/jpl_small.405"};
  return (*paths)[static_cast<std::size_t>(which)];
}

bool tai_is_utc_plus_37_s() { return std::fabs((UTCToTAI(kTconDay) - kTconDay) * 86400.0 - 37.0) < 1e-6; }

// One kind of call: what the other threads of the parent do over and over,
// and what a forked child must be able to do (0 when it could).
struct Kind {
  const char* name;
  void (*work)();
  int (*child)();  // null: not forked (its lock is not held across fork)
};

// Element sets under the key mode given (address keys: the store registers
// each set's block with the main library under its own lock).
template <int kMode>
void loadsets() {
  SetElsetKeyMode(kMode);
  TleLoadFile(Text(path(0)).b);
  TleRemoveAllSats();
}

template <int kMode>
int reloadsets() {
  SetElsetKeyMode(kMode);
  if (TleLoadFile(Text(path(0)).b) < 0 || TleGetCount() != 400) return 3;
  return TleRemoveAllSats() == 0 && TleGetCount() == 0 ? 0 : 4;
}

const Kind kKinds[] = {
    {"ElementSets", loadsets<ELSET_KEYMODE_NODUP>, reloadsets<ELSET_KEYMODE_NODUP>},
    {"ElementSetsAddressKeys", loadsets<ELSET_KEYMODE_DMA>, reloadsets<ELSET_KEYMODE_DMA>},
    {"Observations",
     [] {
       ObsLoadFile(Text(path(1)).b);
       ObsRemoveAll();
     },
     [] {
       ObsRemoveAll();
       if (ObsLoadFile(Text(path(1)).b) != 0 || ObsGetCount() != 80) return 3;
       return ObsRemoveAll() == 0 && ObsGetCount() == 0 ? 0 : 4;
     }},
    {"Sensors",
     [] {
       SensorLoadFile(Text(path(2)).b);
       SensorRemoveAll();
     },
     [] {
       SensorRemoveAll();
       if (SensorLoadFile(Text(path(2)).b) != 0 || SensorGetCount() != 200) return 3;
       return SensorRemoveAll() == 0 && SensorGetCount() == 0 ? 0 : 4;
     }},
    {"TimeConstants",
     [] {
       TConLoadFile(path(3).c_str());
       UTCToTAI(kTconDay);
       TConRemoveAll();
     },
     [] {
       if (TConLoadFile(path(3).c_str()) != 0 || !tai_is_utc_plus_37_s()) return 3;
#if !WENDREL_TSAN  // which refuses threads in a child of a process with threads
       // a thread of the child's own reads the table, and ends
       bool read = false;
       std::thread([&read] { read = tai_is_utc_plus_37_s(); }).join();
       if (!read) return 4;
#endif
       return TConRemoveAll() == 0 && IsTConFileLoaded() == 0 ? 0 : 5;
     }},
    {"EnvironmentConstants", [] { EnvLoadFile(Text(path(4)).b); },
     [] {
       if (EnvLoadFile(Text(path(4)).b) != 0 || EnvGetGeoIdx() != 100) return 3;
       return EnvSetGeoIdx(72) == 0 && EnvGetGeoIdx() == 72 ? 0 : 4;
     }},
    {"JplEphemeris",
     [] {
       JplSetParameters(Text(path(5)).b, 18263.0, 18300.0);
       double sun[3], moon[3];
       JplCompSunMoonPos(18270.0, sun, moon);
     },
     [] {
       // the child evaluates, and loads another window
       double sun[3], moon[3];
       JplCompSunMoonPos(18270.0, sun, moon);
       if (sun[0] == 0.0 && moon[0] == 0.0) return 3;
       JplSetParameters(Text(path(5)).b, 18263.0, 18290.0);
       JplCompSunMoonPos(18280.0, sun, moon);
       return sun[0] != 0.0 && moon[0] != 0.0 ? 0 : 5;
     }},
    {"CardFiles",  // every library's cards read from a unit of the load's own
     [] {
       Sgp4LoadFileAll(Text(path(0)).b);
       TleRemoveAllSats();
     },
     [] {
       TleRemoveAllSats();
       if (Sgp4LoadFileAll(Text(path(0)).b) != 0 || TleGetCount() != 400) return 3;
       return TleRemoveAllSats() == 0 && TleGetCount() == 0 ? 0 : 4;
     }},
    {"MessageTexts",
     [] {
       TConLoadFile("/nonexistent/time_constants.dat");
       char b[513];
       GetLastErrMsg(b);
     },
     nullptr},
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

// The status a child ended with (128 + the signal that ended it), or -1 when
// it had not ended after `seconds` (it is killed).
int waitchild(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(1ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProcessStores : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) static_cast<void>(path(i));
  }
  void TearDown() override {
    TleRemoveAllSats();
    ResetAllKeyMode();
    ObsRemoveAll();
    SensorRemoveAll();
    EnvSetGeoIdx(72);
  }
};

// 30 forks, each while two threads are inside the kind's calls: no child
// waits for a lock the parent's threads held, and each child can use, set
// up again and empty what they were changing.
TEST_P(ProcessStores, ForkWhileOtherThreadsAreInside) {
  const Kind& kind = GetParam();
  if (kind.child == nullptr) GTEST_SKIP() << "a fork does not wait for these calls";
#if WENDREL_ASAN || WENDREL_TSAN
  // (seen under both: a child waiting in the sanitizer's allocator, on the
  // lock of a size class, 1 child in 100 to 250 under TSan)
  GTEST_SKIP() << "the sanitizers' allocators take no care of fork(): a child can inherit their lock "
                  "held by a thread that was allocating (the release build runs this test)";
#endif
  // Each child inherits what the threads' first calls made (a store that
  // was never loaded is not what a child of a loading thread must find):
  // the forks begin once both threads have made one.
  std::atomic<bool> stop{false};
  std::atomic<int> first_calls{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i)
    workers.emplace_back([&] {
      kind.work();
      ++first_calls;
      while (!stop.load()) kind.work();
    });
  while (first_calls.load() < 2) std::this_thread::sleep_for(1ms);
  int hung = 0, failed = 0;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(1ms);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(kind.child());
    ASSERT_GT(pid, 0);
    const int status = waitchild(pid, 5.0);
    hung += status == -1;
    failed += status > 0;
  }
  stop = true;
  for (auto& t : workers) t.join();
  std::printf("%s: of 30 children %d hung, %d failed\n", kind.name, hung, failed);
  EXPECT_EQ(hung, 0);
  EXPECT_EQ(failed, 0);
}

// What a thread that is still running at exit allocates is in use, not
// leaked: under the address sanitizer, whose leak check at exit runs beside
// such threads and may find what they hold at that moment only in a
// register or a block half made, their allocations are left out of it (the
// test program's own check at its exit covers threads that have ended).
void inuseatexit() {
#if WENDREL_ASAN
  __lsan_disable();
#endif
}

// 30 processes, each leaving through exit() while three threads loop on the
// kind's calls: the exit handlers destroy nothing that those threads use.
TEST_P(ProcessStores, ExitWhileThreadsAreInside) {
  const Kind& kind = GetParam();
  std::vector<int> statuses;
  for (int batch = 0; batch < 3; ++batch) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 10; ++i) {
      std::fflush(nullptr);
      const pid_t pid = fork();
      if (pid == 0) {
        for (int t = 0; t < 3; ++t)
          std::thread([work = kind.work] {  // the parameter goes with the exit handlers
            inuseatexit();
            for (;;) work();
          }).detach();
        std::this_thread::sleep_for(20ms);
        std::exit(0);
      }
      ASSERT_GT(pid, 0);
      pids.push_back(pid);
    }
    for (pid_t pid : pids) statuses.push_back(waitchild(pid, 30.0));
  }
  int failed = 0;
  for (int s : statuses) failed += s != 0;
  std::printf("%s: %d of 30 exits failed\n", kind.name, failed);
  EXPECT_EQ(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProcessStores, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

}  // namespace
