// The element-set store: records by 64-bit key, behind one mutex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tessaly_internal.hpp"

namespace tessaly::store {

enum class Order { kAscending, kDescending, kRead };

// Adds one record. Returns the new key; on a duplicate the existing key
// (duplicate-key mode 1) or 0 with a message in error (mode 0); 0 with a
// message on failure. who names the procedure for messages.
int64_t add(const Tlerecord& rec, const char* who, std::string& error);

struct BatchResult {
  int added = 0;
  int duplicates = 0;
  bool failed = false;
};
// Adds records in order under one hold of the lock; duplicates are not
// stored again whatever the duplicate-key mode.
BatchResult add_all(const std::vector<Tlerecord>& recs, const char* who, std::string& error);

// The record of a key; false when the key is not stored.
bool find(int64_t key, Tlerecord& rec);

// 0 removed, 2 not stored.
int remove(int64_t key);
void remove_all();
int count();
// The capacity of the calling thread's key array (see TleGetLoaded).
int capacity();
// Writes the keys into out in the order, as many as the capacity holds
// (zeros past the stored ones); returns how many keys were written.
int keys(Order order, int64_t* out);

// Parses the element sets of a sequence of text lines: two-line sets
// (an optional name line before each, blank lines ignored) and, when
// accept_csv, comma-separated lines; other lines are skipped. false with a
// message naming the line on the first bad set.
bool parse_text_lines(const std::vector<std::string_view>& lines, bool accept_csv, std::vector<Tlerecord>& out,
                      std::string& error);

}  // namespace tessaly::store
