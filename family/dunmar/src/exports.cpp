// The sensor store and the flat exports of libdunmar. Nothing throws across
// these functions.
//
// Keys are positive integers counted from 1 in both key modes of the main
// library: nothing outside the store dereferences a sensor key. A sensor is
// identified by its number: the store holds at most one sensor per number.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dunmar.h"
#include "dunmar_testhooks.h"
#include "hestal.h"
#include "sencard.hpp"
#include "textfile.hpp"

namespace {

using dunmar::Sensor;

constexpr size_t kTextLen = 512;
constexpr size_t kBufLen = 513;

std::string_view bounded(const char* text) {
  if (text == nullptr) return {};
  return {text, strnlen(text, kTextLen)};
}

void put_text(char* out, std::string_view text) {
  if (out == nullptr) return;
  std::memset(out, 0, kBufLen);
  const size_t n = std::min(text.size(), kTextLen);
  if (n > 0) std::memcpy(out, text.data(), n);
}

void fail(const char* who, const std::string& why) {
  std::string msg = std::string(who) + ": " + why;
  tracelogerror(msg.c_str(), static_cast<int>(msg.size()));
}

void warn(const char* who, const std::string& why) {
  std::string msg = std::string("Warning: ") + who + ": " + why;
  traceloginfo(msg.c_str(), static_cast<int>(msg.size()));
}

std::string key_text(int64_t key) {
  char tmp[32];
  std::snprintf(tmp, sizeof tmp, "%19lld", static_cast<long long>(key));
  return tmp;
}

// The sensor number of slot 0 when it is a 32-bit integer value.
bool number_of(const Sensor& s, int32_t& number) {
  double v = s.xa[XA_SEN_NUM];
  if (!std::isfinite(v) || v != std::floor(v) || v < INT32_MIN || v > INT32_MAX) return false;
  number = static_cast<int32_t>(v);
  return true;
}

struct Entry {
  Sensor sen;
  bool indexed = false;
  int32_t number = 0;
};

class Store {
 public:
  // Adds one sensor. A number already stored: false and the stored key in
  // existing (the new sensor is not stored).
  bool add(const Sensor& sen, int64_t& key, int64_t& existing) {
    std::lock_guard lock(mu_);
    return add_locked(sen, key, existing);
  }

  // Adds sensors in order under one hold of the lock; returns the number of
  // sensors skipped because their number is already stored.
  int add_all(const std::vector<Sensor>& sens) {
    std::lock_guard lock(mu_);
    int dups = 0;
    for (const Sensor& s : sens) {
      int64_t key = 0, existing = 0;
      if (!add_locked(s, key, existing)) ++dups;
    }
    return dups;
  }

  // Stores a sensor whatever its slots; indexed by number when slot 0 is a
  // 32-bit integer not yet stored.
  int64_t add_unchecked(const Sensor& sen) {
    std::lock_guard lock(mu_);
    int64_t key = next_key_++;
    Entry e{sen, false, 0};
    int32_t number = 0;
    if (number_of(sen, number) && by_number_.count(number) == 0) {
      e.indexed = true;
      e.number = number;
      by_number_.emplace(number, key);
    }
    by_key_.emplace(key, std::move(e));
    return key;
  }

  bool find(int64_t key, Sensor& sen) {
    std::lock_guard lock(mu_);
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return false;
    sen = it->second.sen;
    return true;
  }

  int64_t key_of(int32_t number) {
    std::lock_guard lock(mu_);
    auto it = by_number_.find(number);
    return it == by_number_.end() ? -1 : it->second;
  }

  bool remove(int64_t key) {
    std::lock_guard lock(mu_);
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return false;
    if (it->second.indexed) by_number_.erase(it->second.number);
    by_key_.erase(it);
    return true;
  }

  void remove_all() {
    std::lock_guard lock(mu_);
    by_key_.clear();
    by_number_.clear();
  }

  int count() {
    std::lock_guard lock(mu_);
    return static_cast<int>(by_key_.size());
  }

  // Writes exactly n keys: the first n in the order, zeros past the stored
  // ones. Keys grow in the order sensors are added, so ascending key order
  // is also the read order.
  void keys(bool descending, int64_t* out, int n) {
    std::lock_guard lock(mu_);
    int i = 0;
    if (descending) {
      for (auto it = by_key_.rbegin(); it != by_key_.rend() && i < n; ++it) out[i++] = it->first;
    } else {
      for (auto it = by_key_.begin(); it != by_key_.end() && i < n; ++it) out[i++] = it->first;
    }
    for (; i < n; ++i) out[i] = 0;
  }

 private:
  bool add_locked(const Sensor& sen, int64_t& key, int64_t& existing) {
    int32_t number = 0;
    number_of(sen, number);  // cards always carry an integer number
    auto dup = by_number_.find(number);
    if (dup != by_number_.end()) {
      existing = dup->second;
      return false;
    }
    key = next_key_++;
    by_key_.emplace(key, Entry{sen, true, number});
    by_number_.emplace(number, key);
    return true;
  }

  std::mutex mu_;
  std::map<int64_t, Entry> by_key_;
  std::map<int32_t, int64_t> by_number_;
  int64_t next_key_ = 1;
};

Store& the_store() {
  static Store store;
  return store;
}

// Count reported by SensorGetCount while a test hook forces one.
std::mutex g_hook_mu;
bool g_force_count = false;
int g_forced_count = 0;

int reported_count() {
  {
    std::lock_guard lock(g_hook_mu);
    if (g_force_count) return g_forced_count;
  }
  return the_store().count();
}

int load_card(const char* card) {
  const char* who = "SensorLoadCard";
  if (card == nullptr) {
    fail(who, "no card given (null pointer).");
    return 2;
  }
  Sensor sen;
  std::string error;
  if (!dunmar::parse_card(bounded(card), sen, error)) {
    fail(who, error);
    return 2;
  }
  int64_t key = 0, existing = 0;
  if (the_store().add(sen, key, existing)) return 0;
  if (GetDupKeyMode() == DUPKEY_ACTUAL) return 0;
  fail(who, "sensor " + std::to_string(static_cast<int>(sen.xa[XA_SEN_NUM])) + " is already stored as key " +
                key_text(existing) + ".");
  return 2;
}

int load_file(const char* file) {
  const char* who = "SensorLoadFile";
  std::string_view raw = bounded(file);
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
  while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
  if (raw.empty()) {
    fail(who, "no file name given.");
    return 2;
  }
  std::string path(raw);
  std::vector<std::string> lines;
  std::string error;
  if (!dunmar::read_text_lines(path, 4096, lines, error)) {
    fail(who, error);
    return 2;
  }
  std::vector<Sensor> sens;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line.size() > kTextLen) {
      fail(who, "\"" + path + "\" line " + std::to_string(i + 1) + ": the card is longer than 512 characters.");
      return 2;
    }
    Sensor sen;
    if (!dunmar::parse_card(line, sen, error)) {
      fail(who, "\"" + path + "\" line " + std::to_string(i + 1) + ": " + error);
      return 2;
    }
    sens.push_back(std::move(sen));
  }
  if (sens.empty()) warn(who, "no sensors found in \"" + path + "\".");
  int dups = the_store().add_all(sens);
  if (dups > 0) warn(who, std::to_string(dups) + " sensor(s) whose number is already stored not stored again.");
  return 0;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int SensorLoadCard(const char card[513]) {
  try {
    return load_card(card);
  } catch (...) {
    fail("SensorLoadCard", "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int SensorLoadFile(const char file[513]) {
  try {
    return load_file(file);
  } catch (...) {
    fail("SensorLoadFile", "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int SensorDataToArray(int64_t key, double xa_sen[128], char xs_sen[513]) {
  const char* who = "SensorDataToArray";
  try {
    if (xa_sen == nullptr || xs_sen == nullptr) {
      fail(who, "an argument is missing (null pointer).");
      return 2;
    }
    Sensor sen;
    if (!the_store().find(key, sen)) {
      fail(who, "senKey " + key_text(key) + " is not stored.");
      return 2;
    }
    std::copy(sen.xa.begin(), sen.xa.end(), xa_sen);
    put_text(xs_sen, sen.xs);
    return 0;
  } catch (...) {
    fail(who, "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int64_t SensorGetSenKey(int senNum) {
  try {
    int64_t key = the_store().key_of(senNum);
    if (key < 1) fail("SensorGetSenKey", "sensor " + std::to_string(senNum) + " is not stored.");
    return key;
  } catch (...) {
    fail("SensorGetSenKey", "internal failure.");
    return -1;
  }
}

WENDREL_EXPORT int SensorGetCount(void) {
  try {
    return reported_count();
  } catch (...) {
    return 0;
  }
}

WENDREL_EXPORT int SensorGetLoaded(int order, int64_t* keys) {
  const char* who = "SensorGetLoaded";
  try {
    if (order != SEN_ORDER_ASC && order != SEN_ORDER_DESC && order != SEN_ORDER_READ && order != SEN_ORDER_QUICK) {
      fail(who, "unknown order " + std::to_string(order) + " (0 ascending, 1 descending, 2 read order, 9 quick).");
      return 2;
    }
    int n = reported_count();
    if (n <= 0) return 0;
    if (keys == nullptr) {
      fail(who, "the key array is missing (null pointer).");
      return 2;
    }
    the_store().keys(order == SEN_ORDER_DESC, keys, n);
    return 0;
  } catch (...) {
    fail(who, "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int SensorRemove(int64_t key) {
  try {
    if (the_store().remove(key)) return 0;
    fail("SensorRemove", "senKey " + key_text(key) + " is not stored.");
    return 2;
  } catch (...) {
    fail("SensorRemove", "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int SensorRemoveAll(void) {
  try {
    the_store().remove_all();
    return 0;
  } catch (...) {
    fail("SensorRemoveAll", "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int64_t DunmarTestHookAddSensor(const double xa_sen[128], const char xs_sen[513]) {
  try {
    if (xa_sen == nullptr) return -1;
    Sensor sen;
    std::copy(xa_sen, xa_sen + dunmar::kSenSlots, sen.xa.begin());
    sen.xs = std::string(bounded(xs_sen));
    return the_store().add_unchecked(sen);
  } catch (...) {
    return -1;
  }
}

WENDREL_EXPORT void DunmarTestHookForceCount(int active, int count) {
  std::lock_guard lock(g_hook_mu);
  g_force_count = active != 0;
  g_forced_count = count;
}

}  // extern "C"
