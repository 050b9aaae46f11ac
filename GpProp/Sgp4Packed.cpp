// The packed table of the vector kernel's terms.
#include "Sgp4Packed.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>

namespace pelorin::vec {

void registryfault(const char* what) {
  std::fprintf(stderr, "pelorin: registry check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

// Sizes the index to the smallest power of two, at least 16, that is no less than twice `slots`,
// which keeps it at most half full. For example, 100 slots give 256 entries. Every live entry is
// then entered again. If the new vector throws, `index_` is left as it was.
bool PackedTable::reserveindex(std::size_t slots) {
  std::size_t size = 16;
  while (size < 2 * slots) size *= 2;
  if (size <= index_.size()) return true;
  std::vector<IndexEntry> old(size);  // may throw; nothing changed then
  old.swap(index_);
  for (const IndexEntry& e : old)
    if (e.slot >= 0) index(e.key, e.slot, e.addresskey);
  return true;
}

// Linear probing from the key's home, wrapping by mask. It overwrites the entry with the same key,
// or the first empty one. The half-full rule guarantees an empty entry exists, so the loop ends.
void PackedTable::index(int64_t key, int32_t s, bool addresskey) {
  for (std::size_t i = home(key);; i = (i + 1) & (index_.size() - 1)) {
    IndexEntry& e = index_[i];
    if (e.slot < 0 || e.key == key) {
      e = {key, s, addresskey};
      return;
    }
  }
}

void PackedTable::unindex(int64_t key) {
  const std::size_t mask = index_.size() - 1;
  std::size_t i = home(key);
  while (index_[i].slot >= 0 && index_[i].key != key) i = (i + 1) & mask;
  if (index_[i].slot < 0) return;
  // backward shift: later entries of the probe run move up into the gap
  for (std::size_t j = (i + 1) & mask; index_[j].slot >= 0; j = (j + 1) & mask) {
    const std::size_t h = home(index_[j].key);
    // Entry j may fill the gap at i only when its home lies outside the cyclic range (i, j].
    // Otherwise it would move ahead of its own home.
    const bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
    if (movable) {
      index_[i] = index_[j];
      i = j;
    }
  }
  index_[i] = IndexEntry{};
}

void PackedTable::write(int32_t s, int64_t key, Sgp4object& sat, bool addresskey) {
  Block& b = blocks_[static_cast<std::size_t>(s / kBlock)];
  const int lane = s % kBlock;
  // A different key left in this lane is taken out of the index first, so the index never names a
  // slot holding another key.
  if (b.sat[lane] != nullptr && b.key[lane] != key) unindex(b.key[lane]);
  index(key, s, addresskey);
  NearBlock::fill(b.terms, lane, sat);
  b.epoch[lane] = sat.epoch;
  b.key[lane] = key;
  b.sat[lane] = &sat;
  b.addresskey[lane] = addresskey;
  b.hot[lane].hot.lastmse = sat.ownhot.lastmse;
  sat.packedslot.set(s);
}

void PackedTable::leave(int32_t s, Sgp4object& sat) {
  // Before the slot is given up, the slot's last propagation time goes back into the record, so
  // `hotof` sees it there afterwards.
  sat.ownhot.lastmse = hot(s).lastmse;
  sat.packedslot.set(-1);
}

void PackedTable::replace(Sgp4object& old, int64_t key, Sgp4object& sat, bool addresskey) {
  const int32_t s = slotof(old);
  if (s >= 0) leave(s, old);
  old.packedslot.set(-1);
  sat.packedslot.set(-1);
  // Only a `vectornear` satellite can keep the old slot. Otherwise the slot is freed and `put`
  // decides.
  if (s >= 0 && sat.vectornear) {
    write(s, key, sat, addresskey);  // the same place as before
    return;
  }
  if (s >= 0) release(s);
  put(key, sat, addresskey);
}

void PackedTable::put(int64_t key, Sgp4object& sat, bool addresskey) {
  sat.packedslot.set(-1);
  if (!sat.vectornear) return;
  int32_t s;
  if (!free_.empty()) {
    // the lowest free slot, so that satellites entered again in their
    // order take adjacent slots in that order
    std::pop_heap(free_.begin(), free_.end(), std::greater<>());
    s = free_.back();
    free_.pop_back();
  } else {
    try {
      // Capacity for `free_` and the index is reserved before a block is added, so `release` and
      // `index` later stay within it. On `bad_alloc` the satellite keeps `packedslot` at -1 and is
      // read from its record.
      if (static_cast<std::size_t>(end_) == blocks_.size() * kBlock) {
        // drop never allocates, nor does entering a key in the index
        free_.reserve((blocks_.size() + 1) * kBlock);
        reserveindex((blocks_.size() + 1) * kBlock);
        blocks_.emplace_back();
      }
    } catch (const std::bad_alloc&) {
      return;
    }
    s = end_++;
  }
  write(s, key, sat, addresskey);
}

void PackedTable::drop(Sgp4object& sat) {
  const int32_t s = slotof(sat);
  if (s >= 0) leave(s, sat);
  sat.packedslot.set(-1);
  if (s >= 0) release(s);
}

void PackedTable::release(int32_t s) {
  Block& b = blocks_[static_cast<std::size_t>(s / kBlock)];
  unindex(b.key[s % kBlock]);
  b.key[s % kBlock] = 0;
  b.sat[s % kBlock] = nullptr;
  try {
    free_.push_back(s);  // within the capacity put reserved, unless that failed
    std::push_heap(free_.begin(), free_.end(), std::greater<>());
  } catch (const std::bad_alloc&) {
    // the slot stays unused
  }
}

void PackedTable::clear() {
  // Occupied slots hand their last times back before the storage is swapped away. Swapping, rather
  // than clearing, also returns the memory.
  for (int32_t s = 0; s < end_; ++s)
    if (Sgp4object* sat = block(s).sat[s % kBlock]; sat != nullptr) leave(s, *sat);
  std::vector<Block>().swap(blocks_);
  std::vector<int32_t>().swap(free_);
  std::vector<IndexEntry>().swap(index_);
  end_ = 0;
}

}  // namespace pelorin::vec
