// The packed table beside the satellite registry: the terms the near-Earth
// vector kernel reads, for every installed satellite it propagates, laid out
// as the kernel's lanes read them (blocks of kBlock slots, one field of the
// block's satellites a row, satellites installed one after another in
// adjacent slots).
//
// It is written only under the registry's write side, in the same write
// section that installs, replaces or removes a satellite, so a reader under
// a read share finds the terms of the satellite the registry holds for the
// key, never a mix of old and new. A batch reads consecutive satellites'
// terms from here (a whole block straight into the kernel) instead of
// gathering them from each satellite record; everything else keeps reading
// the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sgp4Types.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "never_destroyed.hpp"
#include "sanitizers.hpp"

namespace pelorin {
class Registry;
}

// Builds that check the registry's invariants as they run: debug builds and
// the sanitizer builds (whatever their optimisation).
#if !defined(NDEBUG) || WENDREL_ASAN || WENDREL_TSAN
#define PELORIN_CHECKED_REGISTRY 1
#else
#define PELORIN_CHECKED_REGISTRY 0
#endif

namespace pelorin::vec {

// Ends the process with a message: a broken invariant of the registry's
// (checked builds).
[[noreturn]] void registryfault(const char* what);

// Checked builds: ends the process when the calling thread reads what the
// registry's write sections change (`what`) without a read share or the
// write side. Nothing in other builds.
inline void readheld(const char* what) {
  if constexpr (PELORIN_CHECKED_REGISTRY) {
    if (dmareadheld() == 0) registryfault(what);
  }
}

class PackedTable {
 public:
  struct alignas(64) Block {
    NearBlock::Terms terms{};
    double epoch[kBlock]{};
    int64_t key[kBlock]{};
    Sgp4object* sat[kBlock]{};  // none: a free slot
    bool addresskey[kBlock]{};
    // The slots' satellites' locks and last times, a cache line each (two
    // threads on two satellites never share one), written under the locks
    // by readers of the table.
    struct alignas(64) HotLine {
      Sathot hot;
    };
    mutable HotLine hot[kBlock]{};
  };

  // Under a read share.
  // The slot of sat, or -1 when it has none.
  int32_t slotof(const Sgp4object& sat) const {
    readheld("a satellite's slot read without a read share");
    const int32_t s = sat.packedslot.get();
    return s >= 0 && s < end_ && block(s).sat[s % kBlock] == &sat ? s : -1;
  }
  // The satellite in slot s when it is the one installed for key, else none.
  Sgp4object* holding(int32_t s, int64_t key) const {
    readheld("a slot's key read without a read share");
    if (s < 0 || s >= end_) return nullptr;
    const Block& b = block(s);
    return b.key[s % kBlock] == key ? b.sat[s % kBlock] : nullptr;
  }
  Sgp4object* satellite(int32_t s) const { return block(s).sat[s % kBlock]; }
  bool addresskey(int32_t s) const { return block(s).addresskey[s % kBlock]; }
  Sathot& hot(int32_t s) const {
    readheld("a slot's lock reached without a read share");
    return block(s).hot[s % kBlock].hot;
  }
  double epoch(int32_t s) const { return block(s).epoch[s % kBlock]; }
  const Block& block(int32_t s) const {
    readheld("a slot run read without a read share");
    return blocks_[static_cast<std::size_t>(s / kBlock)];
  }

  // Slots [0, slots()) have been given (some may be free again).
  int32_t slots() const {
    readheld("the table's extent read without a read share");
    return end_;
  }

  // The slot given for key (-1: none), and whether it was given as an
  // address key: one probe of an index kept beside the slots, for batches
  // that look keys up in any order. Which satellite a key names is still
  // decided as Registry::names decides it.
  int32_t slotfor(int64_t key, bool& addresskey) const {
    readheld("the key index read without a read share");
    if (index_.empty()) return -1;
    for (std::size_t i = home(key);; i = (i + 1) & (index_.size() - 1)) {
      const IndexEntry& e = index_[i];
      if (e.slot < 0) return -1;
      if (e.key == key) {
        addresskey = e.addresskey;
        return e.slot;
      }
    }
  }
  // Fetches into the cache where slotfor(key) begins.
  void prefetchslotfor(int64_t key) const {
    readheld("the key index read without a read share");
    if (!index_.empty()) __builtin_prefetch(&index_[home(key)]);
  }

  // Bytes held (for the record of memory a satellite).
  std::size_t bytes() const {
    return blocks_.capacity() * sizeof(Block) + free_.capacity() * sizeof(int32_t) +
           index_.capacity() * sizeof(IndexEntry);
  }

 private:
  // The registry's write sections alone change the table, under the write
  // side. `put` gives a satellite the vector path propagates (vectornear) a
  // slot holding its terms and its Sathot line (the record's last time
  // moves in), or none when the table cannot grow (the satellite is then
  // read from its record); `drop` frees the slot of a satellite that is
  // about to go; `clear` frees all, while the satellites are alive. A
  // satellite leaving its slot takes its last time back into its record.
  friend class pelorin::Registry;
  void put(int64_t key, Sgp4object& sat, bool addresskey);
  void drop(Sgp4object& sat);
  void clear();
  // `sat` in place of `old` (about to go) for the key, in old's slot.
  void replace(Sgp4object& old, int64_t key, Sgp4object& sat, bool addresskey);

  std::vector<Block> blocks_;
  void write(int32_t s, int64_t key, Sgp4object& sat, bool addresskey);
  // sat leaves slot s, taking its last time back into its record.
  void leave(int32_t s, Sgp4object& sat);
  void release(int32_t s);

  std::vector<int32_t> free_;  // freed slots, a heap with the lowest first
  int32_t end_ = 0;            // slots [0, end_) have been given

  // The key index: open addressing with linear probing over a power of two
  // of entries, at most half of them used (grown with the blocks, so that
  // entering a key never allocates); slot -1 marks an empty entry.
  struct IndexEntry {
    int64_t key = 0;
    int32_t slot = -1;
    bool addresskey = false;
  };
  std::size_t home(int64_t key) const {
    const uint64_t h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & (index_.size() - 1);
  }
  bool reserveindex(std::size_t slots);
  void index(int64_t key, int32_t s, bool addresskey);
  void unindex(int64_t key);
  std::vector<IndexEntry> index_;
};

// The process's table, beside the registry (guarded as the registry is).
// Inline: every propagation's lock goes through hotof. Never destroyed:
// threads still inside a batch at exit read it.
inline PackedTable& packedtable() {
  static common::NeverDestroyed<PackedTable> table;
  return table.value;
}

}  // namespace pelorin::vec

namespace pelorin {

// The lock and last propagation time of obj: its slot's in the packed table,
// or its own. The slot is given and taken only under the registry's write
// side, so under a read share (or for a satellite not installed) the answer
// holds until the share ends.
inline Sathot& hotof(Sgp4object& obj) {
  const int32_t s = obj.packedslot.get();
  if constexpr (PELORIN_CHECKED_REGISTRY) {
    if (s >= 0 && vec::packedtable().slotof(obj) != s) vec::registryfault("a satellite's slot does not hold it");
  }
  return s >= 0 ? vec::packedtable().hot(s) : obj.ownhot;
}
inline const Sathot& hotof(const Sgp4object& obj) { return hotof(const_cast<Sgp4object&>(obj)); }

}  // namespace pelorin
