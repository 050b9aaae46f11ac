// The element-set store: records by 64-bit key, behind one mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <tuple>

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
BatchResult add_all(const std::deque<Tlerecord>& recs, const char* who, std::string& error);

// Two sets are the same set when these are equal: the satellite number, the
// ephemeris type and the epoch at the two-line resolution of 1e-8 day (a
// whole number of units held in a double).
struct DupKey {
  int32_t satnum;
  int32_t ephtype;
  int32_t year;
  double day_units;
  bool operator<(const DupKey& o) const {
    return std::tie(satnum, ephtype, year, day_units) < std::tie(o.satnum, o.ephtype, o.year, o.day_units);
  }
  bool operator==(const DupKey& o) const = default;
};
DupKey dup_key(const Tlerecord& rec);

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

}  // namespace tessaly::store
