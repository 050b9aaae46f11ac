// Batch propagation: many satellites to one time.
#include <cstddef>
#include <mutex>
#include <string>

#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "pelorin.h"

namespace {

constexpr int kRow = 6;  // x, y, z (km), vx, vy, vz (km/s)

// A key looked up ahead of its propagation: its satellite, or the reason
// of the failure.
struct Found {
  pelorin::Sgp4object* sat = nullptr;
  const char* fail = nullptr;
};

// Keys are looked up this many places ahead of the one propagated, and the
// satellite objects fetched into the cache meanwhile; the address-key blocks
// twice as far ahead.
constexpr std::size_t kAhead = 4;
constexpr std::size_t kRing = 8;  // a power of two above kAhead

template <class T>
void prefetchobject(const T* p) {
  const char* c = reinterpret_cast<const char*>(p);
  for (std::size_t off = 0; off < sizeof(T); off += 64) __builtin_prefetch(c + off);
}

Found lookup(int64_t key) {
  Found f;
  f.sat = pelorin::gpfindheld(key, f.fail);
  if (f.sat != nullptr) prefetchobject(f.sat);
  return f;
}

// One looked-up key into its row; the status of that key.
int32_t propagateone(const Found& f, double ds50UTC, double* row) {
  if (f.sat == nullptr) {
    // The row stays as the caller gave it; the message names this key's fault.
    char msg[129];
    pelorin::gpfindfailmsg(f.fail, msg);
    tracelogerror(msg, 128);
    return 2;
  }
  pelorin::Sgp4object& sat = *f.sat;
  pelorin::Posveltime pvt;
  int32_t err = 0;
  {
    std::lock_guard<pelorin::Satlock> guard(sat.satlock);
    pelorin::Sgp4Update(sat, (ds50UTC - sat.epoch) * 1440.0, err, &pvt);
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
  explicit NearRows(double ds50UTC) : ds50_(ds50UTC), on_(pelorin::vec::available()) {}

  // Takes a looked-up satellite that the vector path propagates; false for
  // any other key.
  bool take(const Found& f, double* row) {
    if (!on_ || f.sat == nullptr) return false;
    pelorin::Sgp4object& sat = *f.sat;
    std::lock_guard<pelorin::Satlock> guard(sat.satlock);
    if (!pelorin::vec::isnear(sat)) return false;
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
        status = propagateone(lanes_[i].found, ds50_, row);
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
  bool on_;
  int n_ = 0;
  Lane lanes_[pelorin::vec::kBlock];
  pelorin::vec::NearBlock block_;
};

// Every key under one read share of the registry, which keeps each
// satellite found in it for the whole call.
int32_t allsats(const int64_t* satKeys, int32_t n, double ds50UTC, double* posVel) {
  if (n < 1) return 0;
  if (satKeys == nullptr || posVel == nullptr) {
    const std::string m = "PelorinAllSats: No key or output array given";
    tracelogerror(m.c_str(), static_cast<int>(m.size()));
    return 2;
  }
  const auto count = static_cast<std::size_t>(n);
  // An address key is the address of its block; a prefetch of any address
  // is harmless, and the block is read only once the main library has said
  // it is alive.
  auto prefetchblock = [&](std::size_t k) {
    if (k < count && satKeys[k] > 0) __builtin_prefetch(reinterpret_cast<const void*>(satKeys[k]));
  };
  pelorin::gpbeginread();
  pelorin::ReadShare share;
  Found ring[kRing];
  for (std::size_t k = 0; k < 2 * kAhead; ++k) prefetchblock(k);
  for (std::size_t k = 0; k < kAhead && k < count; ++k) ring[k] = lookup(satKeys[k]);
  int32_t status = 0;
  NearRows near(ds50UTC);
  for (std::size_t k = 0; k < count; ++k) {
    prefetchblock(k + 2 * kAhead);
    if (k + kAhead < count) ring[(k + kAhead) % kRing] = lookup(satKeys[k + kAhead]);
    // the deep-space record of the satellite two places ahead
    if (k + 2 < count) {
      const Found& next = ring[(k + 2) % kRing];
      if (next.sat != nullptr && next.sat->dsrec) prefetchobject(next.sat->dsrec.get());
    }
    const Found& found = ring[k % kRing];
    if (near.take(found, posVel + k * kRow)) {
      if (near.full()) status = near.flush();
      continue;
    }
    if (!near.empty()) near.flush();
    status = propagateone(found, ds50UTC, posVel + k * kRow);
  }
  if (!near.empty()) status = near.flush();
  return status;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t PelorinAllSats(const int64_t* satKeys, int32_t numOfSats, double ds50UTC, double* posVel) {
  try {
    return allsats(satKeys, numOfSats, ds50UTC, posVel);
  } catch (...) {
    const std::string m = "PelorinAllSats: Internal failure (out of memory).";
    tracelogerror(m.c_str(), static_cast<int>(m.size()));
    return 2;
  }
}

}  // extern "C"
