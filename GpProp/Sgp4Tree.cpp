// The satellite registry: one AVL tree of satellites under the main
// library's address-key read shares and writers. Address keys keep their
// satellite in the element-set block of the key; the tree holds a node
// without one.
#include "Sgp4Tree.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "Sgp4Packed.hpp"
#include "Sgp4Registry.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "never_destroyed.hpp"
#include "tracelog.hpp"

namespace pelorin {

namespace {

using Tree = AvlTree<Sgp4object>;

// Guarded by the read shares and writers; never destroyed, since threads
// still inside a propagation at exit read it.
common::NeverDestroyed<Tree> gptreestore;
Tree& gptree = gptreestore.value;
std::atomic<bool> gptreeempty{true};

void fillmsg(char* msg, const char* text) {
  if (msg != nullptr) tracelog::put_padded(msg, text);
}

// The write side of the registry for one scope. Every change of what
// readers read (the tree, the satellites, the blocks' satellite slots)
// happens inside one, after checking that it is held: a thread that holds a
// read share is refused at once (dmawritebegin records why).
class WriteSide {
 public:
  WriteSide() : held_(dmawritebegin() == 0) {}
  ~WriteSide() {
    if (!held_) return;
    gptreeempty.store(gptree.empty());
    dmawriteend();
  }
  WriteSide(const WriteSide&) = delete;
  WriteSide& operator=(const WriteSide&) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_;
};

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

}  // namespace

bool gpelsettype(int32_t kind) { return kind == 1 || kind == 2 || kind == 7 || kind == 8; }

// A key with a live block is an address key; any other key is looked up in
// the tree, which holds registry keys whatever the mode is now (a key keeps
// the kind it entered with). The failure names the kind the key would have.
Sgp4object* gpfindheld(int64_t key, const char*& fail) {
  fail = nullptr;
  if (DmaElsetObject* block = liveblock(key)) {
    void* sat = satslot(*block).load();
    if (sat == nullptr) {
      fail = "FindRecPtr: Prop data doesn't exist.";
      return nullptr;
    }
    return static_cast<Sgp4object*>(sat);
  }
  if (!gptree.empty()) {
    Tree::Node* node = gptree.findnode(key);
    if (node != nullptr && !node->inblock && node->sat) return node->sat.get();
  }
  if (GetElsetKeyMode() == ELSET_KEYMODE_DMA) {
    fail = key <= 0 ? "FindRecPtr: Invalid DMA key (<=0)." : "FindRecPtr: Invalid DMA key.";
  } else {
    fail = gptree.empty() ? "FindRecPtr: Search tree is empty." : "FindRecPtr: search key doens't exist.";
  }
  return nullptr;
}

bool gpinblock(int64_t key) { return liveblock(key) != nullptr; }

Sgp4object* gpfindafter(int64_t key, int32_t& slot, const char*& fail) {
  Sgp4object* sat = gpfindheld(key, fail);
  slot = sat != nullptr ? vec::packedtable().slotof(*sat) : -1;
  return sat;
}

void gpfindfailmsg(const char* fail, char* msg) { fillmsg(msg, fail); }

void gpprefetchkey(int64_t key) {
  if (key > 0 && GetElsetKeyMode() == ELSET_KEYMODE_DMA) dmaprefetch(key);
}

SatRef gpfindrecptr(int64_t key, char* msg) {
  SatRef found;
  const char* fail = nullptr;
  found.sat_ = gpfindheld(key, fail);
  if (fail != nullptr) fillmsg(msg, fail);
  return found;
}

namespace {

// The satellite of an address key into its block's slot, replacing the one
// there (write side held).
int32_t installinblock(int64_t key, std::unique_ptr<Sgp4object>& sat, const char*& why) {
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
  if (satslot(*block).load() != nullptr) {
    // the block stays held by this slot throughout; no reader is inside
    Sgp4object* fresh = sat.get();
    std::unique_ptr<Sgp4object> old(static_cast<Sgp4object*>(satslot(*block).exchange(sat.release())));
    vec::packedtable().replace(*old, key, *fresh, true);
    return 0;
  }
  if (!dmatakeslot(block, &block->satslot, sat.get())) {
    why = "has lost its element set meanwhile (removed from the store)";
    return 2;
  }
  static_cast<void>(sat.release());  // the block's slot owns it now
  return 0;
}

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

int32_t gpaddnode(int64_t key, std::unique_ptr<Sgp4object> sat) {
  if (sat) vec::prepare(*sat);
  const bool seenasdma = isdma(key);
  WriteSide w;
  if (!w || gptree.findnode(key) != nullptr) return 2;  // the satellite is released on return
  auto node = std::make_unique<Tree::Node>();
  node->key = key;
  if (!enterskind(key, seenasdma, node->inblock)) return 2;
  Sgp4object* installed = sat.get();
  if (node->inblock && sat) {
    DmaElsetObject* block = liveblock(key);
    if (!dmatakeslot(block, &block->satslot, sat.get())) return 2;
    static_cast<void>(sat.release());  // the block's slot owns it now
  }
  if (!node->inblock) node->sat = std::move(sat);
  const bool inblock = node->inblock;
  gptree.insert(node);
  if (installed != nullptr) vec::packedtable().put(key, *installed, inblock);
  return 0;
}

int32_t gpinstall(int64_t key, std::unique_ptr<Sgp4object> sat, bool seenasdma, const char*& why) {
  why = nullptr;
  if (sat) vec::prepare(*sat);
  const bool allocated = static_cast<bool>(sat);
  Sgp4object* installed = sat.get();
  WriteSide w;
  if (!w) {
    why = "cannot be set up by a thread that holds a read share of the registry (it would wait for itself)";
    return 2;
  }
  Tree::Node* node = gptree.findnode(key);
  bool inblock = false;
  if (node != nullptr) {
    inblock = node->inblock;
  } else if (!enterskind(key, seenasdma, inblock)) {
    return installinblock(key, sat, why);  // refused, and says why
  }
  if (inblock) {
    if (installinblock(key, sat, why) != 0) return 2;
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
    if (!inblock) fresh->sat = std::move(sat);
    gptree.insert(fresh);
  }
  // (a satellite that took its predecessor's place has its slot already)
  if (installed != nullptr && vec::packedtable().slotof(*installed) < 0) vec::packedtable().put(key, *installed, inblock);
  return allocated ? 0 : 2;
}

int32_t RemoveDMA(int64_t key) {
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
  dmareleaseslot(block, &block->satslot);
  return 0;
}

int32_t gpremovenode(int64_t key, bool* missing) {
  if (missing != nullptr) *missing = false;
  WriteSide w;
  if (!w) return 2;
  const Tree::Node* node = gptree.findnode(key);
  if (node != nullptr ? node->inblock : heldisdma(key)) {
    if (key <= 0) {
      tracelog::error("RemoveNode: Invalid DMA key (<=0).");
      return 2;
    }
    const int32_t st = RemoveDMA(key);
    if (st != 0) return st;
  }
  if (Tree::Node* node = gptree.findnode(key); node != nullptr && node->sat) vec::packedtable().drop(*node->sat);
  if (!gptree.remove(key)) {
    if (missing != nullptr) *missing = true;
    tracelog::error("RemoveNode: Unable to locate this key " + key19(key) + " in its binary tree.");
    return 2;
  }
  return 0;
}

int32_t gpemptytree() {
  WriteSide w;
  if (!w) return 2;
  int32_t status = 0;
  // the table first, while its satellites are alive to take back their
  // last times
  vec::packedtable().clear();
  gptree.clear([&status](Tree::Node& node) {
    if (node.inblock) status = RemoveDMA(node.key);
  });
  return status;
}

int32_t gpgetnumoftreenodes() {
  ReadShare share;
  return gptree.count();
}

bool gptreeisempty() { return gptreeempty.load(); }

void freesgp4objbuf(Sgp4object& obj) {
  obj.dsrec.reset();
  // The SGP4-XP step cache is emptied by that theory's own records.
}

}  // namespace pelorin
