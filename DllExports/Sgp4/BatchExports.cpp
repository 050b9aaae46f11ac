// Batch propagation: many satellites to one time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Sgp4Packed.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tracelog.hpp"

namespace {

constexpr int kRow = 6;  // x, y, z (km), vx, vy, vz (km/s)
constexpr int kTableBlock = pelorin::vec::kBlock;  // slots of a block of the packed table (lanes of a kernel call)

// A key looked up ahead of its propagation: its satellite and its slot in
// the packed table (-1: none), or the reason of the failure.
struct Found {
  pelorin::Sgp4object* sat = nullptr;
  const char* fail = nullptr;
  int32_t slot = -1;
};

// Keys go through the registry kKeysPerShare at a time, each group under its
// own read share, so that a writer never waits behind more than one group. A key whose
// satellite sits in the packed table's slot after the previous key's is
// found there without a search. Otherwise, in a block, a key's address-key
// table entry is fetched into the cache three steps ahead of its lookup,
// its block two steps ahead, and the satellite the lookup found one step
// ahead of its propagation.
constexpr std::size_t kKeysPerShare = 64;
constexpr std::size_t kAheadTable = 12;
constexpr std::size_t kAheadBlock = 8;
constexpr std::size_t kAheadSat = 4;

// Fetches the cache lines of a satellite that its vector propagation reads:
// from the start of the object (its lock and epoch) to the end of the
// initialisation block's propagation terms. Other satellites take the
// scalar path, whose own reads follow.
void prefetchsatellite(const pelorin::Sgp4object* sat) {
  const char* end = reinterpret_cast<const char*>(&sat->initblock.a0 + 1);
  for (const char* c = reinterpret_cast<const char*>(sat); c < end; c += 64) __builtin_prefetch(c);
}

// The lookup of a key that may follow the previous one's slot (`slot`:
// that slot + 1, or -1), which then moves on to this key's. A satellite
// with a slot takes its terms, lock and last time from the table: only its
// Sathot line there is fetched (for writing).
Found lookup(const pelorin::vec::PackedTable& table, int64_t key, int32_t& slot) {
  Found f;
  f.sat = pelorin::registry().findnear(key, slot, f.fail);
  f.slot = slot;
  if (f.sat != nullptr) {
    if (slot >= 0) {
      __builtin_prefetch(&table.hot(slot), 1);
    } else {
      prefetchsatellite(f.sat);
    }
  }
  slot = slot >= 0 ? slot + 1 : -1;
  return f;
}

void logfailure(const Found& f) {
  // The row stays as the caller gave it; the message names this key's fault.
  char msg[129];
  pelorin::gpfindfailmsg(f.fail, msg);
  tracelog::error(msg);
}

// One looked-up key into its row; the status of that key. fk5: the
// catalogue was checked once for the whole call.
int32_t propagateone(const Found& f, bool fk5, double ds50UTC, double* row) {
  if (f.sat == nullptr) {
    logfailure(f);
    return 2;
  }
  pelorin::Sgp4object& sat = *f.sat;
  pelorin::Posveltime pvt;
  int32_t err = 0;
  {
    std::lock_guard<pelorin::Satlock> guard(pelorin::hotof(sat).lock);
    const double mse = (ds50UTC - sat.epoch) * 1440.0;
    if (fk5) {
      pelorin::Sgp4UpdateFk5(sat, mse, err, &pvt);
    } else {
      pelorin::Sgp4Update(sat, mse, err, &pvt);
    }
  }
  for (int k = 0; k < 3; ++k) {
    row[k] = err == 0 ? pvt.pos[k] : 0.0;
    row[3 + k] = err == 0 ? pvt.vel[k] : 0.0;
  }
  return err;
}

// Consecutive near-Earth satellites of a batch, propagated a block of
// vector lanes at a time; a lane the vector path gives up on is propagated
// again on the scalar path, in the keys' order.
class NearRows {
 public:
  // fk5: the catalogue was checked once for the whole call; the vector path
  // runs only under FK5.
  NearRows(double ds50UTC, bool fk5) : ds50_(ds50UTC), fk5_(fk5) {}

  // Takes a looked-up satellite that the vector path propagates; false for
  // any other key. What the lane writes is the satellite's last propagation
  // time, under its lock (both on its Sathot line); its terms are read when
  // the block is propagated, from the packed table (written only under the
  // registry's write side) or, for a satellite without a slot, from its
  // record (which no propagation of a near-Earth satellite writes). A
  // satellite with a slot is not touched at all: only such satellites have
  // slots (vectornear), and the table holds its epoch and Sathot line.
  bool take(const Found& f, double* row) {
    if (!fk5_ || f.sat == nullptr) return false;
    pelorin::Sgp4object& sat = *f.sat;
    if (f.slot < 0 && !sat.vectornear) return false;  // set at installation where isnear holds
    const double epoch = f.slot >= 0 ? table_.epoch(f.slot) : sat.epoch;
    const double t = (ds50_ - epoch) * 1440.0;
    stamp(f.slot >= 0 ? table_.hot(f.slot) : sat.ownhot, t);
    block_.settime(n_, t);
    lanes_[n_] = {f, row};
    ++n_;
    return true;
  }
  bool full() const { return n_ == pelorin::vec::kBlock; }
  bool empty() const { return n_ == 0; }

  // Keys [first, last) while their satellites sit in consecutive slots of
  // the packed table from `slot` on (the slot of keys[first]'s satellite,
  // found by a search), taken a table block at a time straight from the
  // table: the same rows, statuses and messages as taking them one by one,
  // without the lookups. Only with nothing taken and under FK5. The index
  // of the first key not taken; `status`: the last key's status.
  std::size_t takerun(const int64_t* keys, std::size_t first, std::size_t last, int32_t slot, double* posVel,
                      int32_t& status) {
    std::size_t k = first;
    bool follows = true;
    while (follows && k < last) {
      const int column = slot % kTableBlock;
      const int lanes = runlanes(keys, first, k, last, slot);
      if (lanes == 0) break;
      follows = (column + lanes) % kTableBlock == 0;
      for (int i = 0; i < lanes; ++i) {
        const double t = (ds50_ - table_.epoch(slot + i)) * 1440.0;
        stamp(table_.hot(slot + i), t);
        block_.settime(i, t);
      }
      const uint32_t ok = propagaterun(slot, lanes);
      for (int i = 0; i < lanes; ++i) {
        const int32_t s = slot + i;
        status = putrow(ok, i, Found{table_.satellite(s), nullptr, s}, posVel + (k + i) * kRow);
      }
      k += lanes;
      slot += lanes;
    }
    return k;
  }

  // Propagates the satellites taken; the status of the last one.
  int32_t flush() {
    const uint32_t ok = propagate();
    int32_t status = 0;
    for (int i = 0; i < n_; ++i) status = putrow(ok, i, lanes_[i].found, lanes_[i].row);
    n_ = 0;
    return status;
  }

 private:
  // What a vector row writes in its satellite: the last propagation time,
  // under the satellite's lock.
  static void stamp(pelorin::Sathot& hot, double t) {
    std::lock_guard<pelorin::Satlock> guard(hot.lock);
    hot.lastmse = t;
  }

  // Lane i's state into row when bit i of ok is set, else the satellite of
  // f propagated on the scalar path; the row's status.
  int32_t putrow(uint32_t ok, int i, const Found& f, double* row) const {
    if (((ok >> i) & 1u) == 0) return propagateone(f, fk5_, ds50_, row);
    for (int c = 0; c < 3; ++c) {
      row[c] = block_.pos(i, c);
      row[3 + c] = block_.vel(i, c);
    }
    return 0;
  }

  // How many keys from k on go as one step of a run from `slot` (the slot
  // of keys[k]'s satellite when k is first, which a search found): those in
  // consecutive slots up to the end of slot's table block, or two whole
  // blocks from a block's first slot.
  int runlanes(const int64_t* keys, std::size_t first, std::size_t k, std::size_t last, int32_t slot) const {
    const int column = slot % kTableBlock;
    const int limit = column == 0 ? 2 * kTableBlock : kTableBlock - column;
    int lanes = 0;
    while (lanes < limit && k + lanes < last && (k + lanes == first || pelorin::registry().names(slot + lanes, keys[k + lanes]))) ++lanes;
    return lanes == 2 * kTableBlock ? lanes : std::min(lanes, kTableBlock - column);
  }

  // The kernel over `lanes` slots from `slot` (as runlanes gives them),
  // their times set: straight on the table's blocks when whole.
  uint32_t propagaterun(int32_t slot, int lanes) {
    const pelorin::vec::PackedTable::Block& b = table_.block(slot);
    if (lanes == 2 * kTableBlock) return block_.propagatetwo(b.terms, table_.block(slot + kTableBlock).terms);
    if (lanes == kTableBlock) return block_.propagate(b.terms, lanes);
    block_.setrun(0, b.terms, slot % kTableBlock, lanes);
    return block_.propagate(lanes);
  }

  // The kernel over the lanes taken: straight on a block of the packed table
  // when the lanes are its slots in order, else with the terms copied in,
  // runs of adjacent slots at a time.
  uint32_t propagate() {
    const int32_t first = lanes_[0].found.slot;
    int run = 0;
    while (run < n_ && first >= 0 && lanes_[run].found.slot == first + run) ++run;
    if (run == pelorin::vec::kBlock && first % pelorin::vec::kBlock == 0)
      return block_.propagate(table_.block(first).terms, n_);
    for (int i = 0; i < n_;) {
      const int32_t slot = lanes_[i].found.slot;
      if (slot < 0) {
        block_.setsatellite(i, *lanes_[i].found.sat);
        ++i;
        continue;
      }
      const int column = slot % pelorin::vec::kBlock;
      int len = 1;
      while (i + len < n_ && column + len < pelorin::vec::kBlock && lanes_[i + len].found.slot == slot + len) ++len;
      block_.setrun(i, table_.block(slot).terms, column, len);
      i += len;
    }
    return block_.propagate(n_);
  }

  struct Lane {
    Found found;
    double* row = nullptr;
  };
  const pelorin::vec::PackedTable& table_ = pelorin::Registry::table();
  double ds50_;
  bool fk5_;
  int n_ = 0;
  Lane lanes_[pelorin::vec::kBlock];
  pelorin::vec::NearBlock block_;
};

// Keys [first, last) under one read share, consecutive near-Earth
// satellites a block of vector lanes at a time (flushed before any other key,
// so statuses and messages come in key order, and before the share ends);
// the status of the last one.
int32_t propagateshare(const int64_t* keys, std::size_t first, std::size_t last, bool fk5, double ds50UTC,
                       double* posVel) {
  pelorin::ReadShare share;
  const pelorin::vec::PackedTable& table = pelorin::Registry::table();
  NearRows near(ds50UTC, fk5);
  int32_t status = 0;
  if (fk5) {
    // keys in the order of their slots (satellites installed in the batch's
    // order) go straight through the table
    int32_t at = -1;
    const char* fail = nullptr;
    if (pelorin::registry().find(keys[first], at, fail) != nullptr && at >= 0)
      first = near.takerun(keys, first, last, at, posVel, status);
    if (first == last) return status;
  }
  Found found[kKeysPerShare];
  int32_t slot = -1;  // the slot a key following the last one looked up has
  // (the searches ahead are fetched only while keys do not follow slots)
  auto ahead = [&](std::size_t k) {
    if (slot >= 0) return;
    if (k + kAheadTable < last) pelorin::gpprefetchkey(keys[k + kAheadTable]);
    if (k + kAheadBlock < last) pelorin::gpprefetchblock(keys[k + kAheadBlock]);
  };
  for (std::size_t k = first; k < std::min(last, first + kAheadTable); ++k) pelorin::gpprefetchkey(keys[k]);
  for (std::size_t k = first; k < std::min(last, first + kAheadBlock); ++k) pelorin::gpprefetchblock(keys[k]);
  for (std::size_t k = first; k < std::min(last, first + kAheadSat); ++k) {
    ahead(k);
    found[k - first] = lookup(table, keys[k], slot);
  }
  for (std::size_t k = first; k < last; ++k) {
    const std::size_t next = k + kAheadSat;
    if (next < last) {
      ahead(next);
      found[next - first] = lookup(table, keys[next], slot);
    }
    double* row = posVel + k * kRow;
    if (near.take(found[k - first], row)) {
      if (near.full()) status = near.flush();
      continue;
    }
    if (!near.empty()) near.flush();
    status = propagateone(found[k - first], fk5, ds50UTC, row);
  }
  if (!near.empty()) status = near.flush();
  return status;
}

int32_t allsats(const int64_t* satKeys, int32_t n, double ds50UTC, double* posVel) {
  if (n < 1) return 0;
  if (satKeys == nullptr || posVel == nullptr) {
    tracelog::error("PelorinAllSats: No key or output array given");
    return 2;
  }
  const auto count = static_cast<std::size_t>(n);
  const bool fk5 = pelorin::Sgp4CatalogueOk();
  int32_t status = 0;
  for (std::size_t first = 0; first < count; first += kKeysPerShare)
    status = propagateshare(satKeys, first, std::min(count, first + kKeysPerShare), fk5, ds50UTC, posVel);
  return status;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t PelorinAllSats(const int64_t* satKeys, int32_t numOfSats, double ds50UTC, double* posVel) {
  try {
    return allsats(satKeys, numOfSats, ds50UTC, posVel);
  } catch (...) {
    tracelog::error("PelorinAllSats: Internal failure (out of memory).");
    return 2;
  }
}

}  // extern "C"
