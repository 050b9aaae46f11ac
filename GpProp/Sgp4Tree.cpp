// The satellite registry: one AVL tree of satellites under one
// writer-preferring reader/writer lock. Address keys keep their satellite in
// the element-set block of the key; the tree holds a node without one.
#include "Sgp4Tree.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Sgp4Registry.hpp"
#include "hestal.h"

namespace pelorin {

namespace {

using Tree = AvlTree<Sgp4object>;

Tree gptree;                      // guarded by the lock below
WriterPreferringLock gptreelock;
std::atomic<bool> gptreeempty{true};

void logerror(const std::string& text) { tracelogerror(text.c_str(), static_cast<int>(text.size())); }

void fillmsg(char* msg, const char* text) {
  if (msg == nullptr) return;
  std::memset(msg, ' ', 128);
  const size_t n = std::min<size_t>(std::strlen(text), 128);
  std::memcpy(msg, text, n);
  msg[128] = '\0';
}

class WriteSide {
 public:
  WriteSide() { gptreelock.lock(); }
  ~WriteSide() {
    gptreeempty.store(gptree.empty());
    gptreelock.unlock();
  }
  WriteSide(const WriteSide&) = delete;
  WriteSide& operator=(const WriteSide&) = delete;
};

std::string key19(int64_t key) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%19lld", static_cast<long long>(key));
  return buf;
}

// A block is trusted only while the main library knows it as alive: one
// probe of its table of live blocks, which hands back an all-zero block for
// a key it does not know, and a live block's first word is its own address.
DmaElsetObject* liveblock(int64_t key) {
  if (key <= 0) return nullptr;
  DmaElsetObject* block = keytocptr(key);
  if (block == nullptr || block->self != key) return nullptr;
  return block;
}

}  // namespace

void gpbeginread() { gptreelock.lock_shared(); }
void gpendread() { gptreelock.unlock_shared(); }

bool gpelsettype(int32_t kind) { return kind == 1 || kind == 2 || kind == 7 || kind == 8; }

Sgp4object* gpfindheld(int64_t key, const char*& fail) {
  fail = nullptr;
  if (isdma(key)) {
    if (key <= 0) {
      fail = "FindRecPtr: Invalid DMA key (<=0).";
      return nullptr;
    }
    DmaElsetObject* block = liveblock(key);
    if (block == nullptr) {
      fail = "FindRecPtr: Invalid DMA key.";
      return nullptr;
    }
    if (block->satslot == nullptr) {
      fail = "FindRecPtr: Prop data doesn't exist.";
      return nullptr;
    }
    return static_cast<Sgp4object*>(block->satslot);
  }
  if (gptree.empty()) {
    fail = "FindRecPtr: Search tree is empty.";
    return nullptr;
  }
  Tree::Node* node = gptree.findnode(key);
  if (node == nullptr || !node->sat) {
    fail = "FindRecPtr: search key doens't exist.";
    return nullptr;
  }
  return node->sat.get();
}

void gpfindfailmsg(const char* fail, char* msg) { fillmsg(msg, fail); }

Sgp4object* gpfindrecptr(int64_t key, char* msg) {
  gpbeginread();
  const char* fail = nullptr;
  Sgp4object* sat = gpfindheld(key, fail);
  if (fail != nullptr) fillmsg(msg, fail);
  return sat;
}

int32_t gpaddnode(int64_t key, std::unique_ptr<Sgp4object> sat) {
  const bool dma = isdma(key);
  auto node = std::make_unique<Tree::Node>();
  node->key = key;
  if (!dma) node->sat = std::move(sat);
  WriteSide w;
  if (gptree.findnode(key) != nullptr) return 2;  // node and satellite released on return
  DmaElsetObject* block = nullptr;
  if (dma && sat) {
    block = liveblock(key);
    if (block == nullptr || block->satslot != nullptr) return 2;
  }
  gptree.insert(node);
  if (block != nullptr) block->satslot = sat.release();
  return 0;
}

int32_t RemoveDMA(int64_t key) {
  DmaElsetObject* block = liveblock(key);
  if (block == nullptr) {
    logerror("RemoveDMA: /DMA doesn't exist or was already deallocated");
    return 2;
  }
  if (!gpelsettype(block->kind)) {
    logerror("RemoveDMA: This DMA object isn't a correct object.");
    return 2;
  }
  std::unique_ptr<Sgp4object> sat(static_cast<Sgp4object*>(block->satslot));
  dmareleaseslot(block, &block->satslot);
  return 0;
}

int32_t gpremovenode(int64_t key, bool* missing) {
  if (missing != nullptr) *missing = false;
  WriteSide w;
  if (isdma(key)) {
    if (key <= 0) {
      logerror("RemoveNode: Invalid DMA key (<=0).");
      return 2;
    }
    const int32_t st = RemoveDMA(key);
    if (st != 0) return st;
  }
  if (!gptree.remove(key)) {
    if (missing != nullptr) *missing = true;
    logerror("RemoveNode: Unable to locate this key " + key19(key) + " in its binary tree.");
    return 2;
  }
  return 0;
}

int32_t gpemptytree() {
  WriteSide w;
  int32_t status = 0;
  gptree.clear([&status](Tree::Node& node) {
    if (isdma(node.key)) status = RemoveDMA(node.key);
  });
  return status;
}

int32_t gpgetnumoftreenodes() {
  gpbeginread();
  ReadShare share;
  return gptree.count();
}

bool gptreeisempty() { return gptreeempty.load(); }

void freesgp4objbuf(Sgp4object& obj) {
  obj.dsrec.reset();
  // The SGP4-XP step cache is emptied by that theory's own records.
}

}  // namespace pelorin
