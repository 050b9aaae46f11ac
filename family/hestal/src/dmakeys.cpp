// Address keys: in address-key mode a satellite key is the address of the
// element-set store's block. Keys are only ever turned back into blocks
// through the table of live blocks, so an arbitrary integer from a caller is
// never dereferenced.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "hestal.h"
#include "text_util.hpp"

namespace {

class LiveBlocks {
 public:
  void add(std::int64_t key) {
    std::unique_lock lock(mutex_);
    if (keys_.insert(key).second) count_.fetch_add(1, std::memory_order_release);
  }
  void remove(std::int64_t key) {
    std::unique_lock lock(mutex_);
    if (keys_.erase(key) != 0) count_.fetch_sub(1, std::memory_order_release);
  }
  bool contains(std::int64_t key) const {
    if (key <= 0 || count_.load(std::memory_order_acquire) == 0) return false;
    std::shared_lock lock(mutex_);
    return keys_.count(key) != 0;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_set<std::int64_t> keys_;
  std::atomic<std::size_t> count_{0};
};

LiveBlocks& live() {
  static LiveBlocks t;
  return t;
}

std::int64_t key_of(const DmaElsetObject* block) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(block)); }

// The block handed out for an unknown key: all zero on every return. Each
// thread has its own, so a caller that writes into it harms nobody.
DmaElsetObject* zero_block() {
  static thread_local DmaElsetObject block;
  block = DmaElsetObject{};
  return &block;
}

}  // namespace

extern "C" {

// An address key in address-key mode, and a registered block's key in any
// mode (so the answer for a key does not change while its block is alive).
int isdma(int64_t key) {
  if (GetElsetKeyMode() == ELSET_KEYMODE_DMA) return 1;
  return live().contains(key) ? 1 : 0;
}

DmaElsetObject* keytocptr(int64_t key) {
  if (live().contains(key)) return reinterpret_cast<DmaElsetObject*>(static_cast<std::intptr_t>(key));
  return zero_block();
}

// While registered, the block's own address, which is what a live block's
// first word holds; a dead block's first word is 0 and differs from it.
int64_t satkeytoaddr(int64_t key) { return live().contains(key) ? key : 0; }

void dmaregister(DmaElsetObject* block) {
  if (block == nullptr) {
    hestal::log_error("dmaregister: Null address-key block.");
    return;
  }
  try {
    live().add(key_of(block));
  } catch (...) {
    hestal::log_error("dmaregister: Out of memory.");
  }
}

void dmaunregister(DmaElsetObject* block) {
  if (block != nullptr) live().remove(key_of(block));
}

}  // extern "C"
