// Native benchmark of the propagator's batch entry and of one single-satellite
// propagation, without Python in the way.
//
//   wendrel_bench <element-set file> <reference ds50 UTC> <satellites>
//                 <batch times> <single calls> <repeats> <index>...
//
// Loads the file into the element-set store with address keys (as the Python
// module's start-up does), enters the first <satellites> sets into the
// propagator, then times
//   * PelorinAllSats over those satellites at <batch times> times one minute
//     apart from the reference time;
//   * PelorinMse of the set at each given file <index>, <single calls> calls
//     at one-minute steps from the reference time.
// Every measurement is repeated <repeats> times. One line of JSON per
// measurement goes to standard output: its name, the propagations of one
// repeat, the seconds of every repeat and the number of failed propagations;
// one more line holds the batch's rows (x, y, z km, vx, vy, vz km/s) at the
// reference time.
//
//   wendrel_bench near <element-set file> <reference ds50 UTC> <satellites>
//                 <ephemeris satellites> <repeats> <max threads>
//
// The near-Earth workloads set beside another propagator's (bench/run.py):
// the first <satellites> near-Earth sets of the file (period below 225 min)
// are entered, then timed
//   * PelorinAllSats over them at one time ("near_batch", 20 calls at
//     one-minute steps from the reference time), and the same in other key
//     orders ("near_batch_reversed", "near_batch_filtered": one key in 20
//     left out, "near_batch_shuffled");
//   * Sgp4GenEphems of the first of them over 1,440 one-minute times
//     ("near_ephem_one", 200 runs);
//   * Sgp4GenEphems of each of the first <ephemeris satellites> over 1,440
//     one-minute times ("near_ephem_many");
//   * 1, 2, 4, ... <max threads> threads, each calling PelorinDs50UtcPosVel
//     on its own satellites 200,000 times ("threads_N": the propagations of
//     all threads and the seconds of the slowest).

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "hestal.h"
#include "pelorin.h"
#include "tessaly.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string file;
  double reference = 0.0;
  int satellites = 0;
  int batch_times = 0;
  int single_calls = 0;
  int repeats = 0;
  std::vector<int> indices;
};

template <class T>
bool parse(std::string_view text, T& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool parse_options(int argc, char** argv, Options& opt) {
  if (argc < 7) return false;
  opt.file = argv[1];
  if (!parse(argv[2], opt.reference) || !parse(argv[3], opt.satellites) ||
      !parse(argv[4], opt.batch_times) || !parse(argv[5], opt.single_calls) ||
      !parse(argv[6], opt.repeats))
    return false;
  for (int i = 7; i < argc; ++i) {
    int index = 0;
    if (!parse(argv[i], index) || index < 0) return false;
    opt.indices.push_back(index);
  }
  return opt.file.size() <= 512 && opt.satellites > 0 && opt.batch_times > 0 &&
         opt.single_calls > 0 && opt.repeats > 0;
}

std::string last_error() {
  char msg[513] = {};
  GetLastErrMsg(msg);
  return std::string(msg, strnlen(msg, 512));
}

void print_result(const std::string& name, long long propagations, const std::vector<double>& seconds,
                  long long failures) {
  std::printf("{\"name\": \"%s\", \"propagations\": %lld, \"failures\": %lld, \"seconds\": [", name.c_str(),
              propagations, failures);
  for (std::size_t i = 0; i < seconds.size(); ++i) std::printf("%s%.9g", i ? ", " : "", seconds[i]);
  std::printf("]}\n");
  std::fflush(stdout);
}

// PelorinAllSats over every key at `times` one-minute steps.
void bench_batch(const Options& opt, const std::vector<int64_t>& keys) {
  const auto n = static_cast<int32_t>(keys.size());
  std::vector<double> rows(6 * keys.size());
  std::vector<double> seconds;
  long long failures = 0;
  for (int r = 0; r < opt.repeats; ++r) {
    const auto start = Clock::now();
    for (int j = 0; j < opt.batch_times; ++j) {
      if (PelorinAllSats(keys.data(), n, opt.reference + j / 1440.0, rows.data()) != 0) ++failures;
    }
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  print_result("PelorinAllSats", static_cast<long long>(n) * opt.batch_times, seconds, failures);

  // The rows at the reference time, for the caller to check against another
  // propagator.
  const int32_t status = PelorinAllSats(keys.data(), n, opt.reference, rows.data());
  std::printf("{\"name\": \"rows\", \"status\": %d, \"rows\": [", status);
  for (std::size_t i = 0; i < rows.size(); ++i) std::printf("%s%.17g", i ? ", " : "", rows[i]);
  std::printf("]}\n");
}

// PelorinMse of one satellite, one call per time.
void bench_single(const Options& opt, int index, int64_t key) {
  double xa[64] = {};
  char xs[513] = {};
  if (TleDataToArray(key, xa, xs) != 0) {
    std::fprintf(stderr, "TleDataToArray failed: %s\n", last_error().c_str());
    return;
  }
  const double mse0 = (opt.reference - xa[XA_TLE_EPOCH]) * 1440.0;
  double ds50 = 0.0, pos[3], vel[3], llh[3];
  std::vector<double> seconds;
  long long failures = 0;
  for (int r = 0; r < opt.repeats; ++r) {
    const auto start = Clock::now();
    for (int j = 0; j < opt.single_calls; ++j) {
      if (PelorinMse(key, mse0 + j, &ds50, pos, vel, llh) != 0) ++failures;
    }
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  print_result("PelorinMse[" + std::to_string(index) + "]", opt.single_calls, seconds, failures);
}

// The keys of the loaded file in read order, or none after a message.
std::vector<int64_t> loadfile(const std::string& file) {
  SetAllKeyMode(ALL_KEYMODE_DMA);
  char path[513] = {};
  std::memcpy(path, file.data(), std::min<std::size_t>(file.size(), 512));
  if (TleLoadFile(path) < 0) {
    std::fprintf(stderr, "TleLoadFile failed: %s\n", last_error().c_str());
    return {};
  }
  std::vector<int64_t> all(static_cast<std::size_t>(TleGetCount()));
  TleGetLoaded(2, all.data());  // read order: key i is the file's set i
  return all;
}

template <class Fn>
std::vector<double> repeat(int repeats, Fn&& fn) {
  std::vector<double> seconds;
  for (int r = 0; r < repeats; ++r) {
    const auto start = Clock::now();
    fn();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return seconds;
}

int near_main(int argc, char** argv) {
  int satellites = 0, ephem_sats = 0, repeats = 0, max_threads = 0;
  double reference = 0.0;
  if (argc != 8 || !parse(argv[3], reference) || !parse(argv[4], satellites) || !parse(argv[5], ephem_sats) ||
      !parse(argv[6], repeats) || !parse(argv[7], max_threads) || satellites < 1 || ephem_sats < 1 ||
      ephem_sats > satellites || repeats < 1 || max_threads < 1) {
    std::fprintf(stderr,
                 "usage: %s near <element-set file> <reference ds50 UTC> <satellites> <ephemeris satellites> "
                 "<repeats> <max threads>\n",
                 argv[0]);
    return 2;
  }
  const std::vector<int64_t> all = loadfile(argv[2]);
  std::vector<int64_t> keys;
  for (int64_t key : all) {
    double xa[64] = {};
    char xs[513] = {};
    if (TleDataToArray(key, xa, xs) != 0 || !(1440.0 / xa[XA_TLE_MNMOTN] < 225.0)) continue;
    if (Sgp4InitSat(key) != 0) {
      std::fprintf(stderr, "Sgp4InitSat failed: %s\n", last_error().c_str());
      return 1;
    }
    keys.push_back(key);
    if (static_cast<int>(keys.size()) == satellites) break;
  }
  if (static_cast<int>(keys.size()) < satellites) {
    std::fprintf(stderr, "the file holds %zu near-Earth sets, fewer than asked for\n", keys.size());
    return 1;
  }
  const auto n = static_cast<int32_t>(keys.size());
  std::vector<double> rows(6 * keys.size());
  long long failures = 0;
  constexpr int kBatchTimes = 20;
  auto seconds = repeat(repeats, [&] {
    for (int j = 0; j < kBatchTimes; ++j)
      if (PelorinAllSats(keys.data(), n, reference + j / 1440.0, rows.data()) != 0) ++failures;
  });
  print_result("near_batch", static_cast<long long>(n) * kBatchTimes, seconds, failures);

  // The same satellites in the key orders users hand them: reversed, one key
  // in 20 left out, and shuffled (a fixed seed, so that runs compare).
  std::vector<int64_t> reversed(keys.rbegin(), keys.rend());
  std::vector<int64_t> filtered;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (i % 20 != 19) filtered.push_back(keys[i]);
  std::vector<int64_t> shuffled(keys);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(20261216));
  const std::pair<const char*, const std::vector<int64_t>*> orders[] = {
      {"near_batch_reversed", &reversed}, {"near_batch_filtered", &filtered}, {"near_batch_shuffled", &shuffled}};
  for (const auto& [name, order] : orders) {
    failures = 0;
    const int64_t* ordered = order->data();  // (clang 14 lets no lambda capture a structured binding)
    const auto count = static_cast<int32_t>(order->size());
    seconds = repeat(repeats, [&] {
      for (int j = 0; j < kBatchTimes; ++j)
        if (PelorinAllSats(ordered, count, reference + j / 1440.0, rows.data()) != 0) ++failures;
    });
    print_result(name, static_cast<long long>(count) * kBatchTimes, seconds, failures);
  }

  constexpr int kTimes = 1440, kEphemRuns = 200;
  std::vector<double> ephem(7 * kTimes);
  auto ephemeris = [&](int64_t key) {
    int32_t points = 0;
    const int32_t st =
        Sgp4GenEphems(key, reference, reference + (kTimes - 1) / 1440.0, 1.0, 1, kTimes, ephem.data(), &points);
    if (st != 0 || points != kTimes) ++failures;
  };
  failures = 0;
  seconds = repeat(repeats, [&] {
    for (int r = 0; r < kEphemRuns; ++r) ephemeris(keys[0]);
  });
  print_result("near_ephem_one", static_cast<long long>(kTimes) * kEphemRuns, seconds, failures);
  failures = 0;
  seconds = repeat(repeats, [&] {
    for (int i = 0; i < ephem_sats; ++i) ephemeris(keys[i]);
  });
  print_result("near_ephem_many", static_cast<long long>(kTimes) * ephem_sats, seconds, failures);

  constexpr int kCalls = 200000;
  for (int threads = 1; threads <= max_threads; threads *= 2) {
    std::vector<long long> failed(threads, 0);
    seconds = repeat(repeats, [&] {
      std::vector<std::thread> pool;
      for (int w = 0; w < threads; ++w) {
        pool.emplace_back([&, w] {
          double pos[3], vel[3];
          // its own satellites: every threads-th one from w on
          for (int c = 0, i = w; c < kCalls; ++c, i += threads) {
            if (i >= n) i = w;
            if (PelorinDs50UtcPosVel(keys[i], reference + (c % 1440) / 1440.0, pos, vel) != 0) ++failed[w];
          }
        });
      }
      for (auto& t : pool) t.join();
    });
    long long f = 0;
    for (long long x : failed) f += x;
    print_result("threads_" + std::to_string(threads), static_cast<long long>(kCalls) * threads, seconds, f);
  }
  Sgp4RemoveAllSats();
  TleRemoveAllSats();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "near") return near_main(argc, argv);
  Options opt;
  if (!parse_options(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: %s <element-set file> <reference ds50 UTC> <satellites> <batch times> "
                 "<single calls> <repeats> <index>...\n",
                 argv[0]);
    return 2;
  }
  const std::vector<int64_t> all = loadfile(opt.file);
  if (all.empty()) return 1;
  const int count = static_cast<int>(all.size());
  if (count < opt.satellites ||
      std::any_of(opt.indices.begin(), opt.indices.end(), [count](int i) { return i >= count; })) {
    std::fprintf(stderr, "the file holds %d element sets, fewer than asked for\n", count);
    return 1;
  }
  std::vector<int64_t> keys(all.begin(), all.begin() + opt.satellites);
  std::vector<int> entered(static_cast<std::size_t>(count), 0);
  auto enter = [&](int i) {
    if (entered[i]) return true;
    if (Sgp4InitSat(all[i]) != 0) {
      std::fprintf(stderr, "Sgp4InitSat of set %d failed: %s\n", i, last_error().c_str());
      return false;
    }
    entered[i] = 1;
    return true;
  };
  for (int i = 0; i < opt.satellites; ++i)
    if (!enter(i)) return 1;
  for (int i : opt.indices)
    if (!enter(i)) return 1;

  bench_batch(opt, keys);
  for (int i : opt.indices) bench_single(opt, i, all[i]);
  Sgp4RemoveAllSats();
  TleRemoveAllSats();
  return 0;
}
