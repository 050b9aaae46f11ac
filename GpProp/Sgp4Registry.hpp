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

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "Sgp4Packed.hpp"
#include "Sgp4Tree.hpp"
#include "Sgp4Types.hpp"
#include "hestal.h"
#include "never_destroyed.hpp"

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

// A read share that does not wait, for a scope: held unless a writer holds
// or waits for the write side (where a ReadShare would wait for it). A
// lookup under it never waits either: its share nests in this one.
class TryReadShare {
 public:
  TryReadShare() : share_(dmareadtrybegin()) {}
  ~TryReadShare() { dmareadend(share_); }
  TryReadShare(const TryReadShare&) = delete;
  TryReadShare& operator=(const TryReadShare&) = delete;
  explicit operator bool() const { return share_ != nullptr; }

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

// The registry: one tree of satellites (a node a key; a registry key's
// node owns its satellite, an address key's satellite lives in its block),
// the packed table of the near-Earth satellites' terms, and their slots in
// it. Its write sections (replace, remove, clear) are the only
// code that changes any of the three, each under the registry's write side;
// everything else reads them under a read share. Builds with checks (debug
// and sanitizer builds) verify at the end of every write section that the
// table matches the tree.
class Registry {
 public:
  // --- write sections

  // `sat` as the key's satellite: one it has is replaced (a concurrent
  // propagation sees the old one or the new one), a key without a node gets
  // one. 0 when `sat` is installed; 2 otherwise, with `why` saying why (a
  // fixed text). Without a satellite (it could not be allocated) the key
  // keeps a node with none, and 2.
  //
  // A key keeps the kind it entered with, whatever key-mode switches follow:
  // it enters as an address key when its block is live at that moment.
  // seenasdma: the caller took the key for an address key (isdma before it
  // read the key's set); such a key whose block is no longer live is
  // refused rather than entered as a registry key.
  int32_t replace(int64_t key, std::unique_ptr<Sgp4object> sat, bool seenasdma, const char*& why);
  // The key's node and satellite; `missing`, when given, tells whether a
  // failure was a key without a node.
  int32_t remove(int64_t key, bool* missing);
  int32_t clear();

  // --- read methods, under a read share

  // Which satellite a key names, the one rule every lookup follows: a key
  // with a live element-set block names the satellite in that block (none:
  // `fail`); any other key names the satellite of its registry-key node.
  // On failure `fail` is the reason, a fixed text.
  Sgp4object* find(int64_t key, const char*& fail) const;
  // find, and `slot` = the satellite's slot in the packed table, or -1.
  Sgp4object* find(int64_t key, int32_t& slot, const char*& fail) const {
    Sgp4object* sat = find(key, fail);
    slot = sat != nullptr ? table().slotof(*sat) : -1;
    return sat;
  }
  // True when slot s of the packed table holds the satellite that find
  // gives for key (the same rule without the search): the slot was given
  // for this key, and an address-key satellite's block stays live while its
  // slot holds it, a registry-key satellite is named while its key has no
  // live block.
  bool names(int32_t s, int64_t key) const {
    return table().holding(s, key) != nullptr && namedinslot(table().addresskey(s), key);
  }
  // The slot whose satellite find gives for key, looked up in the table's
  // key index (the same rule, with the slot's kind from the index), or -1.
  int32_t slotnamed(int64_t key) const {
    bool addresskey = false;
    const int32_t s = table().slotfor(key, addresskey);
    return s >= 0 && namedinslot(addresskey, key) ? s : -1;
  }
  // The packed table (its slot runs: terms, epochs, keys, locks and last
  // times in slot order).
  static const vec::PackedTable& table() { return vec::packedtable(); }
  int32_t count() const;
  // Write sections ended so far: what a reader found under one share still
  // holds under a later one while this is unchanged (read under a share).
  uint64_t generation() const {
    vec::readheld("the registry's generation read without a read share");
    return generation_.load(std::memory_order_relaxed);
  }

  // True when the key has a live element-set block.
  static bool hasblock(int64_t key);

  // In the child of a fork, with no other thread: see Sgp4Registry.cpp.
  void afterforkchild();

 private:
  using Tree = AvlTree<Sgp4object>;
  class Write;
  // The kind half of names: a slot given for the key names its satellite
  // when given as an address key, or while the key has no live block.
  static bool namedinslot(bool addresskey, int64_t key) { return addresskey || !hasblock(key); }
  static Sgp4object* satof(const Tree::Node& node) { return node.inblock ? node.inblockvalue : node.sat.get(); }
  int32_t installinblock(Tree::Node* node, int64_t key, std::unique_ptr<Sgp4object>& sat, const char*& why);
  int32_t releaseinblock(int64_t key);
  void check(const int64_t* touched, int count) const;
  void checkslot(int32_t s) const;
  void checknode(const Tree::Node& node) const;

  Tree tree_;
  std::atomic<uint64_t> generation_{0};
  std::atomic<int32_t> nodes_{0};  // nodes in tree_, changed by the write sections alone
  mutable int32_t checkfrom_ = 0;  // where the next partial check of the table begins
};

// The process's registry. Never destroyed: threads still inside a
// propagation at exit read it.
extern common::NeverDestroyed<Registry> gpregistry;
inline Registry& registry() { return gpregistry.value; }

// The 128-character message of a failed lookup (registry().find under a
// read share the caller holds) from its reason `fail`, a fixed text.
void gpfindfailmsg(const char* fail, char* msg);
// The registry's write sections as the propagator's procedures name them.
inline int32_t gpinstall(int64_t key, std::unique_ptr<Sgp4object> sat, bool seenasdma, const char*& why) {
  return registry().replace(key, std::move(sat), seenasdma, why);
}
inline int32_t gpremovenode(int64_t key, bool* missing = nullptr) { return registry().remove(key, missing); }
inline int32_t gpemptytree() { return registry().clear(); }
inline int32_t gpgetnumoftreenodes() { return registry().count(); }
bool gpelsettype(int32_t kind);

}  // namespace pelorin
