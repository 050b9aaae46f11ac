// Address keys: in address-key mode a satellite key is the address of the
// element-set store's block. Keys are only ever turned back into blocks
// through the table of live blocks, so an arbitrary integer from a caller is
// never dereferenced.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <vector>

#include "hestal.h"
#include "text_util.hpp"

namespace {

// Set of live block addresses. Lookups, on the propagator's hot path, take no
// lock: an open-addressing table of atomic slots, read while a writer may be
// filling a free slot or marking one deleted. Writers are serialised by a
// mutex; a table that fills up (live keys plus deleted marks) is replaced by a
// fresh copy. A replaced table is freed once no reader is inside it: each
// reader announces itself on one of the table's striped counters before it
// probes and checks that the table is still the current one.
class LiveBlocks {
 public:
  LiveBlocks() {
    tables_.push_back(std::make_unique<Table>(kMinSlots));
    current_.store(tables_.back().get(), std::memory_order_release);
  }

  void add(std::int64_t key) {
    if (key <= 0) return;
    std::lock_guard<std::mutex> lock(write_mutex_);
    reclaim();
    Table* t = current_.load(std::memory_order_relaxed);
    if (find_slot(*t, key) != nullptr) return;
    if (2 * (live_ + t->deleted + 1) > t->slots.size()) t = rebuild(live_ + 1);
    insert(*t, key);
    ++live_;
  }

  void remove(std::int64_t key) {
    if (key <= 0) return;
    std::lock_guard<std::mutex> lock(write_mutex_);
    reclaim();
    Table* t = current_.load(std::memory_order_relaxed);
    if (std::atomic<std::int64_t>* slot = find_slot(*t, key)) {
      slot->store(kDeleted, std::memory_order_release);
      ++t->deleted;
      --live_;
    }
  }

  bool contains(std::int64_t key) const {
    if (key <= 0) return false;
    const std::size_t stripe = stripe_of_thread();
    for (;;) {
      Table* t = current_.load(std::memory_order_seq_cst);
      std::atomic<long>& counter = t->readers[stripe].n;
      counter.fetch_add(1, std::memory_order_seq_cst);
      if (current_.load(std::memory_order_seq_cst) != t) {
        counter.fetch_sub(1, std::memory_order_release);
        continue;
      }
      const bool found = find_slot(*t, key) != nullptr;
      counter.fetch_sub(1, std::memory_order_release);
      return found;
    }
  }

 private:
  static constexpr std::int64_t kFree = 0;
  static constexpr std::int64_t kDeleted = -1;
  static constexpr std::size_t kMinSlots = 1024;
  static constexpr std::size_t kStripes = 64;

  struct alignas(64) Stripe {
    std::atomic<long> n{0};
  };

  struct Table {
    explicit Table(std::size_t n) : slots(n) {
      for (auto& s : slots) s.store(kFree, std::memory_order_relaxed);
    }
    std::vector<std::atomic<std::int64_t>> slots;  // size is a power of two
    std::size_t deleted = 0;                       // writer only
    std::array<Stripe, kStripes> readers{};
    bool idle() const {
      for (const auto& s : readers)
        if (s.n.load(std::memory_order_seq_cst) != 0) return false;
      return true;
    }
  };

  // Each thread keeps to one reader counter of a table.
  static std::size_t stripe_of_thread() {
    static std::atomic<std::size_t> next{0};
    thread_local const std::size_t index = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
    return index;
  }

  static std::size_t hash(std::int64_t key) {
    auto x = static_cast<std::uint64_t>(key);
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
  }

  static std::atomic<std::int64_t>* find_slot(const Table& t, std::int64_t key) {
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t i = hash(key) & mask, n = 0; n <= mask; i = (i + 1) & mask, ++n) {
      const std::int64_t v = t.slots[i].load(std::memory_order_acquire);
      if (v == key) return const_cast<std::atomic<std::int64_t>*>(&t.slots[i]);
      if (v == kFree) return nullptr;
    }
    return nullptr;
  }

  static void insert(Table& t, std::int64_t key) {
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const std::int64_t v = t.slots[i].load(std::memory_order_relaxed);
      if (v == kFree || v == kDeleted) {
        if (v == kDeleted) --t.deleted;
        t.slots[i].store(key, std::memory_order_release);
        return;
      }
    }
  }

  // A fresh table, at most a quarter full with `need` keys, holding every
  // live key of the current one; the current one is retired.
  Table* rebuild(std::size_t need) {
    std::size_t n = kMinSlots;
    while (n < 4 * need) n *= 2;
    auto next = std::make_unique<Table>(n);
    const Table* old = current_.load(std::memory_order_relaxed);
    for (const auto& s : old->slots) {
      const std::int64_t v = s.load(std::memory_order_relaxed);
      if (v != kFree && v != kDeleted) insert(*next, v);
    }
    tables_.push_back(std::move(next));
    current_.store(tables_.back().get(), std::memory_order_seq_cst);
    reclaim();
    return tables_.back().get();
  }

  // Frees replaced tables that no reader is inside (writer lock held).
  void reclaim() {
    const Table* cur = current_.load(std::memory_order_relaxed);
    std::erase_if(tables_, [cur](const std::unique_ptr<Table>& t) { return t.get() != cur && t->idle(); });
  }

  std::mutex write_mutex_;
  std::vector<std::unique_ptr<Table>> tables_;  // the current table and replaced ones still in use
  std::atomic<Table*> current_{nullptr};
  std::size_t live_ = 0;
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

int dmareleaseslot(DmaElsetObject* block, void** slot) {
  if (block == nullptr) return 0;
  // Each owner empties its own slot before it looks at the others (all
  // sequentially consistent), so of two owners releasing at once at least
  // one sees every slot empty; the exchange on the first word lets only one
  // of them free the block.
  if (slot != nullptr) std::atomic_ref<void*>(*slot).store(nullptr);
  if (std::atomic_ref<void*>(block->storeslot).load() != nullptr ||
      std::atomic_ref<void*>(block->satslot).load() != nullptr ||
      std::atomic_ref<void*>(block->otherslot).load() != nullptr)
    return 0;
  int64_t expected = key_of(block);
  if (!std::atomic_ref<int64_t>(block->self).compare_exchange_strong(expected, 0)) return 0;
  live().remove(key_of(block));
  std::free(block);
  return 1;
}

}  // extern "C"
