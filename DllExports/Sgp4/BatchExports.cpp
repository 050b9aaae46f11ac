// Batch propagation: many satellites to one time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tracelog.hpp"

namespace {

constexpr int kRow = 6;  // x, y, z (km), vx, vy, vz (km/s)

// A key looked up ahead of its propagation: its satellite, or the reason
// of the failure.
struct Found {
  pelorin::Sgp4object* sat = nullptr;
  const char* fail = nullptr;
};

// Keys go through the registry in blocks, each under its own read share,
// so that a writer never waits behind more than one block. In a block, a
// key's address-key table entry is fetched into the cache three steps
// ahead of its lookup, its block two steps ahead, and the satellite the
// lookup found one step ahead of its propagation.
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

Found lookup(int64_t key) {
  Found f;
  f.sat = pelorin::gpfindheld(key, f.fail);
  if (f.sat != nullptr) prefetchsatellite(f.sat);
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
  // any other key.
  bool take(const Found& f, double* row) {
    if (!fk5_ || f.sat == nullptr) return false;
    pelorin::Sgp4object& sat = *f.sat;
    if (!sat.vectornear) return false;  // set at installation where isnear holds
    std::lock_guard<pelorin::Satlock> guard(sat.satlock);
    const double t = (ds50_ - sat.epoch) * 1440.0;
    block_.setsatellite(n_, sat);
    block_.settime(n_, t);
    sat.lastmse = t;
    lanes_[n_] = {f, row};
    ++n_;
    return true;
  }
  bool full() const { return n_ == pelorin::vec::kBlock; }
  bool empty() const { return n_ == 0; }

  // Propagates the satellites taken; the status of the last one.
  int32_t flush() {
    const uint32_t ok = block_.propagate(n_);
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
  struct Lane {
    Found found;
    double* row = nullptr;
  };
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
  Found found[kBlock];
  auto ahead = [&](std::size_t k) {
    if (k + kAheadTable < last) pelorin::gpprefetchkey(keys[k + kAheadTable]);
    if (k + kAheadBlock < last) pelorin::gpprefetchblock(keys[k + kAheadBlock]);
  };
  for (std::size_t k = first; k < std::min(last, first + kAheadTable); ++k) pelorin::gpprefetchkey(keys[k]);
  for (std::size_t k = first; k < std::min(last, first + kAheadBlock); ++k) pelorin::gpprefetchblock(keys[k]);
  for (std::size_t k = first; k < std::min(last, first + kAheadSat); ++k) {
    ahead(k);
    found[k - first] = lookup(keys[k]);
  }
  NearRows near(ds50UTC, fk5);
  int32_t status = 0;
  for (std::size_t k = first; k < last; ++k) {
    const std::size_t next = k + kAheadSat;
    if (next < last) {
      ahead(next);
      found[next - first] = lookup(keys[next]);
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
