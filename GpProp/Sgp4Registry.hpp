// The process-wide satellite registry and its address-key path.
//
// Readers hold a read share of the registry while they use a satellite it
// holds; writers (installation, removal, emptying) wait until no read share
// is open on another thread and keep new ones waiting meanwhile, and a
// thread that holds a read share cannot write (it gets status 2 at once). The shares
// are the main library's address-key read shares, so one share also keeps
// every element-set block the lookup reaches allocated. Lock order: the read
// share first, then the satellite's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "Sgp4Packed.hpp"
#include "Sgp4Types.hpp"
#include "hestal.h"

namespace pelorin {

// One read share of the registry for a scope (on one thread).
class ReadShare {
 public:
  ReadShare() : share_(dmareadbegin()) {}
  ~ReadShare() { dmareadend(share_); }
  ReadShare(const ReadShare&) = delete;
  ReadShare& operator=(const ReadShare&) = delete;

 private:
  void* share_;
};

class SatRef;
// Lookup: the key's satellite (or none) with its read share. msg (128
// characters + zero) receives the reason of a failure; it is left as it is
// when the key is found.
SatRef gpfindrecptr(int64_t key, char* msg = nullptr);

// A satellite found in the registry together with the read share that keeps
// it: the share ends with the handle. A handle stays on the thread that
// looked the satellite up.
class SatRef {
 public:
  SatRef(SatRef&& o) noexcept : sat_(o.sat_), share_(std::exchange(o.share_, nullptr)) {}
  SatRef& operator=(SatRef&&) = delete;
  SatRef(const SatRef&) = delete;
  SatRef& operator=(const SatRef&) = delete;
  ~SatRef() { dmareadend(share_); }

  Sgp4object* get() const { return sat_; }
  Sgp4object& operator*() const { return *sat_; }
  Sgp4object* operator->() const { return sat_; }
  explicit operator bool() const { return sat_ != nullptr; }

  // From here on the holder uses the satellite alone (which the share keeps,
  // as no writer can release it meanwhile) and no element-set block: blocks
  // freed during a long run need not wait for its end.
  void narrow() const { dmareadnarrow(share_); }

 private:
  friend SatRef gpfindrecptr(int64_t key, char* msg);
  SatRef() : share_(dmareadbegin()) {}

  Sgp4object* sat_ = nullptr;
  void* share_;  // none once moved from
};

// The lookup of gpfindrecptr under a read share the caller holds already (a
// ReadShare). On failure `fail` is the reason, a fixed text, which
// gpfindfailmsg turns into the 128-character message.
Sgp4object* gpfindheld(int64_t key, const char*& fail);
void gpfindfailmsg(const char* fail, char* msg);
// True when the key has a live element-set block (the lookup takes it for
// an address key), under a held read share.
bool gpinblock(int64_t key);
// gpfindheld, and `slot` = the satellite's slot in the packed table, or -1.
Sgp4object* gpfindafter(int64_t key, int32_t& slot, const char*& fail);

// gpfindheld for a key that may sit in slot `slot` of the packed table
// (the slot after the previous key's, in a batch): the same satellite and
// failure, without the search when the slot holds the key. `slot` out: the
// satellite's slot, or -1 (none, or no satellite).
inline Sgp4object* gpfindnear(const vec::PackedTable& table, int64_t key, int32_t& slot, const char*& fail) {
  // The slot's satellite is what the search would find: an address key's
  // is in its block's satellite slot, which keeps the block alive; a
  // registry key's is in its node, which the search reads while the key
  // has no live block.
  if (Sgp4object* sat = table.holding(slot, key); sat != nullptr && (table.addresskey(slot) || !gpinblock(key))) {
    fail = nullptr;
    return sat;
  }
  return gpfindafter(key, slot, fail);
}
// Fetches into the cache what a lookup of the key will read first: the
// address-key table entry (registry keys: nothing). Under a held share.
void gpprefetchkey(int64_t key);
// Fetches the key's block (address keys), whose satellite slot the lookup
// reads; the block is only read once the main library has found it alive,
// and a prefetch of any address is harmless.
inline void gpprefetchblock(int64_t key) {
  if (key > 0) __builtin_prefetch(reinterpret_cast<const void*>(static_cast<intptr_t>(key)));
}

// Adds a node for the key owning `sat` (registry key) or installing it in
// the block (address key). 2 when the key is present (sat is released).
int32_t gpaddnode(int64_t key, std::unique_ptr<Sgp4object> sat);
// Installs `sat` as the key's satellite in one write section: a satellite
// the key has is replaced (a concurrent propagation sees the old one or the
// new one), a key without a node gets one. 0 when `sat` is installed; 2
// otherwise, with `why` saying why (a fixed text). Without a satellite (it
// could not be allocated) the key keeps a node with none, and 2.
//
// A key keeps the kind it entered with, whatever key-mode switches follow:
// it enters as an address key when its block is live at that moment, under
// the write side. seenasdma: the caller took the key for an address key
// (isdma before it read the key's set); such a key whose block is no longer
// live is refused rather than entered as a registry key.
int32_t gpinstall(int64_t key, std::unique_ptr<Sgp4object> sat, bool seenasdma, const char*& why);
// `missing`, when given, tells whether a failure was a key without a node.
int32_t gpremovenode(int64_t key, bool* missing = nullptr);
int32_t gpemptytree();
int32_t gpgetnumoftreenodes();
bool gptreeisempty();
int32_t RemoveDMA(int64_t key);
bool gpelsettype(int32_t kind);
void freesgp4objbuf(Sgp4object& obj);

}  // namespace pelorin
