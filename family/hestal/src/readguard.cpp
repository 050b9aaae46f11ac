// Reader slots, read shares, writers and deferred frees (readguard.hpp).
//
// A slot holds 0 while its thread is outside, else the epoch its thread
// read on entry shifted left by one, with bit 0 set while the thread holds a
// read share. A narrowed share shows epoch 0 with the share bit: it keeps
// writers out and holds no memory back. Memory retired at epoch e (the epoch
// is raised by each retirement, after the memory was unlinked) is freed once
// every slot that shows an epoch shows one of at least e: a reader that
// entered at e or later read the raised epoch, so it can no longer find what
// was unlinked before. Entry is one sequentially consistent store, so either
// a writer's scan sees the slot or the reader sees the writer's
// announcement. A reader whose guard held memory back frees it when it
// leaves.
#include "readguard.hpp"

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "hestal_internal.hpp"

namespace hestal::readers {

namespace {

constexpr std::uint64_t kShareBit = 1;
constexpr std::uint64_t kNone = ~std::uint64_t{0};
constexpr std::size_t kChunkSlots = 64;
constexpr std::size_t kKeptRetired = 1024;  // capacity of the retired list kept when it is empty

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

// A mutex a fork holds (hold_across_fork), with what the child does first.
struct ForkHeld {
  std::mutex* mutex;
  void (*in_child)();
};

struct Domain {
  Chunk first;  // more chunks are appended as threads arrive; none is ever freed
  alignas(64) std::atomic<std::uint64_t> epoch{1};
  alignas(64) std::atomic<std::int32_t> writers{0};  // holding or waiting for the write side
  std::mutex write_mutex;  // serialises writers, held while they wait for readers
  std::mutex work_mutex;   // held while a writer changes what readers read
  // Epoch of the oldest memory waiting to be freed (kNone when none), and
  // the oldest entry epoch that the last reclamation found holding it back
  // (kNone while not known): written on retirement and reclamation only,
  // read by leaving readers, so that only the reader that held memory back
  // frees it.
  alignas(64) std::atomic<std::uint64_t> oldest_retired{kNone};
  std::atomic<std::uint64_t> holder{kNone};
  std::mutex retire_mutex;
  std::vector<Retired> retired;  // in rising epochs
  std::array<ForkHeld, 16> fork_held{};  // in the order registered
  std::size_t fork_count = 0;
};

// Constant-initialised and never destroyed: libraries that release blocks
// from their exit-time destructors still find it intact.
constinit NeverDestroyed<Domain> g_domain;

Domain& domain() { return g_domain.value; }

// The walk of a writer or a reclamation over every slot. Its loads of the
// chunk links are sequentially consistent, as is the append of a chunk: a
// thread that claims a slot in a chunk it appended then enters with a
// sequentially consistent store and looks for writers, so the append comes
// before that entry, and the entry before a scan that must see it, in the
// one total order of those operations. With acquire loads alone the model
// would let a scan read the old end of the chain and miss the fresh chunk's
// slot (x86-64 and AArch64 happen to order them anyway).
template <class F>
void each_slot(F&& f) {
  for (Chunk* c = &domain().first; c != nullptr; c = c->next.load(std::memory_order_seq_cst))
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
      if (c->next.compare_exchange_strong(next, fresh, std::memory_order_seq_cst)) return &fresh->slots[0];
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
  bool narrowed;  // the outermost share is narrowed (share_narrow)
};

namespace {

constinit thread_local ThreadState t_state{nullptr, 0, 0, 0, false, false};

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
// holds nothing); false, with the slot as it was, while a writer holds or
// waits for the write side.
bool try_enter_share(ThreadState& t) {
  const std::uint64_t base = t.depth == 0 ? current_epoch() : t.value;
  publish(t, base | kShareBit);
  if (domain().writers.load(std::memory_order_seq_cst) == 0) return true;
  publish(t, t.depth == 0 ? 0 : base);
  return false;
}

// try_enter_share, stepping back while a writer is about.
void enter_share(ThreadState& t) {
  while (!try_enter_share(t)) wait_for_writers();
}

// Leaving readers read these two words: they are written only on a change.
void store_changed(std::atomic<std::uint64_t>& word, std::uint64_t value) {
  if (word.load(std::memory_order_relaxed) != value) word.store(value, std::memory_order_seq_cst);
}

void reclaim_locked() {
  Domain& d = domain();
  if (d.retired.empty()) return;
  std::uint64_t oldest = kNone;
  each_slot([&oldest](const Slot& s) {
    const std::uint64_t e = s.value.load(std::memory_order_seq_cst) >> 1;
    if (e != 0 && e < oldest) oldest = e;
  });
  std::size_t n = 0;
  while (n < d.retired.size() && d.retired[n].epoch <= oldest) ++n;
  for (std::size_t i = 0; i < n; ++i) d.retired[i].release(d.retired[i].p);
  d.retired.erase(d.retired.begin(), d.retired.begin() + static_cast<std::ptrdiff_t>(n));
  // the list a long share made long goes once it is empty again
  if (d.retired.empty() && d.retired.capacity() > kKeptRetired) std::vector<Retired>().swap(d.retired);
  store_changed(d.oldest_retired, d.retired.empty() ? kNone : d.retired.front().epoch);
  store_changed(d.holder, d.retired.empty() ? kNone : oldest);
}

// A reader that entered at `entered` has left: when it was what held memory
// back (it entered before that memory was retired, and no reader seen older),
// that memory is freed now. A reclamation may be scanning at this moment (a
// removal's, or another leaving reader's) and may have read this reader's
// slot before it was cleared: the reader waits for it and scans again
// rather than leave that memory to the next retirement. The wait is one
// scan of the slots, and only the reader that held memory back takes it.
//
// What remains: the reader's clearing of its slot and its reading of
// oldest_retired are not ordered against a removal that stores
// oldest_retired and then scans (that would take a full fence on every
// share's end). A reader that reads the old value while the scan reads its
// old slot leaves without freeing; the memory then waits for the next
// retirement or the next holder's exit. It is bounded by what the
// retirements running during that one exit retired, and freed by the
// next one of them.
void release_held(std::uint64_t entered) {
  Domain& d = domain();
  const std::uint64_t oldest = d.oldest_retired.load(std::memory_order_relaxed);
  if (entered == 0 || oldest == kNone || entered >= oldest) return;
  if (entered > d.holder.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(d.retire_mutex);
  reclaim_locked();
}

// The slot of a narrowed share: the share bit without an epoch.
void show_narrowed(ThreadState& t) {
  const std::uint64_t entered = t.value >> 1;
  t.value = kShareBit;
  t.slot->value.store(kShareBit, std::memory_order_release);
  release_held(entered);
}

// A guard or share begun inside a narrowed share guards again (called
// before the depth counts it).
void reguard(ThreadState& t) {
  if (t.narrowed && t.depth == 1) publish(t, current_epoch() | kShareBit);
}

// --- fork: the parent holds the writers' work and the registered mutexes
// over the fork, so that the child inherits every structure whole; the
// child then keeps its own thread's slot only.

// Whether the forking thread took the work mutex (a writer forking keeps
// its own write side, which its child inherits with it).
bool g_fork_took_work = false;

void before_fork() {
  Domain& d = domain();
  ThreadState& t = t_state;
  // A thread that holds a read share never waits here: no writer can be at
  // work while it holds one.
  g_fork_took_work = !t.writing;
  if (g_fork_took_work) d.work_mutex.lock();
  // Latest registered first: a library registers after the libraries it
  // calls, and may hold its mutex while it calls them.
  for (std::size_t i = d.fork_count; i-- > 0;) d.fork_held[i].mutex->lock();
  d.retire_mutex.lock();
}

void after_fork_parent() {
  Domain& d = domain();
  d.retire_mutex.unlock();
  for (std::size_t i = 0; i < d.fork_count; ++i) d.fork_held[i].mutex->unlock();
  if (g_fork_took_work) d.work_mutex.unlock();
}

void after_fork_child() {
  Domain& d = domain();
  ThreadState& t = t_state;
  // Every other thread is gone: its slot is empty and free, and nobody
  // waits for the write side or holds it but this thread.
  each_slot([&t](Slot& s) {
    if (&s == t.slot) return;
    s.value.store(0, std::memory_order_relaxed);
    s.taken.store(false, std::memory_order_relaxed);
  });
  if (!t.writing) {
    new (&d.write_mutex) std::mutex;
    d.writers.store(0, std::memory_order_seq_cst);
  } else {
    d.writers.store(1, std::memory_order_seq_cst);
  }
  reclaim_locked();
  d.retire_mutex.unlock();
  for (std::size_t i = 0; i < d.fork_count; ++i) {
    const ForkHeld& h = d.fork_held[i];
    if (h.in_child != nullptr) h.in_child();
    h.mutex->unlock();
  }
  if (g_fork_took_work) d.work_mutex.unlock();
}

[[maybe_unused]] const int g_fork_handlers = pthread_atfork(before_fork, after_fork_parent, after_fork_child);

}  // namespace

ThreadState* self() { return &t_state; }

void guard_begin(ThreadState& t) {
  if (t.depth == 0) {
    publish(t, current_epoch());
  } else {
    reguard(t);
  }
  ++t.depth;
}

void guard_end(ThreadState& t) {
  if (--t.depth == 0) {
    const std::uint64_t entered = t.value >> 1;
    t.value = 0;
    t.narrowed = false;
    t.slot->value.store(0, std::memory_order_release);
    release_held(entered);
  } else if (t.narrowed && t.depth == 1) {
    show_narrowed(t);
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
    reguard(t);
    ++t.depth;
    if (!t.writing) ++t.shares;
    return;
  }
  enter_share(t);
  ++t.depth;
  ++t.shares;
}

bool share_try_begin(ThreadState& t) {
  if (t.writing || t.shares > 0) {
    share_begin(t);  // nested: never waits
    return true;
  }
  if (!try_enter_share(t)) return false;
  ++t.depth;
  ++t.shares;
  return true;
}

void share_end(ThreadState& t) {
  if (t.shares > 0 && --t.shares == 0 && t.depth > 1) publish(t, t.value & ~kShareBit);
  guard_end(t);
}

void share_narrow(ThreadState& t) {
  if (t.depth != 1 || t.shares != 1 || t.writing) return;
  t.narrowed = true;
  show_narrowed(t);
}

bool share_held(const ThreadState& t) { return t.writing || t.shares > 0; }

bool write_begin() {
  Domain& d = domain();
  ThreadState& t = t_state;
  if (t.shares > 0 || t.writing) return false;
  d.writers.fetch_add(1, std::memory_order_seq_cst);
  d.write_mutex.lock();
  const Slot* mine = t.slot;
  each_slot([mine](const Slot& s) {
    if (&s == mine) return;
    for (int round = 0; (s.value.load(std::memory_order_seq_cst) & kShareBit) != 0; ++round) backoff(round);
  });
  d.work_mutex.lock();
  t.writing = true;
  guard_begin(t);  // the writer reaches blocks and tables itself
  return true;
}

void write_end() {
  Domain& d = domain();
  ThreadState& t = t_state;
  guard_end(t);
  t.writing = false;
  d.work_mutex.unlock();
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
  if (d.retired.size() == 1) d.oldest_retired.store(e, std::memory_order_seq_cst);
  store_changed(d.holder, kNone);  // not known until the scan finds it
  reclaim_locked();
}

}  // namespace hestal::readers

namespace hestal {

void hold_across_fork(std::mutex& m, void (*in_child)()) {
  readers::Domain& d = readers::domain();
  if (d.fork_count == d.fork_held.size()) {
    // Registrations are fixed in the code and made at load time: one too
    // many fails every process at once rather than leave a mutex unheld.
    std::fputs("hold_across_fork: more mutexes registered than it holds\n", stderr);
    std::abort();
  }
  d.fork_held[d.fork_count++] = readers::ForkHeld{&m, in_child};
}

}  // namespace hestal
