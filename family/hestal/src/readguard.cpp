// Reader slots, read shares, writers and deferred frees (readguard.hpp).
//
// A slot holds 0 while its thread is outside, else the epoch its thread
// read on entry shifted left by one, with bit 0 set while the thread holds a
// read share. Memory retired at epoch e (the epoch is raised by each
// retirement, after the memory was unlinked) is freed once every occupied
// slot shows an epoch of at least e: a reader that entered at e or later
// read the raised epoch, so it can no longer find what was unlinked before.
// Entry is one sequentially consistent store, so either a writer's scan
// sees the slot or the reader sees the writer's announcement.
#include "readguard.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace hestal::readers {

namespace {

constexpr std::uint64_t kShareBit = 1;
constexpr std::size_t kChunkSlots = 64;

struct alignas(64) Slot {
  std::atomic<std::uint64_t> value{0};
  std::atomic<bool> taken{false};
};

struct Chunk {
  Slot slots[kChunkSlots];
  std::atomic<Chunk*> next{nullptr};
};

struct Retired {
  std::uint64_t epoch;
  void* p;
  void (*release)(void*);
};

struct Domain {
  Chunk first;  // more chunks are appended as threads arrive; none is ever freed
  alignas(64) std::atomic<std::uint64_t> epoch{1};
  alignas(64) std::atomic<std::int32_t> writers{0};  // holding or waiting for the write side
  std::mutex write_mutex;
  std::mutex retire_mutex;
  std::vector<Retired> retired;  // in rising epochs
};

// Constant-initialised and never destroyed: libraries that release blocks
// from their exit-time destructors still find it intact.
constinit NeverDestroyed<Domain> g_domain;

Domain& domain() { return g_domain.value; }

template <class F>
void each_slot(F&& f) {
  for (Chunk* c = &domain().first; c != nullptr; c = c->next.load(std::memory_order_acquire))
    for (Slot& s : c->slots) f(s);
}

void backoff(int round) {
  if (round < 64) return;
  if (round < 2000) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

Slot* try_claim() {
  Slot* found = nullptr;
  for (Chunk* c = &domain().first; c != nullptr && found == nullptr; c = c->next.load(std::memory_order_acquire)) {
    for (Slot& s : c->slots) {
      bool free = false;
      if (!s.taken.load(std::memory_order_relaxed) && s.taken.compare_exchange_strong(free, true)) {
        found = &s;
        break;
      }
    }
  }
  return found;
}

Slot* claim_slot() {
  for (int round = 0;; ++round) {
    if (Slot* s = try_claim()) return s;
    auto* fresh = new (std::nothrow) Chunk;
    if (fresh == nullptr) {
      backoff(round + 64);  // wait for a thread to leave its slot
      continue;
    }
    fresh->slots[0].taken.store(true, std::memory_order_relaxed);
    Chunk* c = &domain().first;
    for (;;) {
      Chunk* next = nullptr;
      if (c->next.compare_exchange_strong(next, fresh, std::memory_order_acq_rel)) return &fresh->slots[0];
      c = next;
    }
  }
}

}  // namespace

// What a thread knows of its own slot. Trivially destructible, so that the
// hot path reaches it without any per-access initialisation check; the slot
// goes back at thread exit through SlotReturn below.
struct ThreadState {
  Slot* slot;
  std::uint64_t value;  // what the slot holds
  unsigned depth;       // guards and shares open
  unsigned shares;      // of them, shares
  bool writing;
};

namespace {

constinit thread_local ThreadState t_state{nullptr, 0, 0, 0, false};

// Gives the thread's slot back when the thread ends.
struct SlotReturn {
  ~SlotReturn() {
    ThreadState& t = t_state;
    if (t.slot == nullptr) return;
    t.slot->value.store(0, std::memory_order_release);
    t.slot->taken.store(false, std::memory_order_release);
    t.slot = nullptr;
  }
};
thread_local SlotReturn t_return;

Slot& own_slot(ThreadState& t) {
  if (t.slot == nullptr) {
    t.slot = claim_slot();
    static_cast<void>(&t_return);  // registers the return at thread exit
  }
  return *t.slot;
}

void publish(ThreadState& t, std::uint64_t v) {
  t.value = v;
  own_slot(t).value.store(v, std::memory_order_seq_cst);
}

void wait_for_writers() {
  Domain& d = domain();
  for (std::int32_t w = d.writers.load(std::memory_order_seq_cst); w != 0; w = d.writers.load(std::memory_order_seq_cst))
    d.writers.wait(w, std::memory_order_seq_cst);
}

std::uint64_t current_epoch() { return domain().epoch.load(std::memory_order_acquire) << 1; }

// Sets the share bit on top of what the thread holds (a fresh entry when it
// holds nothing), stepping back while a writer is about.
void enter_share(ThreadState& t) {
  for (;;) {
    const std::uint64_t base = t.depth == 0 ? current_epoch() : t.value;
    publish(t, base | kShareBit);
    if (domain().writers.load(std::memory_order_seq_cst) == 0) return;
    publish(t, t.depth == 0 ? 0 : base);
    wait_for_writers();
  }
}

void reclaim_locked() {
  Domain& d = domain();
  if (d.retired.empty()) return;
  std::uint64_t oldest = ~std::uint64_t{0};
  each_slot([&oldest](const Slot& s) {
    const std::uint64_t v = s.value.load(std::memory_order_seq_cst);
    if (v != 0 && (v >> 1) < oldest) oldest = v >> 1;
  });
  std::size_t n = 0;
  while (n < d.retired.size() && d.retired[n].epoch <= oldest) ++n;
  for (std::size_t i = 0; i < n; ++i) d.retired[i].release(d.retired[i].p);
  d.retired.erase(d.retired.begin(), d.retired.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

ThreadState* self() { return &t_state; }

void guard_begin(ThreadState& t) {
  if (t.depth++ == 0) publish(t, current_epoch());
}

void guard_end(ThreadState& t) {
  if (--t.depth == 0) {
    t.value = 0;
    t.slot->value.store(0, std::memory_order_release);
  }
}

void share_begin(ThreadState& t) {
  if (t.depth == 0 && t.slot != nullptr) {
    // the common case: a thread outside, with its slot, and no writer about
    const std::uint64_t v = current_epoch() | kShareBit;
    t.value = v;
    t.slot->value.store(v, std::memory_order_seq_cst);
    if (domain().writers.load(std::memory_order_seq_cst) == 0) {
      t.depth = 1;
      t.shares = 1;
      return;
    }
    t.value = 0;
    t.slot->value.store(0, std::memory_order_release);
  }
  if (t.writing || t.shares > 0) {
    // a writer reads what it writes; a nested share adds nothing
    ++t.depth;
    if (!t.writing) ++t.shares;
    return;
  }
  enter_share(t);
  ++t.depth;
  ++t.shares;
}

void share_end(ThreadState& t) {
  if (t.shares > 0 && --t.shares == 0 && t.depth > 1) publish(t, t.value & ~kShareBit);
  guard_end(t);
}

void write_begin() {
  Domain& d = domain();
  d.writers.fetch_add(1, std::memory_order_seq_cst);
  d.write_mutex.lock();
  const Slot* mine = t_state.slot;
  each_slot([mine](const Slot& s) {
    if (&s == mine) return;
    for (int round = 0; (s.value.load(std::memory_order_seq_cst) & kShareBit) != 0; ++round) backoff(round);
  });
  t_state.writing = true;
  guard_begin(t_state);  // the writer reaches blocks and tables itself
}

void write_end() {
  Domain& d = domain();
  guard_end(t_state);
  t_state.writing = false;
  d.write_mutex.unlock();
  if (d.writers.fetch_sub(1, std::memory_order_seq_cst) == 1) d.writers.notify_all();
}

void retire(void* p, void (*release)(void*)) {
  Domain& d = domain();
  std::lock_guard<std::mutex> lock(d.retire_mutex);
  const std::uint64_t e = d.epoch.fetch_add(1, std::memory_order_seq_cst) + 1;
  try {
    d.retired.push_back(Retired{e, p, release});
  } catch (...) {
    return;  // leaked: safer than freeing memory a reader may still hold
  }
  reclaim_locked();
}

}  // namespace hestal::readers
