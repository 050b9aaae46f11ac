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

// A key looked up ahead of its propagation: its satellite and its slot in
// the packed table (-1: none), or the reason of the failure.
struct Found {
  pelorin::Sgp4object* sat = nullptr;
  const char* fail = nullptr;
  int32_t slot = -1;
};

// Keys go through the registry in blocks, each under its own read share,
// so that a writer never waits behind more than one block. A key whose
// satellite sits in the packed table's slot after the previous key's is
// found there without a search. Otherwise, in a block, a key's address-key
// table entry is fetched into the cache three steps ahead of its lookup,
// its block two steps ahead, and the satellite the lookup found one step
// ahead of its propagation.
constexpr std::size_t kBlock = 64;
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
// with a slot takes its terms from the table: only its lock and last time
// are fetched.
Found lookup(const pelorin::vec::PackedTable& table, int64_t key, int32_t& slot) {
  Found f;
  f.sat = pelorin::gpfindnear(table, key, slot, f.fail);
  f.slot = slot;
  if (f.sat != nullptr) {
    if (slot >= 0) {
      __builtin_prefetch(f.sat, 1);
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
    std::lock_guard<pelorin::Satlock> guard(sat.satlock);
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
  // any other key. What the lane writes in the satellite is its last
  // propagation time, under the satellite's lock; its terms are read when
  // the block is propagated, from the packed table (written only under the
  // registry's write side) or, for a satellite without a slot, from its
  // record (which no propagation of a near-Earth satellite writes).
  bool take(const Found& f, double* row) {
    if (!fk5_ || f.sat == nullptr) return false;
    pelorin::Sgp4object& sat = *f.sat;
    if (!sat.vectornear) return false;  // set at installation where isnear holds
    const double epoch = f.slot >= 0 ? table_.epoch(f.slot) : sat.epoch;
    const double t = (ds50_ - epoch) * 1440.0;
    {
      std::lock_guard<pelorin::Satlock> guard(sat.satlock);
      sat.lastmse = t;
    }
    block_.settime(n_, t);
    lanes_[n_] = {f, row};
    ++n_;
    return true;
  }
  bool full() const { return n_ == pelorin::vec::kBlock; }
  bool empty() const { return n_ == 0; }

  // Propagates the satellites taken; the status of the last one.
  int32_t flush() {
    const uint32_t ok = propagate();
    int32_t status = 0;
    for (int i = 0; i < n_; ++i) {
      double* row = lanes_[i].row;
      if ((ok >> i) & 1u) {
        for (int k = 0; k < 3; ++k) {
          row[k] = block_.pos(i, k);
          row[3 + k] = block_.vel(i, k);
        }
        status = 0;
      } else {
        status = propagateone(lanes_[i].found, fk5_, ds50_, row);
      }
    }
    n_ = 0;
    return status;
  }

 private:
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
  const pelorin::vec::PackedTable& table_ = pelorin::vec::packedtable();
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
int32_t propagateblock(const int64_t* keys, std::size_t first, std::size_t last, bool fk5, double ds50UTC,
                       double* posVel) {
  pelorin::ReadShare share;
  const pelorin::vec::PackedTable& table = pelorin::vec::packedtable();
  Found found[kBlock];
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
  NearRows near(ds50UTC, fk5);
  int32_t status = 0;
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
  for (std::size_t first = 0; first < count; first += kBlock)
    status = propagateblock(satKeys, first, std::min(count, first + kBlock), fk5, ds50UTC, posVel);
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
