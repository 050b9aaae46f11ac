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
// fresh copy. A replaced table is freed once every reader that may still be
// inside it has left: a reader announces itself on one of a fixed set of
// striped counters (which live outside the tables) before it loads the
// current table, and leaves once it has probed. After the swap, a counter
// seen at zero once can no longer hide a reader of the old table, so the old
// table goes when each counter has been seen at zero at least once.
class LiveBlocks {
 public:
  constexpr LiveBlocks() = default;

  void add(std::int64_t key) {
    if (key <= 0) return;
    std::lock_guard<std::mutex> lock(write_mutex_);
    reclaim();
    Table* t = current_.load(std::memory_order_relaxed);
    if (t != nullptr && find_slot(*t, key) != nullptr) return;
    const std::size_t live = live_.load(std::memory_order_relaxed);
    if (t == nullptr || 2 * (live + t->deleted + 1) > t->mask + 1) t = rebuild(live + 1);
    // Counted before it can be found, so a reader that sees no live key
    // (and answers without probing) never follows one that found this key.
    live_.store(live + 1, std::memory_order_seq_cst);
    insert(*t, key);
  }

  void remove(std::int64_t key) {
    if (key <= 0) return;
    std::lock_guard<std::mutex> lock(write_mutex_);
    reclaim();
    Table* t = current_.load(std::memory_order_relaxed);
    if (t == nullptr) return;
    if (std::atomic<std::int64_t>* slot = find_slot(*t, key)) {
      slot->store(kDeleted, std::memory_order_release);
      ++t->deleted;
      // Uncounted only once it can no longer be found.
      live_.store(live_.load(std::memory_order_relaxed) - 1, std::memory_order_seq_cst);
    }
  }

  bool contains(std::int64_t key) {
    if (key <= 0 || live_.load(std::memory_order_seq_cst) == 0) return false;
    std::atomic<long>& readers = stripes_[stripe_here()].n;
    readers.fetch_add(1, std::memory_order_seq_cst);
    const Table* t = current_.load(std::memory_order_seq_cst);
    const bool found = t != nullptr && holds(*t, key);
    readers.fetch_sub(1, std::memory_order_release);
    return found;
  }

 private:
  static constexpr std::int64_t kFree = 0;
  static constexpr std::int64_t kDeleted = -1;
  static constexpr unsigned kMinBits = 10;
  static constexpr std::size_t kStripes = 64;
  static constexpr std::uint64_t kAllStripes = ~std::uint64_t{0};
  static_assert(kStripes == 64, "one bit of a 64-bit mask per counter; stripe_here keeps 6 bits");

  struct alignas(64) Stripe {
    std::atomic<long> n{0};
  };

  struct Table {
    explicit Table(unsigned bits)
        : shift(64 - bits), mask((std::size_t{1} << bits) - 1), slots(std::make_unique<std::atomic<std::int64_t>[]>(mask + 1)) {
      for (std::size_t i = 0; i <= mask; ++i) slots[i].store(kFree, std::memory_order_relaxed);
    }
    const unsigned shift;  // 64 less the bits of the slot index
    const std::size_t mask;
    const std::unique_ptr<std::atomic<std::int64_t>[]> slots;
    std::size_t deleted = 0;  // writer only
  };

  struct Retired {
    std::unique_ptr<Table> table;
    std::uint64_t seen = 0;  // counters seen at zero since it was replaced
  };

  // The counter of the calling thread's current stack page: threads run on
  // different stacks, so they mostly keep to different counters. Any counter
  // is correct as long as one call enters and leaves the same one.
  static std::size_t stripe_here() {
    char here = 0;
    const auto page = reinterpret_cast<std::uintptr_t>(&here) >> 12;
    return static_cast<std::size_t>((static_cast<std::uint64_t>(page) * 0x9e3779b97f4a7c15ULL) >> 58);
  }

  // Keys are block addresses: multiplicative hashing spreads them well.
  static std::size_t home(const Table& t, std::int64_t key) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9e3779b97f4a7c15ULL) >> t.shift);
  }

  static bool holds(const Table& t, std::int64_t key) {
    const std::size_t mask = t.mask;
    const std::atomic<std::int64_t>* slots = t.slots.get();
    for (std::size_t i = home(t, key), n = 0; n <= mask; i = (i + 1) & mask, ++n) {
      const std::int64_t v = slots[i].load(std::memory_order_acquire);
      if (v == key) return true;
      if (v == kFree) return false;
    }
    return false;
  }

  static std::atomic<std::int64_t>* find_slot(Table& t, std::int64_t key) {
    for (std::size_t i = home(t, key), n = 0; n <= t.mask; i = (i + 1) & t.mask, ++n) {
      const std::int64_t v = t.slots[i].load(std::memory_order_relaxed);
      if (v == key) return &t.slots[i];
      if (v == kFree) return nullptr;
    }
    return nullptr;
  }

  static void insert(Table& t, std::int64_t key) {
    for (std::size_t i = home(t, key);; i = (i + 1) & t.mask) {
      const std::int64_t v = t.slots[i].load(std::memory_order_relaxed);
      if (v == kFree || v == kDeleted) {
        if (v == kDeleted) --t.deleted;
        t.slots[i].store(key, std::memory_order_release);
        return;
      }
    }
  }

  // A fresh table, at most a quarter full with `need` keys, holding every
  // live key of the current one; the current one is retired. Nothing
  // changes when an allocation fails.
  Table* rebuild(std::size_t need) {
    unsigned bits = kMinBits;
    while ((std::size_t{1} << bits) < 4 * need) ++bits;
    auto next = std::make_unique<Table>(bits);
    Table* old = current_.load(std::memory_order_relaxed);
    if (old != nullptr) {
      for (std::size_t i = 0; i <= old->mask; ++i) {
        const std::int64_t v = old->slots[i].load(std::memory_order_relaxed);
        if (v != kFree && v != kDeleted) insert(*next, v);
      }
      retired_.reserve(retired_.size() + 1);
    }
    current_.store(next.get(), std::memory_order_seq_cst);
    if (old != nullptr) retired_.push_back(Retired{std::move(owner_), 0});
    owner_ = std::move(next);
    reclaim();
    return owner_.get();
  }

  // Frees replaced tables that no reader can still be inside (writer lock
  // held). Every table in the list was replaced before these loads.
  void reclaim() {
    if (retired_.empty()) return;
    std::uint64_t zero = 0;
    for (std::size_t s = 0; s < kStripes; ++s)
      if (stripes_[s].n.load(std::memory_order_seq_cst) == 0) zero |= std::uint64_t{1} << s;
    for (auto& r : retired_) r.seen |= zero;
    std::erase_if(retired_, [](const Retired& r) { return r.seen == kAllStripes; });
  }

  std::array<Stripe, kStripes> stripes_{};
  std::atomic<Table*> current_{nullptr};
  std::atomic<std::size_t> live_{0};  // written by the writer only
  std::mutex write_mutex_;
  std::unique_ptr<Table> owner_;   // the current table
  std::vector<Retired> retired_;   // replaced tables that readers may still be inside
};

// Constant-initialised and never destroyed: no guard on each lookup, and
// libraries that release blocks from their own exit-time destructors still
// find the table intact.
union LiveHolder {
  LiveBlocks blocks;
  constexpr LiveHolder() : blocks() {}
  ~LiveHolder() {}
};
constinit LiveHolder g_live;

LiveBlocks& live() { return g_live.blocks; }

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
