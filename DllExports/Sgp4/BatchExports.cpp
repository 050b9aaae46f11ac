// Batch propagation: many satellites to one time.
//
// The near-Earth satellites of a batch are propagated in the order of their
// slots in the registry's packed table, whatever order the caller gives
// their keys in: the keys are first mapped to slots, the mapping sorted by
// slot, the kernel run over the table's blocks in sequence and each row
// written to the caller's place for it. Every other key (a deep-space or
// SGP4-XP satellite, a key that names none, a lane the vector path gives up
// on) is propagated afterwards on the scalar path in the caller's order, so
// that statuses and messages come in key order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Sgp4Packed.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tracelog.hpp"

namespace {

using pelorin::Registry;
using pelorin::vec::PackedTable;

constexpr int kRow = 6;  // x, y, z (km), vx, vy, vz (km/s)
// Slots of one block of the packed table: the lanes of one kernel call.
constexpr int kTableBlock = pelorin::vec::kBlock;

// Keys, and slots, go through the registry kKeysPerShare at a time, each
// group under its own read share, so that a writer never waits behind more
// than one group.
constexpr std::size_t kKeysPerShare = 64;
constexpr std::size_t kAheadIndex = 8;

// A key whose satellite has a slot in the packed table: the slot and the
// key's place in the caller's list.
struct Slotted {
  uint32_t slot;
  uint32_t index;
};

// Where the mapping of keys to slots stands between read shares.
struct MapState {
  int32_t previous = -2;  // the last key's slot
  bool follow = true;     // the last key followed the one before (or came first)
  bool sorted = true;     // the slots so far are in rising order
  bool begun = false;     // a share of the mapping has been opened
  // The registry's generation under the mapping's first share: while a
  // later share finds it unchanged, every slot mapped still holds its key's
  // satellite.
  uint64_t generation = 0;
};

// The satellite a key names (or the reason it names none) for the scalar
// path.
struct Found {
  pelorin::Sgp4object* sat = nullptr;
  const char* fail = nullptr;
};

void logfailure(const Found& f) {
  // The row stays as the caller gave it; the message names this key's fault.
  char msg[129];
  pelorin::gpfindfailmsg(f.fail, msg);
  tracelog::error(msg);
}

// One looked-up key into its row on the scalar path; the status of that
// key. fk5: the catalogue was checked once for the whole call.
int32_t propagateone(const Found& f, bool fk5, double ds50UTC, double* row) {
  if (f.sat == nullptr) {
    logfailure(f);
    return 2;
  }
  pelorin::Sgp4object& sat = *f.sat;
  pelorin::Posveltime pvt;
  int32_t err = 0;
  {
    std::lock_guard<pelorin::Satlock> guard(pelorin::hotof(sat).lock);
    const double mse = (ds50UTC - sat.epoch) * 1440.0;
    if (fk5) {
      pelorin::Sgp4UpdateFk5(sat, mse, err, &pvt);
    } else {
      pelorin::Sgp4Update(sat, mse, err, &pvt);
    }
  }
  for (int k = 0; k < 3; ++k) {
    row[k] = err == 0 ? pvt.pos[k] : 0.0;
    row[3 + k] = err == 0 ? pvt.vel[k] : 0.0;
  }
  return err;
}

// --- 1. keys to slots

// Maps keys [first, last) of the caller's `count` under one read share: a
// key whose satellite has a slot goes to `slotted`, any other key's place
// to `rest`. While keys follow their slots (each names the satellite in the
// slot after the previous key's) they are mapped with no lookup; others
// through the table's key index, fetched into the cache kAheadIndex keys
// ahead. `sorted` is cleared when a slot comes below the one before it.
void mapshare(const int64_t* keys, std::size_t first, std::size_t last, std::size_t count, MapState& at,
              std::vector<Slotted>& slotted, std::vector<uint32_t>& rest) {
  pelorin::ReadShare share;
  const Registry& registry = pelorin::registry();
  const PackedTable& table = Registry::table();
  if (!at.begun) {
    at.begun = true;
    at.generation = registry.generation();
  }
  for (std::size_t k = first; k < last; ++k) {
    const int64_t key = keys[k];
    int32_t slot = -1;
    if (at.follow && registry.names(at.previous + 1, key)) {
      slot = at.previous + 1;
    } else {
      if (k + kAheadIndex < count) table.prefetchslotfor(keys[k + kAheadIndex]);
      slot = registry.slotnamed(key);
    }
    if (slot >= 0) {
      if (slot < at.previous) at.sorted = false;
      at.follow = slot == at.previous + 1;
      at.previous = slot;
      slotted.push_back({static_cast<uint32_t>(slot), static_cast<uint32_t>(k)});
    } else {
      at.follow = false;
      rest.push_back(static_cast<uint32_t>(k));
    }
  }
}

// --- 2. into slot order

// Sorts by slot, keeping the keys' order among equal slots: an LSD radix
// sort of 11 bits a pass over the bits the largest slot has (two passes up
// to 4 million slots), a plain sort for short lists.
void sortbyslot(std::vector<Slotted>& v, uint32_t maxslot) {
  if (v.size() < 256) {
    std::stable_sort(v.begin(), v.end(), [](const Slotted& a, const Slotted& b) { return a.slot < b.slot; });
    return;
  }
  constexpr int kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<Slotted> other(v.size());
  std::vector<std::size_t> at(kBuckets);
  for (int shift = 0; shift == 0 || (maxslot >> shift) != 0; shift += kBits) {
    std::fill(at.begin(), at.end(), 0);
    for (const Slotted& s : v) ++at[(s.slot >> shift) & (kBuckets - 1)];
    std::size_t sum = 0;
    for (std::size_t& c : at) sum += std::exchange(c, sum);
    for (const Slotted& s : v) other[at[(s.slot >> shift) & (kBuckets - 1)]++] = s;
    v.swap(other);
  }
}

// --- 3. the table in slot order

// Rows of keys in slot order. The keys of one table block are propagated
// straight on that block's terms when they are at least kDense of its
// slots (lanes whose slots were not asked for are computed and left, each
// lane being independent of the others), two adjacent blocks at a time
// where the kernel takes two; the keys of sparser blocks are gathered, a
// kernel call's lanes at a time, with their columns copied in. What a lane
// writes in its satellite is its last propagation time, under its lock
// (both on the slot's line of the table); its terms are read from the
// table, written only in the registry's write sections.
class SlotRuns {
 public:
  SlotRuns(double ds50UTC, double* posVel, std::vector<uint32_t>& rest) : ds50_(ds50UTC), rows_(posVel), rest_(rest) {}

  // Entries [first, last) of the mapping (whole table blocks) under one
  // read share. When the registry's generation under this share differs
  // from `mappedat` (the mapping's), a writer may have changed slots since
  // the mapping, and each key is checked to name its slot's satellite
  // still. Each succeeded lane's row goes into the caller's rows; the
  // places of keys that no longer name their slot's satellite, and of lanes
  // the vector path gave up on, into `rest`.
  void run(const int64_t* keys, const Slotted* entries, std::size_t first, std::size_t last, uint64_t mappedat) {
    pelorin::ReadShare share;
    const Registry& registry = pelorin::registry();
    const bool checked = registry.generation() != mappedat;
    std::size_t i = first;
    while (i < last) {
      // one or two whole blocks in order (sorted slots: the first and the
      // last of 8 or 16 keys kTableBlock - 1 or 2 kTableBlock - 1 apart)
      if (!checked && entries[i].slot % kTableBlock == 0) {
        const int whole = wholeblocks(entries + i, last - i);
        if (whole > 0) {
          if (pending_ >= 0) flushdense();
          straight(entries + i, whole);
          i += static_cast<std::size_t>(whole) * kTableBlock;
          continue;
        }
      }
      const uint32_t block = entries[i].slot / kTableBlock;
      std::size_t j = i;
      while (j < last && j - i < kGroup && entries[j].slot / kTableBlock == block) ++j;
      int taken = 0;
      for (std::size_t k = i; k < j; ++k) {
        const Slotted& e = entries[k];
        if (checked && !registry.names(static_cast<int32_t>(e.slot), keys[e.index])) {
          rest_.push_back(e.index);
          continue;
        }
        __builtin_prefetch(rows_ + std::size_t{e.index} * kRow, 1);
        group_[taken++] = e;
      }
      if (taken >= kDense) {
        dense(block, taken);
      } else {
        for (int k = 0; k < taken; ++k) gather(group_[k]);
      }
      i = j;
    }
    if (pending_ >= 0) flushdense();
    if (gathered_ > 0) flushgathered();
  }

 private:
  // How many whole table blocks (2, 1 or 0) the n entries from e (sorted,
  // e->slot a block's first) begin with: entry i of a whole block holds
  // the block's slot i, each slot once (a key given twice, with another of
  // the block left out, is no whole block).
  static int wholeblocks(const Slotted* e, std::size_t n) {
    const auto whole = [e, n](std::size_t lanes) {
      if (n < lanes) return false;
      for (std::size_t i = 1; i < lanes; ++i)
        if (e[i].slot != e->slot + i) return false;
      return true;
    };
    if (whole(2 * kTableBlock)) return 2;
    if (whole(kTableBlock)) return 1;
    return 0;
  }

  // The kernel straight on `blocks` whole table blocks whose keys are e.
  void straight(const Slotted* e, int blocks) {
    const int lanes = blocks * kTableBlock;
    for (int i = 0; i < lanes; ++i) {
      __builtin_prefetch(rows_ + std::size_t{e[i].index} * kRow, 1);
      kernel_.settime(i, stamp(static_cast<int32_t>(e[i].slot)));
    }
    const PackedTable::Block& a = table_.block(static_cast<int32_t>(e->slot));
    const uint32_t ok = blocks == 2 ? kernel_.propagatetwo(a.terms, table_.block(static_cast<int32_t>(e->slot) + kTableBlock).terms)
                                    : kernel_.propagate(a.terms, kTableBlock);
    for (int i = 0; i < lanes; ++i) putrow(ok, i, 0, e[i].index);
  }

  static constexpr std::size_t kGroup = 4 * kTableBlock;  // keys of one block taken at once (duplicates)
  struct Dense {
    uint32_t block = 0;
    uint32_t want = 0;  // lanes asked for
    int count = 0;      // keys (duplicates included)
    struct {
      int lane;
      uint32_t index;
    } keys[kGroup];
  };

  static constexpr int kDense = 4;

  // Keys in the slots of table block `block`, group_[0, taken): each slot's
  // time (the last propagation time stamped), duplicates noted.
  void dense(uint32_t block, int taken) {
    const int half = pending_ >= 0 && block == static_cast<uint32_t>(pending_) + 1 ? 1 : 0;
    if (pending_ >= 0 && half == 0) flushdense();
    Dense& d = dense_[half];
    d.block = block;
    d.count = 0;
    d.want = 0;
    for (int k = 0; k < taken; ++k) {
      const Slotted& e = group_[k];
      const int lane = static_cast<int>(e.slot % kTableBlock);
      if ((d.want >> lane & 1u) == 0) {
        d.want |= 1u << lane;
        settime(half * kTableBlock + lane, static_cast<int32_t>(e.slot));
      }
      d.keys[d.count++] = {lane, e.index};
    }
    for (int lane = 0; lane < kTableBlock; ++lane)
      if ((d.want >> lane & 1u) == 0) kernel_.settime(half * kTableBlock + lane, 0.0);
    if (half == 1) {
      const PackedTable::Block& a = table_.block(static_cast<int32_t>(dense_[0].block) * kTableBlock);
      const PackedTable::Block& b = table_.block(static_cast<int32_t>(block) * kTableBlock);
      const uint32_t ok = kernel_.propagatetwo(a.terms, b.terms);
      putdense(dense_[0], ok, 0);
      putdense(dense_[1], ok >> kTableBlock, kTableBlock);
      pending_ = -1;
    } else {
      pending_ = static_cast<int64_t>(block);
    }
  }

  // The block waiting for a neighbour, alone.
  void flushdense() {
    const Dense& d = dense_[0];
    const uint32_t ok = kernel_.propagate(table_.block(static_cast<int32_t>(d.block) * kTableBlock).terms, kTableBlock);
    putdense(d, ok, 0);
    pending_ = -1;
  }

  void putdense(const Dense& d, uint32_t ok, int lane0) {
    for (int k = 0; k < d.count; ++k) putrow(ok, d.keys[k].lane, lane0, d.keys[k].index);
  }

  // A key of a sparse block into the next gathered lane.
  void gather(const Slotted& e) {
    if (gathered_ == kTableBlock) flushgathered();
    gatheredkeys_[gathered_] = e;
    stampgathered(gathered_, static_cast<int32_t>(e.slot));
    ++gathered_;
  }

  void flushgathered() {
    if (pending_ >= 0) flushdense();  // (its times share the kernel's lanes)
    for (int i = 0; i < gathered_;) {
      const int32_t s = static_cast<int32_t>(gatheredkeys_[i].slot);
      const int column = s % kTableBlock;
      int len = 1;
      while (i + len < gathered_ && column + len < kTableBlock &&
             gatheredkeys_[i + len].slot == static_cast<uint32_t>(s + len))
        ++len;
      kernel_.setrun(i, table_.block(s).terms, column, len);
      i += len;
    }
    for (int i = 0; i < gathered_; ++i) kernel_.settime(i, gatheredtime_[i]);
    const uint32_t ok = kernel_.propagate(gathered_);
    for (int i = 0; i < gathered_; ++i) putrow(ok, i, 0, gatheredkeys_[i].index);
    gathered_ = 0;
  }

  // Stamps slot s's last propagation time and gives lane `lane` its time.
  void settime(int lane, int32_t s) { kernel_.settime(lane, stamp(s)); }
  void stampgathered(int at, int32_t s) { gatheredtime_[at] = stamp(s); }
  double stamp(int32_t s) {
    const double t = (ds50_ - table_.epoch(s)) * 1440.0;
    pelorin::Sathot& hot = table_.hot(s);
    std::lock_guard<pelorin::Satlock> guard(hot.lock);
    hot.lastmse = t;
    return t;
  }

  // Lane `lane` (of the half from lane0) into the row of key place
  // `index` when it succeeded, else that place to the scalar path.
  void putrow(uint32_t ok, int lane, int lane0, uint32_t index) {
    if (((ok >> lane) & 1u) == 0) {
      rest_.push_back(index);
      return;
    }
    double* row = rows_ + std::size_t{index} * kRow;
    for (int c = 0; c < 3; ++c) {
      row[c] = kernel_.pos(lane0 + lane, c);
      row[3 + c] = kernel_.vel(lane0 + lane, c);
    }
  }

  const PackedTable& table_ = Registry::table();
  double ds50_;
  double* rows_;
  std::vector<uint32_t>& rest_;
  Slotted group_[kGroup];
  Dense dense_[2];
  int64_t pending_ = -1;  // a dense block waiting for its neighbour
  Slotted gatheredkeys_[kTableBlock];
  double gatheredtime_[kTableBlock];
  int gathered_ = 0;
  pelorin::vec::NearBlock kernel_;
};

// --- 4. the other keys, in the caller's order

// The keys at places `places` (ascending) on the scalar path, under a read
// share a group; the status of the last one.
int32_t scalarrows(const int64_t* keys, const std::vector<uint32_t>& places, bool fk5, double ds50UTC,
                   double* posVel) {
  int32_t status = 0;
  for (std::size_t first = 0; first < places.size(); first += kKeysPerShare) {
    pelorin::ReadShare share;
    const Registry& registry = pelorin::registry();
    for (std::size_t i = first; i < std::min(places.size(), first + kKeysPerShare); ++i) {
      const uint32_t k = places[i];
      Found f;
      f.sat = registry.find(keys[k], f.fail);
      status = propagateone(f, fk5, ds50UTC, posVel + std::size_t{k} * kRow);
    }
  }
  return status;
}

int32_t allsats(const int64_t* satKeys, int32_t n, double ds50UTC, double* posVel) {
  if (n < 1) return 0;
  if (satKeys == nullptr || posVel == nullptr) {
    tracelog::error("PelorinAllSats: No key or output array given");
    return 2;
  }
  const auto count = static_cast<std::size_t>(n);
  const bool fk5 = pelorin::Sgp4CatalogueOk();
  std::vector<uint32_t> rest;
  if (fk5) {
    // the vector path runs only under FK5
    std::vector<Slotted> slotted;
    slotted.reserve(count);
    MapState at;
    for (std::size_t first = 0; first < count; first += kKeysPerShare)
      mapshare(satKeys, first, std::min(count, first + kKeysPerShare), count, at, slotted, rest);
    if (!at.sorted) {
      uint32_t maxslot = 0;
      for (const Slotted& s : slotted) maxslot = std::max(maxslot, s.slot);
      sortbyslot(slotted, maxslot);
    }
    const std::size_t mapped = rest.size();
    SlotRuns runs(ds50UTC, posVel, rest);
    for (std::size_t first = 0; first < slotted.size();) {
      // groups of whole table blocks
      std::size_t last = std::min(slotted.size(), first + kKeysPerShare);
      while (last < slotted.size() && last < first + 4 * kKeysPerShare &&
             slotted[last].slot / kTableBlock == slotted[last - 1].slot / kTableBlock)
        ++last;
      runs.run(satKeys, slotted.data(), first, last, at.generation);
      first = last;
    }
    if (rest.size() != mapped) {
      // the places the table runs gave back (in slot order) among the others
      std::sort(rest.begin() + static_cast<std::ptrdiff_t>(mapped), rest.end());
      std::inplace_merge(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(mapped), rest.end());
    }
  } else {
    rest.resize(count);
    for (std::size_t k = 0; k < count; ++k) rest[k] = static_cast<uint32_t>(k);
  }
  const int32_t status = scalarrows(satKeys, rest, fk5, ds50UTC, posVel);
  // the status of the last key
  return !rest.empty() && rest.back() == count - 1 ? status : 0;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t PelorinAllSats(const int64_t* satKeys, int32_t numOfSats, double ds50UTC, double* posVel) {
  try {
    return allsats(satKeys, numOfSats, ds50UTC, posVel);
  } catch (...) {
    tracelog::error("PelorinAllSats: Internal failure (out of memory).");
    return 2;
  }
}

}  // extern "C"
