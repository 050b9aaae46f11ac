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

class Store {
 public:
  int64_t add_locked(const Tlerecord& rec, const char* who, std::string& error, bool& duplicate) {
    duplicate = false;
    DupKey dk = dup_key(rec);
    auto dup = by_dup_.find(dk);
    if (dup != by_dup_.end()) {
      duplicate = true;
      if (GetDupKeyMode() == DUPKEY_ACTUAL) return dup->second;
      char key[32];
      std::snprintf(key, sizeof key, "%19lld", static_cast<long long>(dup->second));
      error = std::string(who) + ": Duplicate element set (satellite " + std::to_string(rec.satnum) + ", epoch " +
              std::to_string(rec.epochyr) + " day " + codec::fixed_text(rec.epochdays, 8) + ", type " +
              std::to_string(rec.ephtype) + ") is already stored as key " + key + ".";
      return 0;
    }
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
    by_dup_.emplace(dk, key);
    if (block != nullptr) {
      std::atomic_ref<void*>(block->storeslot).store(&e.rec);
      dmaregister(block);
    }
    return key;
  }

  int64_t add(const Tlerecord& rec, const char* who, std::string& error) {
    std::lock_guard lock(mu_);
    bool duplicate = false;
    return add_locked(rec, who, error, duplicate);
  }

  bool holds(const DupKey& dk) {
    std::lock_guard lock(mu_);
    return by_dup_.count(dk) != 0;
  }

  BatchResult add_all(const std::deque<Tlerecord>& recs, const char* who, std::string& error) {
    std::lock_guard lock(mu_);
    BatchResult result;
    for (const Tlerecord& rec : recs) {
      if (by_dup_.count(dup_key(rec)) != 0) {
        ++result.duplicates;
        continue;
      }
      bool duplicate = false;
      if (add_locked(rec, who, error, duplicate) == 0) {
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
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return 2;
    erase(it);
    return 0;
  }

  void remove_all() {
    std::lock_guard lock(mu_);
    for (auto& [key, e] : by_key_) release_block(e.block);
    by_key_.clear();
    by_read_.clear();
    by_dup_.clear();
  }

  int count() {
    std::lock_guard lock(mu_);
    return static_cast<int>(by_key_.size());
  }

  int keys(Order order, int64_t* out) {
    std::lock_guard lock(mu_);
    int n = 0;
    switch (order) {
      case Order::kAscending:
        for (const auto& kv : by_key_) out[n++] = kv.first;
        break;
      case Order::kDescending:
        for (auto it = by_key_.rbegin(); it != by_key_.rend(); ++it) out[n++] = it->first;
        break;
      case Order::kRead:
        for (const auto& kv : by_read_) out[n++] = kv.second;
        break;
    }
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

  std::mutex mu_;
  std::map<int64_t, Entry> by_key_;   // node addresses are stable: storeslot points into them
  std::map<uint64_t, int64_t> by_read_;
  std::map<DupKey, int64_t> by_dup_;
  int64_t next_key_ = 1;
  uint64_t next_seq_ = 1;
};

Store& the_store() {
  static Store store;
  return store;
}

}  // namespace

int64_t add(const Tlerecord& rec, const char* who, std::string& error) { return the_store().add(rec, who, error); }

BatchResult add_all(const std::deque<Tlerecord>& recs, const char* who, std::string& error) {
  return the_store().add_all(recs, who, error);
}

bool holds(const Tlerecord& rec) { return the_store().holds(dup_key(rec)); }

bool find(int64_t key, Tlerecord& rec) { return the_store().find(key, rec); }
int remove(int64_t key) { return the_store().remove(key); }
void remove_all() { the_store().remove_all(); }
int count() { return the_store().count(); }
int keys(Order order, int64_t* out) { return the_store().keys(order, out); }

}  // namespace tessaly::store
