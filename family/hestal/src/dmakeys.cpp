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
#include "hestal_internal.hpp"
#include "readguard.hpp"
#include "text_util.hpp"

namespace {

// Set of live block addresses. Lookups, on the propagator's hot path, take no
// lock: an open-addressing table of atomic slots, read inside a reader guard
// while a writer may be filling a free slot or marking one deleted. Writers
// are serialised by a mutex; a table that fills up (live keys plus deleted
// marks) is replaced by a fresh copy, and the old one is retired to the
// guard's deferred frees.
class LiveBlocks {
 public:
  LiveBlocks() = default;

  void add(std::int64_t key) {
    if (key <= 0) return;
    std::lock_guard lock(write_mutex_);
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
    std::lock_guard lock(write_mutex_);
    Table* t = current_.load(std::memory_order_relaxed);
    if (t == nullptr) return;
    if (std::atomic<std::int64_t>* slot = find_slot(*t, key)) {
      slot->store(kDeleted, std::memory_order_seq_cst);
      ++t->deleted;
      // Uncounted only once it can no longer be found.
      live_.store(live_.load(std::memory_order_relaxed) - 1, std::memory_order_seq_cst);
    }
  }

  bool contains(std::int64_t key) {
    if (key <= 0 || live_.load(std::memory_order_seq_cst) == 0) return false;
    hestal::readers::Guard guard;
    return contains_held(key);
  }

  // The same for a caller inside a guard or read share.
  bool contains_held(std::int64_t key) const {
    if (key <= 0 || live_.load(std::memory_order_seq_cst) == 0) return false;
    const Table* t = current_.load(std::memory_order_seq_cst);
    return t != nullptr && holds(*t, key);
  }

  // Fetches the table slot where a lookup of the key starts (inside a guard
  // or read share).
  void prefetch(std::int64_t key) const {
    const Table* t = current_.load(std::memory_order_acquire);
    if (t != nullptr) __builtin_prefetch(&t->slots[home(*t, key)]);
  }

 private:
  static constexpr std::int64_t kFree = 0;
  static constexpr std::int64_t kDeleted = -1;
  static constexpr unsigned kMinBits = 10;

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

  static void release_table(void* p) { delete static_cast<Table*>(p); }

  // Keys are block addresses: multiplicative hashing spreads them well.
  static std::size_t home(const Table& t, std::int64_t key) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9e3779b97f4a7c15ULL) >> t.shift);
  }

  static bool holds(const Table& t, std::int64_t key) {
    const std::size_t mask = t.mask;
    const std::atomic<std::int64_t>* slots = t.slots.get();
    for (std::size_t i = home(t, key), n = 0; n <= mask; i = (i + 1) & mask, ++n) {
      const std::int64_t v = slots[i].load(std::memory_order_seq_cst);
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
    }
    current_.store(next.get(), std::memory_order_seq_cst);
    if (old != nullptr) hestal::readers::retire(owner_.release(), release_table);
    owner_ = std::move(next);
    return owner_.get();
  }

  std::atomic<Table*> current_{nullptr};
  std::atomic<std::size_t> live_{0};  // written by the writer only
  hestal::ProcessMutex write_mutex_;  // which a fork holds: the child gets the table whole
  std::unique_ptr<Table> owner_;   // the current table
};

// Never destroyed: libraries that release blocks from their own exit-time
// destructors still find the table intact. A namespace-scope object (no
// guard on each lookup), made at load time, when its writers' mutex is
// registered for fork: a fork never leaves the child a table half changed
// or its mutex held.
hestal::readers::NeverDestroyed<LiveBlocks> g_live;

LiveBlocks& live() { return g_live.value; }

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

DmaElsetObject* dmablockheld(int64_t key) {
  return live().contains_held(key) ? reinterpret_cast<DmaElsetObject*>(static_cast<std::intptr_t>(key)) : nullptr;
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
    tracelog::error("dmaregister: Null address-key block.");
    return;
  }
  try {
    live().add(key_of(block));
  } catch (...) {
    tracelog::error("dmaregister: Out of memory.");
  }
}

void dmaunregister(DmaElsetObject* block) {
  if (block != nullptr) live().remove(key_of(block));
}

void* dmareadbegin(void) {
  hestal::readers::ThreadState* t = hestal::readers::self();
  hestal::readers::share_begin(*t);
  return t;
}

void* dmareadtrybegin(void) {
  hestal::readers::ThreadState* t = hestal::readers::self();
  return hestal::readers::share_try_begin(*t) ? t : nullptr;
}

void dmareadend(void* share) {
  if (share != nullptr) hestal::readers::share_end(*static_cast<hestal::readers::ThreadState*>(share));
}
void dmareadnarrow(void* share) {
  if (share != nullptr) hestal::readers::share_narrow(*static_cast<hestal::readers::ThreadState*>(share));
}

int dmareadheld(void) { return hestal::readers::share_held(*hestal::readers::self()) ? 1 : 0; }

int dmawritebegin(void) {
  if (hestal::readers::write_begin()) return 0;
  tracelog::error(
      "dmawritebegin: The calling thread holds a read share or the write side already; it must end it before "
      "it writes (it would wait for itself).");
  return 2;
}
void dmawriteend(void) { hestal::readers::write_end(); }

void dmaprefetch(int64_t key) {
  if (key > 0) live().prefetch(key);
}

int dmareleaseslot(DmaElsetObject* block, void** slot) {
  if (block == nullptr) return 0;
  hestal::readers::Guard guard;  // the block stays allocated while this call reads it
  // Each owner empties its own slot before it looks at the others (all
  // sequentially consistent), so of two owners releasing at once at least
  // one sees every slot empty; the exchange on the first word lets only one
  // of them claim the block. The claimed block is unregistered at once and
  // freed once no reader can still hold it.
  if (slot != nullptr) std::atomic_ref<void*>(*slot).store(nullptr);
  if (std::atomic_ref<void*>(block->storeslot).load() != nullptr ||
      std::atomic_ref<void*>(block->satslot).load() != nullptr ||
      std::atomic_ref<void*>(block->otherslot).load() != nullptr)
    return 0;
  int64_t expected = key_of(block);
  if (!std::atomic_ref<int64_t>(block->self).compare_exchange_strong(expected, 0)) return 0;
  live().remove(key_of(block));
  hestal::readers::retire(block, std::free);
  return 1;
}

int dmatakeslot(DmaElsetObject* block, void** slot, void* value) {
  if (block == nullptr || slot == nullptr || value == nullptr) return 0;
  hestal::readers::Guard guard;
  if (std::atomic_ref<int64_t>(block->self).load() != key_of(block)) return 0;
  void* empty = nullptr;
  if (!std::atomic_ref<void*>(*slot).compare_exchange_strong(empty, value)) return 0;
  // Installed; it holds only while another owner still holds the block
  // (an owner releasing now either sees this slot filled, or is seen here
  // gone). Otherwise step back through the release protocol.
  for (void** other : {&block->storeslot, &block->satslot, &block->otherslot}) {
    if (other != slot && std::atomic_ref<void*>(*other).load() != nullptr) return 1;
  }
  dmareleaseslot(block, slot);
  return 0;
}

}  // extern "C"
