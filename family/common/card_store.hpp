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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "hestal.h"

namespace cardstore {

using hestal::bounded;
using hestal::kTextLen;
using hestal::put_text;

// Key orders of the GetLoaded exports (each library's header names them).
constexpr int kOrderAsc = 0, kOrderDesc = 1, kOrderRead = 2, kOrderQuick = 9;

inline void fail(const char* who, const std::string& why) {
  std::string msg = std::string(who) + ": " + why;
  tracelogerror(msg.c_str(), static_cast<int>(msg.size()));
}

inline void warn(const char* who, const std::string& why) {
  std::string msg = std::string("Warning: ") + who + ": " + why;
  traceloginfo(msg.c_str(), static_cast<int>(msg.size()));
}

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
    fail(who, "internal failure.");
    return 2;
  }
}

// The lines of a regular file without their line ends (LF or CRLF), a
// UTF-8 byte-order mark at the start removed. A line longer than max_line
// bytes stops the reading. false with a message (without the procedure
// name) on failure.
inline bool read_text_lines(const std::string& path, std::size_t max_line, std::vector<std::string>& lines,
                            std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "the file \"" + path + "\" does not exist or is not a regular file.";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "the file \"" + path + "\" cannot be opened.";
    return false;
  }
  lines.clear();
  std::string line;
  for (hestal::LineRead r; (r = hestal::read_line(in, line, max_line + 1)) != hestal::LineRead::eof;) {
    if (r == hestal::LineRead::too_long || line.size() > max_line) {
      error = "line " + std::to_string(lines.size() + 1) + " of \"" + path + "\" is longer than " +
              std::to_string(max_line) + " characters.";
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (in.bad()) {
    error = "the file \"" + path + "\" cannot be read.";
    return false;
  }
  if (!lines.empty() && lines.front().compare(0, 3, "\xEF\xBB\xBF") == 0) lines.front().erase(0, 3);
  return true;
}

// The lines of the card file a 513-byte buffer names (blanks and tabs
// around the name ignored), and the name in path. false with a message for
// who.
inline bool read_card_file(const char* who, const char* file, std::string& path, std::vector<std::string>& lines) {
  std::string_view raw = bounded(file);
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
  while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
  if (raw.empty()) {
    fail(who, "no file name given.");
    return false;
  }
  path = std::string(raw);
  std::string error;
  if (!read_text_lines(path, 4096, lines, error)) {
    fail(who, error);
    return false;
  }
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

  // Adds records in order under one hold of the lock; returns the number of
  // them skipped because their index value is already stored.
  int add_all(const std::vector<std::pair<Record, Index>>& recs) {
    std::lock_guard lock(mu_);
    int dups = 0;
    for (const auto& [rec, index] : recs) {
      int64_t key = 0, existing = 0;
      if (!add_locked(rec, index, key, existing)) ++dups;
    }
    return dups;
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

  bool add_locked(const Record& rec, const Index& index, int64_t& key, int64_t& existing) {
    auto dup = by_index_.find(index);
    if (dup != by_index_.end()) {
      existing = dup->second;
      return false;
    }
    key = next_key_++;
    by_key_.emplace(key, Entry{rec, index});
    by_index_.emplace(index, key);
    return true;
  }

  std::mutex mu_;
  std::map<int64_t, Entry> by_key_;
  std::map<Index, int64_t, std::less<>> by_index_;
  int64_t next_key_ = 1;
  std::optional<int> forced_;
};

// The bodies of the exports every store has (LoadFile, GetCount, GetLoaded,
// Remove, RemoveAll); who names the export in messages.

// Every card of a file, or none of them. read(line, recs, error) appends the
// record of a card line and its index value (nothing for a blank line), or
// gives false with a message for a bad card. none names what a file without
// cards lacks ("no <none> found in ..."), dups the warning for cards already
// stored ("<n> <dups>").
template <class Record, class Index, class Read>
int load_card_file(const char* who, const char* file, KeyedStore<Record, Index>& store, Read&& read,
                   const char* none, const char* dups) {
  std::string path;
  std::vector<std::string> lines;
  if (!read_card_file(who, file, path, lines)) return 2;
  std::vector<std::pair<Record, Index>> recs;
  std::string error;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!read(lines[i], recs, error)) {
      fail(who, card_place(path, i) + error);
      return 2;
    }
  }
  if (recs.empty()) warn(who, std::string("no ") + none + " found in \"" + path + "\".");
  const int skipped = store.add_all(recs);
  if (skipped > 0) warn(who, std::to_string(skipped) + " " + dups);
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
      fail(who, "unknown order " + std::to_string(order) + " (0 ascending, 1 descending, 2 read order, 9 quick).");
      return 2;
    }
    int n = store.reported_count();
    if (n <= 0) return 0;
    if (keys == nullptr) {
      fail(who, "the key array is missing (null pointer).");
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
    fail(who, std::string(key_name) + " " + key_text(key) + " is not stored.");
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
