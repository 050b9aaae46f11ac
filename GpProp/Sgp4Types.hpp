// The satellite object of the propagator, its per-theory records and the
// two records a propagation fills.
//
// Canonical units inside: Earth radii, radians, minutes; velocity in Earth
// radii per 1/ke minutes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "AstroTypes.hpp"
#include "GpTheories.hpp"
#include "Sgp4Arena.hpp"
#include "ulmeth.h"

namespace pelorin {

using corvane::Keplerianelts;

// Propagation modes; the first three with the thresholds of Spacetrack
// Report No. 3.
enum : int32_t {
  MODE_NEAR = 0,      // near-Earth SGP4 with all drag terms
  MODE_SIMPLE = 1,    // near-Earth, perigee below 220 km (isimp = 1 in the 2006 code)
  MODE_DEEP = 2,      // deep space (SDP4), period 225 min or more
  MODE_XPLONG = 3     // SGP4-XP, period 1100 min or more
};

// Theory codes.
enum : int32_t { THEORY_SGP4 = 0, THEORY_SGP = 3, THEORY_XP = 4 };

// Deep-space record of one satellite. In the names of the 2006 revision of
// Spacetrack Report No. 3 (see DeepSpace.cpp): resflag irez; the lunar-solar
// rates dedt, didt, dmdt, dnodt, domdt; reslonepoch xlamo, reslon xli,
// resrate xfact, resmotion xni, restime atime; gstepoch gsto; rescoef del1..
// del3 (one-day) or d2201 .. d5433 (half-day); sunmaepoch zmos, moonmaepoch
// zmol; lsperiodic the se2 .. sh3 (sun) and ee2 .. xh3 (moon) coefficients;
// resxndt, resxldot, resxnddt xndt, xldot, xnddt.
//
// In the order a propagation reads it: every deep-space propagation reads
// the first 256 bytes (the resonance type, the secular rates, the sun's and
// moon's mean anomalies and the periodic coefficients), a resonant one the
// rest too. (Not aligned to cache lines: an aligned allocation costs a
// satellite far more memory than the line it might save.)
struct Deepspacein {
  int32_t resflag = 0;  // 0 none, 1 one-day, 2 half-day resonance
  // Set while resxndt, resxldot and resxnddt hold the resonance terms'
  // derivatives at the integrator's stored state (they are a function of
  // that state and of the satellite's fixed terms alone): a propagation that
  // continues from the state takes them instead of forming them again.
  int32_t resderivs = 0;
  double edotls = 0, idotls = 0, mdotls = 0, nodedotls = 0, argpdotls = 0;
  double sunmaepoch = 0, moonmaepoch = 0;
  std::array<double, 24> lsperiodic{};  // (sun, moon) pairs: e2 e3 i2 i3 l2 l3 l4 gh2 gh3 gh4 h2 h3
  double reslonepoch = 0;
  double reslon = 0;     // integrator state
  double resrate = 0;
  double resmotion = 0;  // integrator state
  double restime = 0;    // integrator state; 0 = none stored
  double resxndt = 0, resxldot = 0, resxnddt = 0;  // at the stored state, while resderivs is set
  double gstepoch = 0;
  std::array<double, 10> rescoef{};

  // Kept with the deep-space satellites' objects (Sgp4Arena.hpp).
  static void* operator new(std::size_t bytes) { return arena::take(bytes); }
  static void operator delete(void* p, std::size_t bytes) noexcept {
    if (!arena::give(p, bytes)) ::operator delete(p, std::align_val_t{64});
  }
};
// the propagation fetches what every deep-space satellite needs, the bytes
// before reslonepoch, ahead
static_assert(offsetof(Deepspacein, argpdotls) < offsetof(Deepspacein, reslonepoch) &&
                  offsetof(Deepspacein, moonmaepoch) < offsetof(Deepspacein, reslonepoch) &&
                  offsetof(Deepspacein, lsperiodic) + sizeof(Deepspacein::lsperiodic) <= offsetof(Deepspacein, reslonepoch),
              "the fields of every deep-space propagation come before the resonance's");

// SGP4 terms worked out at set-up; Sgp4Processing.cpp maps their names to
// the symbols of Spacetrack Report No. 3 and of its 2006 revision.
struct Initblock {
  int32_t mode = 0;
  // the terms every near-Earth propagation reads, together
  double nepoch = 0;
  double d2 = 0, d3 = 0, d4 = 0;
  double c1 = 0, c4 = 0, c5 = 0;
  double m0cube = 0, lpay = 0, mdragcof = 0, sp1 = 0, sp2 = 0, nodedrag = 0, sp3 = 0, sp4 = 0;
  double lpl = 0, eta = 0, sp5 = 0, sinm0 = 0;
  double l2 = 0, l3 = 0, l4 = 0, l5 = 0;
  double mdot = 0, omegadot = 0, nodedot = 0;
  // fixed at set-up for the propagation: c3 cos(argument of perigee),
  // cos and sin of the inclination at epoch and (ke / n)^(2/3) with the
  // WGS-72 ke
  double c3cosw0 = 0, cosi0 = 0, sini0 = 0, a0 = 0;
  // the rest
  double mw0 = 0, c2 = 0, c3 = 0, qmsfour = 0, sconst = 0, xi = 0;
  double xpstep = 0;
};

// A record owned through a pointer that copies its pointee.
template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(const Owned& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Owned(Owned&&) noexcept = default;
  Owned& operator=(const Owned& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Owned& operator=(Owned&&) noexcept = default;
  T& create() { p_ = std::make_unique<T>(); return *p_; }
  void reset() { p_.reset(); }
  explicit operator bool() const { return static_cast<bool>(p_); }
  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }

 private:
  std::unique_ptr<T> p_;
};

// The satellite's own lock. A copy gets a lock of its own.
//
// Taken once per propagation and almost never contended (two threads on
// one satellite), so the free path is one atomic operation each way,
// inline; a waiter sleeps on the word (state 2: held, with waiters), and
// only an unlock that finds waiters wakes one.
class Satlock {
 public:
  Satlock() = default;
  Satlock(const Satlock&) {}
  Satlock& operator=(const Satlock&) { return *this; }
  void lock() {
    int expected = kFree;
    if (!state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) waitforit();
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }
  // Takes the lock only when it is free at once.
  bool try_lock() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire);
  }
  // For the child of a fork alone, where the thread that held the lock
  // does not exist: whether it was held, and freeing it without that thread.
  bool heldbyanyone() const { return state_.load(std::memory_order_relaxed) != kFree; }
  void forget() { state_.store(kFree, std::memory_order_relaxed); }

 private:
  static constexpr int kFree = 0, kHeld = 1, kContended = 2;
  void waitforit() {
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree) state_.wait(kContended);
  }
  std::atomic<int> state_{kFree};
};

// What every propagation request writes: the lock it takes and the
// satellite's last propagation time. A satellite with a slot in the packed
// table of the vector path has them there, on a cache line of their own in
// slot order, so that a batch walking the slots meets them one after
// another; any other satellite has them in its record (pelorin::hotof
// picks).
struct Sathot {
  Satlock lock;
  double lastmse = 0;
};

// A satellite's place in the packed table of the vector path's terms (-1:
// none). Given when the satellite is installed; a copy has none.
class PackedSlot {
 public:
  PackedSlot() = default;
  PackedSlot(const PackedSlot&) {}
  PackedSlot& operator=(const PackedSlot&) { return *this; }
  int32_t get() const { return slot_; }
  void set(int32_t slot) { slot_ = slot; }

 private:
  int32_t slot_ = -1;
};

// On cache lines of its own: a propagation writes the lock and lastmse of
// the first line, which then shares no line with another satellite that
// another thread propagates. What a batch's vector propagation of a
// satellite without a slot reads comes first (the lock, the epoch, bstar,
// the mean elements and the head of the initialisation block), and with it
// the address of the deep-space record, the first thing a deep-space
// propagation waits for (the batch fetches these lines ahead).
struct alignas(64) Sgp4object {
  // The lock and last time while the satellite has no slot in the packed
  // table (reach them through hotof).
  Sathot ownhot;
  int32_t theory = 0;
  double epoch = 0;
  double bstar = 0;
  // Set when the satellite is installed (vec::prepare): the vector path
  // propagates it. False on a satellite set up for a single use.
  bool vectornear = false;
  PackedSlot packedslot;  // set and cleared under the registry's write side
  Owned<Deepspacein> dsrec;
  Keplerianelts meankep;
  Initblock initblock;
  const GeoConstRecord* geoconst = nullptr;
  int32_t partials = 0;
  int32_t satnum = 0;
  int32_t revepoch = 0;
  double lasterrtime = std::numeric_limits<double>::max();
  double xpbterm = 0;
  double ndot = 0;
  double nddot = 0;
  double xpagom = 0;
  double xpn = 0;
  Owned<Ppt3data> sgprec;
  Owned<Xpdata> xprec;

  // `new Sgp4object` takes the general heap, `new (arena::deepspace)
  // Sgp4object` the deep-space satellites' chunks (Sgp4Arena.hpp); delete
  // gives either back where it came from.
  static void* operator new(std::size_t bytes, std::align_val_t align) { return ::operator new(bytes, align); }
  static void* operator new(std::size_t bytes, std::align_val_t, arena::DeepSpace) { return arena::take(bytes); }
  static void operator delete(void* p, std::size_t bytes, std::align_val_t align) noexcept {
    if (!arena::give(p, bytes)) ::operator delete(p, align);
  }
  // (the placement form, for a constructor that throws)
  static void operator delete(void* p, std::align_val_t align, arena::DeepSpace) noexcept;
};
static_assert(alignof(Sgp4object) == 64, "the arena and the heap give satellite objects 64-byte alignment");
inline void Sgp4object::operator delete(void* p, std::align_val_t align, arena::DeepSpace) noexcept {
  operator delete(p, sizeof(Sgp4object), align);
}

static_assert(offsetof(Sgp4object, dsrec) < offsetof(Sgp4object, initblock),
              "the deep-space record's address sits among the lines a batch fetches ahead");

// Full propagation data.
struct Pelorindata {
  int32_t revnum = 0;
  const GeoConstRecord* geoconst = nullptr;
  double mse = 0;
  double ds50utc = 0;
  double n = 0;
  double arglat = 0;
  Keplerianelts osckep;
  Keplerianelts meankep;
  corvane::Vec3 pos{};
  corvane::Vec3 vel{};
};

// Short output: km, km/s.
struct Posveltime {
  corvane::Vec3 pos{};
  corvane::Vec3 vel{};
  double mse = 0;
  double ds50utc = 0;
};

// Releases the per-theory records of an object.
void freesgp4object(Sgp4object& obj);
// Releases the deep-space record alone (the SGP4-XP step cache is emptied by
// that theory's own records).
void freesgp4objbuf(Sgp4object& obj);

// Revolution number from x revolutions since epoch, argument of latitude u
// (rad), t minutes since epoch and the revolution number at epoch; always in
// 0..99999.
int32_t adjustrevnum(double x, double u, double t, int32_t revepoch);

// Revolution number at the time of freshly filled propagation data.
int32_t proprevnum(const Sgp4object& obj, double t, const Pelorindata& data);

}  // namespace pelorin
