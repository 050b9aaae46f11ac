// The satellite registry: one AVL tree of satellites under the main
// library's address-key read shares and writers. Address keys keep their
// satellite in the element-set block of the key; the tree holds a node
// without one.
#include "Sgp4Registry.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Sgp4Packed.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Tree.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "never_destroyed.hpp"
#include "tracelog.hpp"

namespace pelorin {

constinit common::NeverDestroyed<Registry> gpregistry;

namespace {

using Tree = AvlTree<Sgp4object>;

void fillmsg(char* msg, const char* text) {
  if (msg != nullptr) tracelog::put_padded(msg, text);
}

std::string key19(int64_t key) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%19lld", static_cast<long long>(key));
  return buf;
}

// A block is trusted only while the main library knows it as alive: one
// probe of its table of live blocks, and a live block's first word is its
// own address
// (0 once an owner has claimed it). Called under a read share or the write
// side, which keep the block allocated.
DmaElsetObject* liveblock(int64_t key) {
  if (key <= 0) return nullptr;
  DmaElsetObject* block = dmablockheld(key);
  if (block == nullptr || std::atomic_ref<int64_t>(block->self).load() != key) return nullptr;
  return block;
}

// Whether a key that the registry does not hold counts as an address key
// (its messages), for a caller under a read share or the write side. A key
// the registry holds has the kind recorded when it entered.
bool heldisdma(int64_t key) { return GetElsetKeyMode() == ELSET_KEYMODE_DMA || dmablockheld(key) != nullptr; }

std::atomic_ref<void*> satslot(DmaElsetObject& block) { return std::atomic_ref<void*>(block.satslot); }

// The kind of a key without a node, decided under the write side from the
// key itself: an address key while its block is live. A key that the caller
// took for an address key (every key in address-key mode) whose block is
// not live is refused: its set is gone, and its address may come back as
// another set's block.
bool enterskind(int64_t key, bool seenasdma, bool& inblock) {
  inblock = liveblock(key) != nullptr;
  return inblock || !(seenasdma || GetElsetKeyMode() == ELSET_KEYMODE_DMA);
}

}  // namespace

// The write side of the registry for one write section. Every change of
// what readers read (the tree, the satellites, the blocks' satellite slots,
// the packed table) happens inside one, after checking that it is held: a
// thread that holds a read share is refused at once (dmawritebegin records
// why). Checked builds verify the table against the tree as it ends.
class Registry::Write {
 public:
  explicit Write(Registry& r, int64_t key = 0) : r_(r), key_(key), held_(dmawritebegin() == 0) {}
  ~Write() {
    if (!held_) return;
    if constexpr (PELORIN_CHECKED_REGISTRY) r_.check(&key_, 1);
    r_.generation_.fetch_add(1, std::memory_order_relaxed);
    dmawriteend();
  }
  Write(const Write&) = delete;
  Write& operator=(const Write&) = delete;
  explicit operator bool() const { return held_; }

 private:
  Registry& r_;
  int64_t key_;  // the key the section is about (checked first), or 0
  bool held_;
};

bool gpelsettype(int32_t kind) { return kind == 1 || kind == 2 || kind == 7 || kind == 8; }

bool Registry::hasblock(int64_t key) { return liveblock(key) != nullptr; }

// A key with a live block is an address key; any other key is looked up in
// the tree, which holds registry keys whatever the mode is now (a key keeps
// the kind it entered with). The failure names the kind the key would have.
Sgp4object* Registry::find(int64_t key, const char*& fail) const {
  fail = nullptr;
  if (DmaElsetObject* block = liveblock(key)) {
    void* sat = satslot(*block).load();
    if (sat == nullptr) {
      fail = "FindRecPtr: Prop data doesn't exist.";
      return nullptr;
    }
    return static_cast<Sgp4object*>(sat);
  }
  if (!tree_.empty()) {
    const Tree::Node* node = tree_.findnode(key);
    if (node != nullptr && !node->inblock && node->sat) return node->sat.get();
  }
  if (GetElsetKeyMode() == ELSET_KEYMODE_DMA) {
    fail = key <= 0 ? "FindRecPtr: Invalid DMA key (<=0)." : "FindRecPtr: Invalid DMA key.";
  } else {
    fail = tree_.empty() ? "FindRecPtr: Search tree is empty." : "FindRecPtr: search key doens't exist.";
  }
  return nullptr;
}

void gpfindfailmsg(const char* fail, char* msg) { fillmsg(msg, fail); }

SatRef gpfindrecptr(int64_t key, char* msg) {
  SatRef found;
  const char* fail = nullptr;
  found.sat_ = registry().find(key, fail);
  if (fail != nullptr) fillmsg(msg, fail);
  return found;
}

// The satellite of an address key into its block's slot, replacing the one
// there (write side held); `node`, the key's node when it has one, follows.
int32_t Registry::installinblock(Tree::Node* node, int64_t key, std::unique_ptr<Sgp4object>& sat, const char*& why) {
  if (key <= 0) {
    why = "is an invalid address key (<=0)";
    return 2;
  }
  DmaElsetObject* block = liveblock(key);
  if (block == nullptr) {
    why = "has no live element-set block (its set was removed, or the key mode changed)";
    return 2;
  }
  if (!gpelsettype(block->kind)) {
    why = "has an element-set block of a kind that is not GP";
    return 2;
  }
  if (!sat) return 0;
  Sgp4object* fresh = sat.get();
  if (satslot(*block).load() != nullptr) {
    // the block stays held by this slot throughout; no reader is inside
    std::unique_ptr<Sgp4object> old(static_cast<Sgp4object*>(satslot(*block).exchange(sat.release())));
    vec::packedtable().replace(*old, key, *fresh, true);
  } else if (dmatakeslot(block, &block->satslot, fresh)) {
    static_cast<void>(sat.release());  // the block's slot owns it now
  } else {
    why = "has lost its element set meanwhile (removed from the store)";
    return 2;
  }
  if (node != nullptr) node->inblockvalue = fresh;
  return 0;
}

int32_t Registry::replace(int64_t key, std::unique_ptr<Sgp4object> sat, bool seenasdma, const char*& why) {
  why = nullptr;
  if (sat) vec::prepare(*sat);
  const bool allocated = static_cast<bool>(sat);
  Sgp4object* installed = sat.get();
  Write w(*this, key);
  if (!w) {
    why = "cannot be set up by a thread that holds a read share of the registry (it would wait for itself)";
    return 2;
  }
  Tree::Node* node = tree_.findnode(key);
  bool inblock = false;
  if (node != nullptr) {
    inblock = node->inblock;
  } else if (!enterskind(key, seenasdma, inblock)) {
    return installinblock(nullptr, key, sat, why);  // refused, and says why
  }
  if (inblock) {
    if (installinblock(node, key, sat, why) != 0) return 2;
  } else if (node != nullptr) {
    if (node->sat && installed != nullptr) {
      vec::packedtable().replace(*node->sat, key, *installed, false);
    } else if (node->sat) {
      vec::packedtable().drop(*node->sat);
    }
    node->sat = std::move(sat);  // the old satellite goes; no reader is inside
  }
  if (node == nullptr) {
    auto fresh = std::make_unique<Tree::Node>();
    fresh->key = key;
    fresh->inblock = inblock;
    if (inblock) fresh->inblockvalue = installed;
    if (!inblock) fresh->sat = std::move(sat);
    tree_.insert(fresh);
    nodes_.fetch_add(1, std::memory_order_relaxed);
  }
  // (a satellite that took its predecessor's place has its slot already)
  if (installed != nullptr && vec::packedtable().slotof(*installed) < 0) vec::packedtable().put(key, *installed, inblock);
  return allocated ? 0 : 2;
}

int32_t Registry::releaseinblock(int64_t key) {
  DmaElsetObject* block = liveblock(key);
  if (block == nullptr) {
    tracelog::error("RemoveDMA: /DMA doesn't exist or was already deallocated");
    return 2;
  }
  if (!gpelsettype(block->kind)) {
    tracelog::error("RemoveDMA: This DMA object isn't a correct object.");
    return 2;
  }
  std::unique_ptr<Sgp4object> sat(static_cast<Sgp4object*>(satslot(*block).load()));
  if (sat) vec::packedtable().drop(*sat);
  if (Tree::Node* node = tree_.findnode(key); node != nullptr) node->inblockvalue = nullptr;
  dmareleaseslot(block, &block->satslot);
  return 0;
}

int32_t Registry::remove(int64_t key, bool* missing) {
  if (missing != nullptr) *missing = false;
  Write w(*this, key);
  if (!w) return 2;
  const Tree::Node* node = tree_.findnode(key);
  if (node != nullptr ? node->inblock : heldisdma(key)) {
    if (key <= 0) {
      tracelog::error("RemoveNode: Invalid DMA key (<=0).");
      return 2;
    }
    const int32_t st = releaseinblock(key);
    if (st != 0) return st;
  }
  if (Tree::Node* n = tree_.findnode(key); n != nullptr && n->sat) vec::packedtable().drop(*n->sat);
  if (!tree_.remove(key)) {
    if (missing != nullptr) *missing = true;
    tracelog::error("RemoveNode: Unable to locate this key " + key19(key) + " in its binary tree.");
    return 2;
  }
  nodes_.fetch_sub(1, std::memory_order_relaxed);
  return 0;
}

int32_t Registry::clear() {
  Write w(*this);
  if (!w) return 2;
  int32_t status = 0;
  // the table first, while its satellites are alive to take back their
  // last times
  vec::packedtable().clear();
  tree_.clear([this, &status](Tree::Node& node) {
    if (node.inblock) status = releaseinblock(node.key);
  });
  nodes_.store(0, std::memory_order_relaxed);
  return status;
}

// The nodes in the tree (address-key nodes too), as the write sections
// count them in and out (checked builds compare it with the tree). Read
// without a share: the count one write section left, and no wait for a
// writer.
int32_t Registry::count() const { return nodes_.load(std::memory_order_relaxed); }

// --- the table against the tree (checked builds, at the end of every
// write section). Complete while the registry is small; beyond that the
// section's own key and a window of the table that moves on with every
// section, so that installing n satellites costs O(n) checks each.

namespace {
constexpr int32_t kCheckedAtOnce = 1024;

bool sameterms(const vec::PackedTable::Block& b, int lane, const Sgp4object& sat) {
  vec::NearBlock::Terms own;
  vec::NearBlock::fill(own, lane, sat);
  for (int f = 0; f < vec::NearBlock::FIELDS; ++f)
    if (std::memcmp(&own[f][lane], &b.terms[f][lane], sizeof(double)) != 0) return false;
  return std::memcmp(&b.epoch[lane], &sat.epoch, sizeof(double)) == 0;
}
}  // namespace

// An occupied slot holds the satellite its key's node has, of the node's
// kind, with the terms and epoch of its record.
void Registry::checkslot(int32_t s) const {
  const vec::PackedTable& t = table();
  Sgp4object* sat = t.satellite(s);
  if (sat == nullptr) return;
  const vec::PackedTable::Block& b = t.block(s);
  const int lane = s % vec::kBlock;
  const Tree::Node* node = tree_.findnode(b.key[lane]);
  if (node == nullptr) vec::registryfault("an occupied slot's key has no node");
  if (node->inblock != b.addresskey[lane]) vec::registryfault("an occupied slot's kind differs from its node's");
  if (satof(*node) != sat) vec::registryfault("an occupied slot holds another satellite than its key's node");
  if (sat->packedslot.get() != s || !sat->vectornear) vec::registryfault("an occupied slot's satellite is not its");
  if (!sameterms(b, lane, *sat)) vec::registryfault("an occupied slot's terms differ from its satellite's record");
  bool addresskey = false;
  if (t.slotfor(b.key[lane], addresskey) != s || addresskey != b.addresskey[lane])
    vec::registryfault("the key index does not give an occupied slot for its key");
}

// A node's satellite: in its block's slot (address key); in its slot of the
// table exactly when it has one, and only when the vector path propagates
// it (the table may have been unable to grow).
void Registry::checknode(const Tree::Node& node) const {
  if (node.inblock) {
    DmaElsetObject* block = liveblock(node.key);
    void* held = block != nullptr ? satslot(*block).load() : nullptr;
    if (held != node.inblockvalue) vec::registryfault("an address key's node and block hold different satellites");
  }
  const Sgp4object* sat = satof(node);
  bool addresskey = false;
  if ((sat == nullptr || sat->packedslot.get() < 0) && table().slotfor(node.key, addresskey) >= 0)
    vec::registryfault("the key index gives a slot for a key whose satellite has none");
  if (sat == nullptr) return;
  const int32_t s = sat->packedslot.get();
  if (s >= 0 && (!sat->vectornear || table().slotof(*sat) != s))
    vec::registryfault("a satellite's slot does not hold it");
  if (s >= 0) checkslot(s);
}

void Registry::check(const int64_t* touched, int count) const {
  const vec::PackedTable& t = table();
  for (int i = 0; i < count; ++i)
    if (const Tree::Node* node = tree_.findnode(touched[i]); node != nullptr) checknode(*node);
  const int32_t nodes = nodes_.load(std::memory_order_relaxed);
  if (nodes <= kCheckedAtOnce) {
    int32_t walked = 0, slotted = 0;
    tree_.each([&](const Tree::Node& node) {
      ++walked;
      checknode(node);
      if (const Sgp4object* sat = satof(node); sat != nullptr && sat->packedslot.get() >= 0) ++slotted;
    });
    if (walked != nodes) vec::registryfault("the node count differs from the nodes in the tree");
    int32_t occupied = 0;
    for (int32_t s = 0; s < t.slots(); ++s) occupied += t.satellite(s) != nullptr ? 1 : 0;
    if (occupied != slotted) vec::registryfault("the table holds satellites that no node has");
  }
  if (t.slots() == 0) {
    checkfrom_ = 0;
    return;
  }
  if (checkfrom_ >= t.slots()) checkfrom_ = 0;
  const int32_t end = std::min(t.slots(), checkfrom_ + kCheckedAtOnce);
  for (int32_t s = checkfrom_; s < end; ++s) checkslot(s);
  checkfrom_ = end;
}

// --- fork
//
// The child of a fork has the forking thread alone. The parent's fork
// handlers (the main library's) hold the registry's writers' work over the
// fork, so the child inherits the tree, the table and the blocks whole; but
// a thread that was inside a propagation held that satellite's lock, and
// the child would wait on it for ever (taking it again, or taking the lock
// of another satellite later given that slot). No call of this library
// forks, so every lock held in the child was a vanished thread's: each is
// freed, and the satellite's theory puts back what that propagation was
// writing (restartaftercut). The last propagation time is one aligned
// double store, old or new.

void Registry::afterforkchild() {
  // (the read shares were reset before: this one keeps the checks' rule)
  const ReadShare share;
  tree_.each([](const Tree::Node& node) {
    Sgp4object* sat = satof(node);
    if (sat == nullptr) return;
    Sathot& hot = hotof(*sat);
    if (!hot.lock.heldbyanyone()) return;
    hot.lock.forget();
    restartaftercut(*sat);
  });
}

namespace {
void registryafterfork() { registry().afterforkchild(); }
// Registered after the main library's handlers (this library loads after
// it), so in the child they run after the read shares were reset.
[[maybe_unused]] const int gpforkhandlers = pthread_atfork(nullptr, nullptr, registryafterfork);
}  // namespace

}  // namespace pelorin
