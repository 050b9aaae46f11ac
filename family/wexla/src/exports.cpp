// The observation store and the flat exports of libwexla. Nothing throws
// across these functions.
//
// Keys are positive integers counted from 1 in both key modes of the main
// library: nothing outside the store dereferences an observation key, so
// address keys would only add a second way to say the same thing. An
// observation whose card (trailing blanks aside) is already stored is not
// stored again.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "b3card.hpp"
#include "hestal.h"
#include "textfile.hpp"
#include "wexla.h"
#include "wexla_testhooks.h"

namespace {

using wexla::Observation;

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

struct Entry {
  Observation obs;
  std::string body;
};

class Store {
 public:
  // Adds the observations in order under one hold of the lock; returns the
  // number of duplicates skipped.
  int add_all(const std::vector<std::pair<Observation, std::string>>& recs) {
    std::lock_guard lock(mu_);
    int dups = 0;
    for (const auto& [obs, body] : recs) {
      if (by_body_.count(body) != 0) {
        ++dups;
        continue;
      }
      int64_t key = next_key_++;
      by_key_.emplace(key, Entry{obs, body});
      by_body_.emplace(body, key);
    }
    return dups;
  }

  bool find(int64_t key, Observation& obs) {
    std::lock_guard lock(mu_);
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return false;
    obs = it->second.obs;
    return true;
  }

  bool remove(int64_t key) {
    std::lock_guard lock(mu_);
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return false;
    by_body_.erase(it->second.body);
    by_key_.erase(it);
    return true;
  }

  void remove_all() {
    std::lock_guard lock(mu_);
    by_key_.clear();
    by_body_.clear();
  }

  int count() {
    std::lock_guard lock(mu_);
    return static_cast<int>(by_key_.size());
  }

  // Writes exactly n keys: the first n in the order, zeros past the stored
  // ones. Keys grow in the order observations are added, so ascending key
  // order is also the read order.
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
  std::mutex mu_;
  std::map<int64_t, Entry> by_key_;
  std::map<std::string, int64_t, std::less<>> by_body_;
  int64_t next_key_ = 1;
};

Store& the_store() {
  static Store store;
  return store;
}

// Count reported by ObsGetCount while a test hook forces one.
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

struct FieldOut {
  char* secClass;
  int* satNum;
  int* senNum;
  double* time;
  double* elOrDec;
  double* azOrRA;
  double* range;
  double* rrOrYoe;
  double* elRate;
  double* azRate;
  double* rangeAccel;
  char* obsType;
  int* trackInd;
  int* aStat;
  int* siteTag;
  int* spadocTag;
  double* pos;

  bool complete() const {
    return secClass && satNum && senNum && time && elOrDec && azOrRA && range && rrOrYoe && elRate && azRate &&
           rangeAccel && obsType && trackInd && aStat && siteTag && spadocTag && pos;
  }

  void write(const Observation& o) const {
    put_text(secClass, std::string_view(&o.classification, 1));
    *satNum = o.satnum;
    *senNum = o.sennum;
    *time = o.ds50utc;
    *elOrDec = o.angle1;
    *azOrRA = o.angle2;
    *range = o.range;
    *rrOrYoe = o.rr_or_yoe;
    *elRate = o.elrate;
    *azRate = o.azrate;
    *rangeAccel = o.racc;
    char t = static_cast<char>('0' + o.type);
    put_text(obsType, std::string_view(&t, 1));
    *trackInd = o.track;
    *aStat = o.astat;
    *siteTag = o.sitetag;
    *spadocTag = o.spadoctag;
    for (int i = 0; i < 3; ++i) pos[i] = o.pos[i];
  }
};

int load_file(const char* file) {
  const char* who = "ObsLoadFile";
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
  if (!wexla::read_text_lines(path, 4096, lines, error)) {
    fail(who, error);
    return 2;
  }
  std::vector<std::pair<Observation, std::string>> recs;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view body = wexla::card_body(lines[i]);
    if (body.find_first_not_of(" \t") == std::string_view::npos) continue;
    Observation obs;
    if (!wexla::parse_card(body, obs, error)) {
      fail(who, "\"" + path + "\" line " + std::to_string(i + 1) + ": " + error);
      return 2;
    }
    recs.emplace_back(obs, std::string(body));
  }
  if (recs.empty()) warn(who, "no observations found in \"" + path + "\".");
  int dups = the_store().add_all(recs);
  if (dups > 0) warn(who, std::to_string(dups) + " duplicate observation(s) not stored again.");
  return 0;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int ObsLoadFile(const char file[513]) {
  try {
    return load_file(file);
  } catch (...) {
    fail("ObsLoadFile", "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int ObsB3Parse(const char card[513], char secClass[513], int* satNum, int* senNum,
                              double* obsTimeDs50, double* elOrDec, double* azOrRA, double* range,
                              double* rangeRateOrYoe, double* elRate, double* azRate, double* rangeAccel,
                              char obsType[513], int* trackInd, int* aStat, int* siteTag, int* spadocTag,
                              double pos[3]) {
  const char* who = "ObsB3Parse";
  try {
    FieldOut out{secClass, satNum, senNum, obsTimeDs50, elOrDec, azOrRA, range, rangeRateOrYoe, elRate,
                 azRate, rangeAccel, obsType, trackInd, aStat, siteTag, spadocTag, pos};
    if (card == nullptr || !out.complete()) {
      fail(who, "an argument is missing (null pointer).");
      return 2;
    }
    Observation obs;
    std::string error;
    if (!wexla::parse_card(bounded(card), obs, error)) {
      fail(who, error);
      return 2;
    }
    out.write(obs);
    return 0;
  } catch (...) {
    fail(who, "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int ObsGetAllFields(int64_t key, char secClass[513], int* satNum, int* senNum,
                                   double* obsTimeDs50, double* elOrDec, double* azOrRA, double* range,
                                   double* rangeRateOrYoe, double* elRate, double* azRate, double* rangeAccel,
                                   char obsType[513], int* trackInd, int* aStat, int* siteTag, int* spadocTag,
                                   double pos[3], double vel[3], double extra[128]) {
  const char* who = "ObsGetAllFields";
  try {
    FieldOut out{secClass, satNum, senNum, obsTimeDs50, elOrDec, azOrRA, range, rangeRateOrYoe, elRate,
                 azRate, rangeAccel, obsType, trackInd, aStat, siteTag, spadocTag, pos};
    if (!out.complete()) {
      fail(who, "an argument is missing (null pointer).");
      return 2;
    }
    Observation obs;
    if (!the_store().find(key, obs)) {
      fail(who, "obsKey " + key_text(key) + " is not stored.");
      return 2;
    }
    out.write(obs);
    if (vel != nullptr)
      for (int i = 0; i < 3; ++i) vel[i] = 0.0;
    if (extra != nullptr)
      for (int i = 0; i < 128; ++i) extra[i] = 0.0;
    return 0;
  } catch (...) {
    fail(who, "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int ObsFieldsToB3Card(char secClass, int satNum, int senNum, double obsTimeDs50, double elOrDec,
                                     double azOrRA, double range, double rangeRateOrYoe, double elRate,
                                     double azRate, double rangeAccel, char obsType, int trackInd, int aStat,
                                     int siteTag, int spadocTag, const double pos[3], char card[513]) {
  const char* who = "ObsFieldsToB3Card";
  try {
    if (card == nullptr) {
      fail(who, "an argument is missing (null pointer).");
      return 2;
    }
    put_text(card, {});
    int type = ObsTypeCToI(obsType);
    if (type < 0) {
      char c = obsType;
      fail(who, std::string("observation type (column 75) is not 0 to 9: \"") +
                    ((c >= 0x20 && c <= 0x7e) ? std::string(1, c) : std::string("?")) + "\".");
      return 2;
    }
    Observation o;
    o.classification = secClass;
    o.satnum = satNum;
    o.sennum = senNum;
    o.ds50utc = obsTimeDs50;
    o.angle1 = elOrDec;
    o.angle2 = azOrRA;
    o.range = range;
    o.rr_or_yoe = rangeRateOrYoe;
    o.elrate = elRate;
    o.azrate = azRate;
    o.racc = rangeAccel;
    o.type = type;
    o.track = trackInd;
    o.astat = aStat;
    o.sitetag = siteTag;
    o.spadoctag = spadocTag;
    if (pos != nullptr)
      for (int i = 0; i < 3; ++i) o.pos[i] = pos[i];
    if (wexla::type_fields(type).pos && pos == nullptr) {
      fail(who, "the sensor position is missing (null pointer).");
      return 2;
    }
    std::string text, error;
    if (!wexla::format_card(o, text, error)) {
      fail(who, error);
      return 2;
    }
    put_text(card, text);
    return 0;
  } catch (...) {
    fail(who, "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int ObsTypeCToI(char obsType) { return (obsType >= '0' && obsType <= '9') ? obsType - '0' : -1; }

WENDREL_EXPORT char ObsTypeIToC(int obsType) {
  return (obsType >= 0 && obsType <= 9) ? static_cast<char>('0' + obsType) : ' ';
}

WENDREL_EXPORT int ObsGetCount(void) {
  try {
    return reported_count();
  } catch (...) {
    return 0;
  }
}

WENDREL_EXPORT int ObsGetLoaded(int order, int64_t* keys) {
  const char* who = "ObsGetLoaded";
  try {
    if (order != OBS_ORDER_ASC && order != OBS_ORDER_DESC && order != OBS_ORDER_READ && order != OBS_ORDER_QUICK) {
      fail(who, "unknown order " + std::to_string(order) + " (0 ascending, 1 descending, 2 read order, 9 quick).");
      return 2;
    }
    int n = reported_count();
    if (n <= 0) return 0;
    if (keys == nullptr) {
      fail(who, "the key array is missing (null pointer).");
      return 2;
    }
    the_store().keys(order == OBS_ORDER_DESC, keys, n);
    return 0;
  } catch (...) {
    fail(who, "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int ObsRemove(int64_t key) {
  try {
    if (the_store().remove(key)) return 0;
    fail("ObsRemove", "obsKey " + key_text(key) + " is not stored.");
    return 2;
  } catch (...) {
    fail("ObsRemove", "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT int ObsRemoveAll(void) {
  try {
    the_store().remove_all();
    return 0;
  } catch (...) {
    fail("ObsRemoveAll", "internal failure.");
    return 2;
  }
}

WENDREL_EXPORT void WexlaTestHookForceCount(int active, int count) {
  std::lock_guard lock(g_hook_mu);
  g_force_count = active != 0;
  g_forced_count = count;
}

}  // extern "C"
