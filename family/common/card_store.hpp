// What the family's card stores (libwexla, libdunmar) have in common: the
// bounded texts and messages of their exports, the keyed store, the reading
// of a card file and the bodies of the exports every store has. Compiled
// into each library; nothing here is exported.
//
// Keys are positive integers counted from 1; they grow in the order records
// are added, so ascending key order is also the read order. A record may be
// indexed by a value (a sensor number, an observation card): the store holds
// at most one record per index value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hestal.h"
#include "hestal_internal.hpp"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace cardstore {

using hestal::bounded;
using hestal::kTextLen;
using hestal::put_text;

// Key orders of the GetLoaded exports (each library's header names them).
constexpr int kOrderAsc = 0, kOrderDesc = 1, kOrderRead = 2, kOrderQuick = 9;

// A key as messages show it: right-aligned in 19 columns.
inline std::string key_text(int64_t key) {
  char tmp[32];
  std::snprintf(tmp, sizeof tmp, "%19lld", static_cast<long long>(key));
  return tmp;
}

// Runs the body of an export; an exception becomes status 2 with a message.
template <class Body>
int guarded(const char* who, Body&& body) {
  try {
    return body();
  } catch (...) {
    tracelog::error(who, "internal failure.");
    return 2;
  }
}

// Calls each(line, index) for the lines of a regular file in turn, as the
// family's line reader gives them (hestal::LineReader: any line end, a
// UTF-8 byte-order mark dropped, a line with a control byte refused); each
// gives false (with a message in error) to stop. A line longer than
// max_line bytes stops the reading. false with a message (without the
// procedure name) on failure.
template <class Each>
bool for_each_text_line(const std::string& path, std::size_t max_line, Each&& each, std::string& error) {
  bool not_regular = false;
  std::string why;
  const hestal::File in = hestal::open_regular_file(path, not_regular, &why);
  if (!in) {
    error = "the file \"" + path + "\" " + why + ".";
    return false;
  }
  std::string line;
  std::size_t index = 0;
  hestal::LineReader lines(in.get());
  for (hestal::LineRead r; (r = lines.next(line, max_line + 1)) != hestal::LineRead::eof; ++index) {
    if (r == hestal::LineRead::too_long || line.size() > max_line) {
      error = "line " + std::to_string(index + 1) + " of \"" + path + "\" is longer than " +
              std::to_string(max_line) + " characters.";
      return false;
    }
    if (r == hestal::LineRead::refused) {
      error = "\"" + path + "\" " + lines.refusal() + ".";
      return false;
    }
    if (!each(line, index)) return false;
  }
  if (std::ferror(in.get())) {
    error = "the file \"" + path + "\" cannot be read.";
    return false;
  }
  return true;
}

// The name of the card file a 513-byte buffer names (blanks and tabs around
// the name ignored) into path. false with a message for who when there is
// none.
inline bool card_file_name(const char* who, const char* file, std::string& path) {
  const std::string_view raw = textkit::trim(bounded(file), textkit::is_space_or_tab);
  if (raw.empty()) {
    tracelog::error(who, "no file name given.");
    return false;
  }
  path = std::string(raw);
  return true;
}

// Where a card of a file stands in messages: "\"<path>\" line <n>: ".
inline std::string card_place(const std::string& path, std::size_t index) {
  return "\"" + path + "\" line " + std::to_string(index + 1) + ": ";
}

// Records by key, with an index of them by value. Every member takes the
// store's lock.
template <class Record, class Index>
class KeyedStore {
 public:
  // Adds a record indexed by index. An index value already stored: false
  // and the stored key in existing (the record is not stored).
  bool add(const Record& rec, const Index& index, int64_t& key, int64_t& existing) {
    std::lock_guard lock(mu_);
    return add_locked(rec, index, key, existing);
  }

  // Moves records in order into the store under one hold of the lock;
  // returns the number of them skipped because their index value is
  // already stored.
  template <class Records>
  int add_all(Records&& recs) {
    std::lock_guard lock(mu_);
    int dups = 0;
    for (auto& [rec, index] : recs) {
      int64_t key = 0, existing = 0;
      if (!add_locked(std::move(rec), std::move(index), key, existing)) ++dups;
    }
    return dups;
  }

  bool contains(const Index& index) {
    std::lock_guard lock(mu_);
    return by_index_.count(index) != 0;
  }

  // Stores a record whatever it holds; indexed when index is given and not
  // yet stored.
  int64_t add_unchecked(const Record& rec, const std::optional<Index>& index) {
    std::lock_guard lock(mu_);
    int64_t key = next_key_++;
    Entry e{rec, std::nullopt};
    if (index && by_index_.count(*index) == 0) {
      e.index = index;
      by_index_.emplace(*index, key);
    }
    by_key_.emplace(key, std::move(e));
    return key;
  }

  bool find(int64_t key, Record& rec) {
    std::lock_guard lock(mu_);
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return false;
    rec = it->second.rec;
    return true;
  }

  // The key of an index value, or -1.
  int64_t key_of(const Index& index) {
    std::lock_guard lock(mu_);
    auto it = by_index_.find(index);
    return it == by_index_.end() ? -1 : it->second;
  }

  bool remove(int64_t key) {
    std::lock_guard lock(mu_);
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return false;
    if (it->second.index) by_index_.erase(*it->second.index);
    by_key_.erase(it);
    return true;
  }

  void remove_all() {
    std::lock_guard lock(mu_);
    by_key_.clear();
    by_index_.clear();
  }

  // The number of records, or the count a test hook forces.
  int reported_count() {
    std::lock_guard lock(mu_);
    if (forced_) return *forced_;
    return static_cast<int>(by_key_.size());
  }

  // While active, reported_count gives count whatever is stored.
  void force_count(bool active, int count) {
    std::lock_guard lock(mu_);
    forced_ = active ? std::optional<int>(count) : std::nullopt;
  }

  // Writes exactly n keys: the first n in the order, zeros past the stored
  // ones.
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
  struct Entry {
    Record rec;
    std::optional<Index> index;
  };

  bool add_locked(Record rec, Index index, int64_t& key, int64_t& existing) {
    auto dup = by_index_.find(index);
    if (dup != by_index_.end()) {
      existing = dup->second;
      return false;
    }
    key = next_key_++;
    by_key_.emplace(key, Entry{std::move(rec), index});
    by_index_.emplace(std::move(index), key);
    return true;
  }

  hestal::ProcessMutex mu_;  // the lock of every member, which a fork holds
  std::map<int64_t, Entry> by_key_;
  std::map<Index, int64_t, std::less<>> by_index_;
  int64_t next_key_ = 1;
  std::optional<int> forced_;
};

// The bodies of the exports every store has (LoadFile, GetCount, GetLoaded,
// Remove, RemoveAll); who names the export in messages.

// Records read from a file, kept until the whole file has been read: a
// record whose index value is already stored, or was read before, is
// dropped as it comes, so what is kept never exceeds what will be stored.
template <class Record, class Index>
class FileBatch {
 public:
  explicit FileBatch(KeyedStore<Record, Index>& store) : store_(store) {}

  void offer(Record rec, Index index) {
    ++offered_;
    if (seen_.count(&index) != 0 || store_.contains(index)) {
      ++skipped_;
      return;
    }
    recs_.emplace_back(std::move(rec), std::move(index));
    seen_.insert(&recs_.back().second);
  }

  // Whether any record was offered (stored or not).
  bool any() const { return offered_ > 0; }

  // Stores the records; the number skipped as duplicates, those found
  // stored in the meantime included.
  int commit() {
    seen_.clear();
    const int late = store_.add_all(std::move(recs_));
    recs_.clear();
    return skipped_ + late;
  }

 private:
  struct ByValue {
    bool operator()(const Index* a, const Index* b) const { return *a < *b; }
  };
  KeyedStore<Record, Index>& store_;
  std::deque<std::pair<Record, Index>> recs_;  // elements stay where they are: seen_ points at their indexes
  std::set<const Index*, ByValue> seen_;
  int skipped_ = 0;
  long long offered_ = 0;
};

// Every card of a file, or none of them. read(line, recs, error) appends the
// record of a card line and its index value (nothing for a blank line), or
// gives false with a message for a bad card. none names what a file without
// cards lacks ("no <none> found in ..."), dups the warning for cards already
// stored ("<n> <dups>").
template <class Record, class Index, class Read>
int load_card_file(const char* who, const char* file, KeyedStore<Record, Index>& store, Read&& read,
                   const char* none, const char* dups) {
  std::string path;
  if (!card_file_name(who, file, path)) return 2;
  FileBatch<Record, Index> batch(store);
  std::vector<std::pair<Record, Index>> card;  // what one line gives
  std::string error;
  const bool ok = for_each_text_line(
      path, 4096,
      [&](const std::string& line, std::size_t index) {
        card.clear();
        if (!read(line, card, error)) {
          error = card_place(path, index) + error;
          return false;
        }
        for (auto& [rec, value] : card) batch.offer(std::move(rec), std::move(value));
        return true;
      },
      error);
  if (!ok) {
    tracelog::error(who, error);
    return 2;
  }
  if (!batch.any()) tracelog::warning(who, std::string("no ") + none + " found in \"" + path + "\".");
  const int skipped = batch.commit();
  if (skipped > 0) tracelog::warning(who, std::to_string(skipped) + " " + dups);
  return 0;
}

// The count, or 0 when it cannot be had (no message).
template <class Store>
int get_count(Store& store) {
  try {
    return store.reported_count();
  } catch (...) {
    return 0;
  }
}

// Exactly reported_count() keys in the order; 2 for an unknown order
// (nothing written).
template <class Store>
int get_loaded(const char* who, Store& store, int order, int64_t* keys) {
  return guarded(who, [&] {
    if (order != kOrderAsc && order != kOrderDesc && order != kOrderRead && order != kOrderQuick) {
      tracelog::error(who, "unknown order " + std::to_string(order) + " (0 ascending, 1 descending, 2 read order, 9 quick).");
      return 2;
    }
    int n = store.reported_count();
    if (n <= 0) return 0;
    if (keys == nullptr) {
      tracelog::error(who, "the key array is missing (null pointer).");
      return 2;
    }
    store.keys(order == kOrderDesc, keys, n);
    return 0;
  });
}

// key_name is the key's name in the message.
template <class Store>
int remove_key(const char* who, const char* key_name, Store& store, int64_t key) {
  return guarded(who, [&] {
    if (store.remove(key)) return 0;
    tracelog::error(who, std::string(key_name) + " " + key_text(key) + " is not stored.");
    return 2;
  });
}

template <class Store>
int remove_all(const char* who, Store& store) {
  return guarded(who, [&] {
    store.remove_all();
    return 0;
  });
}

}  // namespace cardstore
