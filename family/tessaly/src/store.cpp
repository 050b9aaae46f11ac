// The element-set store.
//
// Keys come in two kinds, chosen when a set is added from the element-set
// key mode of the main library:
// - registry keys: plain positive integers counted from 1;
// - address keys: the address of a DmaElsetObject allocated with malloc and
//   registered in the main library's live-block table. The store keeps its
//   record's address in the block's storeslot while it holds the set. The
//   propagator owns satslot; whoever empties the last slot frees the block.
#include "store.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "codec.hpp"
#include "hestal.h"
#include "hestal_internal.hpp"
#include "never_destroyed.hpp"

namespace tessaly::store {

// The epoch day in units of 1e-8 day, a whole number held in a double: every
// epoch day compares without a conversion to an integer type.
DupKey dup_key(const Tlerecord& r) {
  const double units = std::isfinite(r.epochdays) ? std::round(r.epochdays * 1e8) : 0.0;
  return DupKey{r.satnum, r.ephtype, r.epochyr, units};
}

namespace {

constexpr int32_t kGpKind = 1;  // general-perturbation element set

struct Entry {
  Tlerecord rec;
  DmaElsetObject* block = nullptr;  // address key's block, shared with the propagator
  uint64_t seq = 0;
  DupKey dup{};
};

// Releases the store's hold on an address-key block: frees it when no other
// owner holds a slot, else leaves it to the owner that empties the last one.
// The propagator may release its slot on another thread at the same time,
// so the slots are cleared and read atomically (each side clears its own
// slot first, then looks at the others: at least one of two concurrent
// releasers sees every slot empty), and the block is claimed by turning its
// first word from the key to 0: only the owner whose exchange succeeds frees
// it.
void release_block(DmaElsetObject* block) {
  if (block != nullptr) dmareleaseslot(block, &block->storeslot);
}

// The capacity of a caller's key array: the count the calling thread last
// read, until that thread itself changes the store (then the count at the
// call, as when it never read one).
thread_local int t_count_read = -1;

class Store {
  using DupMap = std::map<DupKey, int64_t>;

  // Whether the lower bound at of dk in by_dup_ holds dk itself.
  bool is_key_at(DupMap::const_iterator at, const DupKey& dk) const { return at != by_dup_.end() && !(dk < at->first); }

 public:
  int64_t add_locked(const Tlerecord& rec, const char* who, std::string& error) {
    const DupKey dk = dup_key(rec);
    const auto dup = by_dup_.lower_bound(dk);
    if (is_key_at(dup, dk)) {
      if (GetDupKeyMode() == DUPKEY_ACTUAL) return dup->second;
      char key[32];
      std::snprintf(key, sizeof key, "%19lld", static_cast<long long>(dup->second));
      error = std::string(who) + ": Duplicate element set (satellite " + std::to_string(rec.satnum) + ", epoch " +
              std::to_string(rec.epochyr) + " day " + codec::fixed_text(rec.epochdays, 8) + ", type " +
              std::to_string(rec.ephtype) + ") is already stored as key " + key + ".";
      return 0;
    }
    return insert_locked(rec, dk, dup, who, error);
  }

  // Stores rec, whose duplicate key dk is not stored, under a new key; at is
  // where dk goes in by_dup_. Returns the key, or 0 with a message.
  int64_t insert_locked(const Tlerecord& rec, const DupKey& dk, DupMap::const_iterator at, const char* who,
                        std::string& error) {
    int64_t key = 0;
    DmaElsetObject* block = nullptr;
    if (GetElsetKeyMode() == ELSET_KEYMODE_DMA) {
      block = static_cast<DmaElsetObject*>(std::calloc(1, sizeof(DmaElsetObject)));
      if (block == nullptr) {
        error = std::string(who) + ": Unable to allocate memory for the element set.";
        return 0;
      }
      key = static_cast<int64_t>(reinterpret_cast<intptr_t>(block));
      block->self = key;
      block->kind = kGpKind;
    } else {
      key = next_key_++;
    }
    auto [it, inserted] = by_key_.try_emplace(key);
    if (!inserted) {
      std::free(block);
      error = std::string(who) + ": the new key is already in use.";
      return 0;
    }
    Entry& e = it->second;
    e.rec = rec;
    e.block = block;
    e.seq = next_seq_++;
    e.dup = dk;
    by_read_.emplace(e.seq, key);
    by_dup_.emplace_hint(at, dk, key);
    if (block != nullptr) {
      std::atomic_ref<void*>(block->storeslot).store(&e.rec);
      dmaregister(block);
    }
    return key;
  }

  int64_t add(const Tlerecord& rec, const char* who, std::string& error) {
    std::lock_guard lock(mu_);
    t_count_read = -1;
    return add_locked(rec, who, error);
  }

  BatchResult add_all(const std::deque<Tlerecord>& recs, const char* who, std::string& error) {
    std::lock_guard lock(mu_);
    t_count_read = -1;
    BatchResult result;
    for (const Tlerecord& rec : recs) {
      const DupKey dk = dup_key(rec);
      const auto at = by_dup_.lower_bound(dk);
      if (is_key_at(at, dk)) {
        ++result.duplicates;
        continue;
      }
      if (insert_locked(rec, dk, at, who, error) == 0) {
        result.failed = true;
        return result;
      }
      ++result.added;
    }
    return result;
  }

  bool find(int64_t key, Tlerecord& rec) {
    std::lock_guard lock(mu_);
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return false;
    rec = it->second.rec;
    return true;
  }

  int remove(int64_t key) {
    std::lock_guard lock(mu_);
    t_count_read = -1;
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return 2;
    erase(it);
    return 0;
  }

  void remove_all() {
    std::lock_guard lock(mu_);
    t_count_read = -1;
    for (auto& [key, e] : by_key_) release_block(e.block);
    by_key_.clear();
    by_read_.clear();
    by_dup_.clear();
  }

  int count() {
    std::lock_guard lock(mu_);
    t_count_read = static_cast<int>(by_key_.size());
    return t_count_read;
  }

  int capacity() {
    std::lock_guard lock(mu_);
    return t_count_read >= 0 ? t_count_read : static_cast<int>(by_key_.size());
  }

  int keys(Order order, int64_t* out) {
    std::lock_guard lock(mu_);
    const int cap = t_count_read >= 0 ? t_count_read : static_cast<int>(by_key_.size());
    int n = 0;
    auto put = [&](int64_t key) {
      if (n < cap) out[n++] = key;
    };
    switch (order) {
      case Order::kAscending:
        for (const auto& kv : by_key_) put(kv.first);
        break;
      case Order::kDescending:
        for (auto it = by_key_.rbegin(); it != by_key_.rend(); ++it) put(it->first);
        break;
      case Order::kRead:
        for (const auto& kv : by_read_) put(kv.second);
        break;
    }
    for (int i = n; i < cap; ++i) out[i] = 0;
    return n;
  }

 private:
  void erase(std::map<int64_t, Entry>::iterator it) {
    Entry& e = it->second;
    by_read_.erase(e.seq);
    by_dup_.erase(e.dup);
    release_block(e.block);
    by_key_.erase(it);
  }

  hestal::ProcessMutex mu_;  // the lock of every member, which a fork holds
  std::map<int64_t, Entry> by_key_;   // node addresses are stable: storeslot points into them
  std::map<uint64_t, int64_t> by_read_;
  DupMap by_dup_;
  int64_t next_key_ = 1;
  uint64_t next_seq_ = 1;
};

Store& the_store() {
  // Never destroyed: threads still inside a call at exit read it.
  static common::NeverDestroyed<Store> store;
  return store.value;
}

// Made at load time, when its lock is registered for fork: a fork never
// leaves the child a store half changed or its lock held by a thread the
// child does not have.
[[maybe_unused]] const bool g_store_made = (the_store(), true);

}  // namespace

int64_t add(const Tlerecord& rec, const char* who, std::string& error) { return the_store().add(rec, who, error); }

BatchResult add_all(const std::deque<Tlerecord>& recs, const char* who, std::string& error) {
  return the_store().add_all(recs, who, error);
}

bool find(int64_t key, Tlerecord& rec) { return the_store().find(key, rec); }
int remove(int64_t key) { return the_store().remove(key); }
void remove_all() { the_store().remove_all(); }
int count() { return the_store().count(); }
int capacity() { return the_store().capacity(); }
int keys(Order order, int64_t* out) { return the_store().keys(order, out); }

}  // namespace tessaly::store
