// Batch propagation: many satellites to one time.
#include <cstddef>
#include <mutex>
#include <string>

#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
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
  for (std::size_t k = 0; k < count; ++k) {
    prefetchblock(k + 2 * kAhead);
    if (k + kAhead < count) ring[(k + kAhead) % kRing] = lookup(satKeys[k + kAhead]);
    // the deep-space record of the satellite two places ahead
    if (k + 2 < count) {
      const Found& next = ring[(k + 2) % kRing];
      if (next.sat != nullptr && next.sat->dsrec) prefetchobject(next.sat->dsrec.get());
    }
    status = propagateone(ring[k % kRing], ds50UTC, posVel + k * kRow);
  }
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
