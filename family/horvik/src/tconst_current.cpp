// The process-wide time-constants table. Readers announce the table they
// use in a slot of their own thread (a hazard pointer); the writer frees a
// replaced table once no slot names it, and otherwise keeps it for a
// later attempt.
#include <algorithm>
#include <mutex>
#include <vector>

#include "hestal_internal.hpp"
#include "never_destroyed.hpp"
#include "tconst_table.hpp"

namespace horvik {
namespace {

void inchild();

struct Registry {
  hestal::ProcessMutex mutex{inchild};                 // guards all below
  std::vector<std::atomic<const Tconrows*>*> slots;    // one per reading thread
  std::unique_ptr<Tconrows> owned;                     // the current table
  std::vector<std::unique_ptr<Tconrows>> retired;      // replaced, maybe in use
  std::atomic<const Tconrows*> current{nullptr};
};

// Never destroyed: threads still inside a load or a conversion at exit use
// it, and so do the slots of threads that end after the exit handlers ran.
Registry& registry() {
  static common::NeverDestroyed<Registry> r;
  return r.value;
}

// Frees the replaced tables that no slot names (mutex held).
void dropunused(Registry& r) {
  auto inuse = [&](const std::unique_ptr<Tconrows>& old) {
    for (const auto* s : r.slots)
      if (s->load(std::memory_order_seq_cst) == old.get()) return true;
    return false;
  };
  std::erase_if(r.retired, [&](const std::unique_ptr<Tconrows>& old) { return !inuse(old); });
}

// The calling thread's registered slot (null while it has none).
constinit thread_local std::atomic<const Tconrows*>* t_registered = nullptr;

// The calling thread's slot, registered on first use and removed when the
// thread ends.
struct Threadslot {
  std::atomic<const Tconrows*> slot{nullptr};
  bool registered = false;
  Threadslot() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    try {
      r.slots.push_back(&slot);
      registered = true;
      t_registered = &slot;
    } catch (...) {  // out of memory: this thread reads under the lock
    }
  }
  ~Threadslot() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    t_registered = nullptr;
    std::erase(r.slots, &slot);
  }
};

// The calling thread's slot, or null when it could not be registered.
std::atomic<const Tconrows*>* myslot() {
  thread_local Threadslot s;
  return s.registered ? &s.slot : nullptr;
}

// In a forked child (mutex held): the slots of the threads the child does
// not have go, and with them what they held (their memory may be reused).
void inchild() {
  Registry& r = registry();
  std::erase_if(r.slots, [](const std::atomic<const Tconrows*>* s) { return s != t_registered; });
  dropunused(r);
}

// Made at load time, when its lock is registered for fork: a fork never
// leaves the child the registry half changed or its lock held.
[[maybe_unused]] const bool g_registry_made = (registry(), true);

}  // namespace

Tableref::Tableref() : slot_(myslot()) {
  Registry& r = registry();
  if (slot_ == nullptr) {
    lock_ = std::unique_lock(r.mutex);
    t_ = r.current.load(std::memory_order_acquire);
    return;
  }
  const Tconrows* p = r.current.load(std::memory_order_seq_cst);
  while (true) {
    slot_->store(p, std::memory_order_seq_cst);
    const Tconrows* q = r.current.load(std::memory_order_seq_cst);
    if (q == p) break;
    p = q;
  }
  t_ = p;
}

Tableref::~Tableref() {
  if (slot_ != nullptr) slot_->store(nullptr, std::memory_order_release);
}

void settable(std::unique_ptr<Tconrows> t) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.retired.reserve(r.retired.size() + 1);  // the one step that can fail, first
  r.current.store(t.get(), std::memory_order_seq_cst);
  if (r.owned) r.retired.push_back(std::move(r.owned));
  r.owned = std::move(t);
  dropunused(r);
}

bool tableloaded() { return registry().current.load(std::memory_order_acquire) != nullptr; }

}  // namespace horvik
