// The sensor store and the flat exports of libdunmar. Nothing throws across
// these functions.
//
// Keys are positive integers counted from 1 in both key modes of the main
// library: nothing outside the store dereferences a sensor key. A sensor is
// identified by its number: the store holds at most one sensor per number.
// The store and the bodies the stores share are in card_store.hpp.
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "card_store.hpp"
#include "dunmar.h"
#include "hestal.h"
#include "never_destroyed.hpp"
#include "sencard.hpp"
#ifdef WENDREL_TEST_HOOKS
#include "dunmar_testhooks.h"
#endif

namespace {

using cardstore::bounded;
using cardstore::key_text;
using dunmar::Sensor;

static_assert(SEN_ORDER_ASC == cardstore::kOrderAsc && SEN_ORDER_DESC == cardstore::kOrderDesc &&
              SEN_ORDER_READ == cardstore::kOrderRead && SEN_ORDER_QUICK == cardstore::kOrderQuick);

constexpr size_t kTextLen = cardstore::kTextLen;

// The sensor number of slot 0 when it is a 32-bit integer value.
std::optional<int32_t> number_of(const Sensor& s) {
  double v = s.xa[XA_SEN_NUM];
  if (!std::isfinite(v) || v != std::floor(v) || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Sensors indexed by their number.
using Store = cardstore::KeyedStore<Sensor, int32_t>;

Store& the_store() {
  // Never destroyed: threads still inside a call at exit read it.
  static common::NeverDestroyed<Store> store;
  return store.value;
}

// Made at load time, when its lock is registered for fork: a fork never
// leaves the child a store half changed or its lock held by a thread the
// child does not have.
[[maybe_unused]] const bool g_store_made = (the_store(), true);

int load_card(const char* card) {
  const char* who = "SensorLoadCard";
  if (card == nullptr) {
    tracelog::error(who, "no card given (null pointer).");
    return 2;
  }
  Sensor sen;
  std::string error;
  if (!dunmar::parse_card(bounded(card), sen, error)) {
    tracelog::error(who, error);
    return 2;
  }
  int64_t key = 0, existing = 0;
  if (the_store().add(sen, number_of(sen).value_or(0), key, existing)) return 0;  // cards carry an integer number
  if (GetDupKeyMode() == DUPKEY_ACTUAL) return 0;
  tracelog::error(who, "sensor " + std::to_string(static_cast<int>(sen.xa[XA_SEN_NUM])) + " is already stored as key " +
                           key_text(existing) + ".");
  return 2;
}

// A line of a sensor file: nothing for a blank one.
bool read_card(const std::string& line, std::vector<std::pair<Sensor, int32_t>>& sens, std::string& error) {
  if (textkit::all_of(line, textkit::is_space_or_tab)) return true;
  if (line.size() > kTextLen) {
    error = "the card is longer than 512 characters.";
    return false;
  }
  Sensor sen;
  if (!dunmar::parse_card(line, sen, error)) return false;
  const int32_t number = number_of(sen).value_or(0);
  sens.emplace_back(std::move(sen), number);
  return true;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int SensorLoadCard(const char card[513]) {
  return cardstore::guarded("SensorLoadCard", [&] { return load_card(card); });
}

WENDREL_EXPORT int SensorLoadFile(const char file[513]) {
  const char* who = "SensorLoadFile";
  return cardstore::guarded(who, [&] {
    return cardstore::load_card_file(who, file, the_store(), read_card, "sensors",
                                     "sensor(s) whose number is already stored not stored again.");
  });
}

WENDREL_EXPORT int SensorDataToArray(int64_t key, double xa_sen[128], char xs_sen[513]) {
  const char* who = "SensorDataToArray";
  return cardstore::guarded(who, [&] {
    if (xa_sen == nullptr || xs_sen == nullptr) {
      tracelog::error(who, "an argument is missing (null pointer).");
      return 2;
    }
    Sensor sen;
    if (!the_store().find(key, sen)) {
      tracelog::error(who, "senKey " + key_text(key) + " is not stored.");
      return 2;
    }
    std::copy(sen.xa.begin(), sen.xa.end(), xa_sen);
    cardstore::put_text(xs_sen, sen.xs);
    return 0;
  });
}

WENDREL_EXPORT int64_t SensorGetSenKey(int senNum) {
  try {
    int64_t key = the_store().key_of(senNum);
    if (key < 1) tracelog::error("SensorGetSenKey", "sensor " + std::to_string(senNum) + " is not stored.");
    return key;
  } catch (...) {
    tracelog::error("SensorGetSenKey", "internal failure.");
    return -1;
  }
}

WENDREL_EXPORT int SensorGetCount(void) { return cardstore::get_count(the_store()); }

WENDREL_EXPORT int SensorGetLoaded(int order, int64_t* keys) {
  return cardstore::get_loaded("SensorGetLoaded", the_store(), order, keys);
}

WENDREL_EXPORT int SensorRemove(int64_t key) {
  return cardstore::remove_key("SensorRemove", "senKey", the_store(), key);
}

WENDREL_EXPORT int SensorRemoveAll(void) { return cardstore::remove_all("SensorRemoveAll", the_store()); }

// Development builds only.
#ifdef WENDREL_TEST_HOOKS
WENDREL_EXPORT int64_t DunmarTestHookAddSensor(const double xa_sen[128], const char xs_sen[513]) {
  try {
    if (xa_sen == nullptr) return int64_t{-1};
    Sensor sen;
    std::copy(xa_sen, xa_sen + dunmar::kSenSlots, sen.xa.begin());
    sen.xs = std::string(bounded(xs_sen));
    return the_store().add_unchecked(sen, number_of(sen));
  } catch (...) {
    return int64_t{-1};
  }
}

WENDREL_EXPORT void DunmarTestHookForceCount(int active, int count) {
  the_store().force_count(active != 0, count);
}
#endif

}  // extern "C"
