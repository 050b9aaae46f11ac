#include "Sgp4Arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "hestal_internal.hpp"
#include "never_destroyed.hpp"
#include "sanitizers.hpp"

// AddressSanitizer watches allocations of the general heap alone.
#define PELORIN_ARENA_OFF WENDREL_ASAN

namespace pelorin::arena {
namespace {

constexpr std::size_t kChunk = std::size_t{2} << 20;  // aligned to its size: a record's chunk is its address masked
constexpr std::size_t kGrain = 64;                    // every record starts on a cache line
constexpr std::size_t kLargest = 4096;                // records above this come from the heap
constexpr std::size_t kClasses = kLargest / kGrain;

constexpr std::size_t rounded(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain * kGrain; }

// One region aligned to its size, from the system. Freed records are reused;
// the chunks are returned once no record is left (Arena::restart).
std::byte* newchunk() {
  // map twice the size and keep the aligned half
  void* raw = mmap(nullptr, 2 * kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kChunk - 1) & ~(kChunk - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const std::uintptr_t tail = start + 2 * kChunk - (aligned + kChunk); tail > 0) {
    munmap(reinterpret_cast<void*>(aligned + kChunk), tail);
  }
  // (Pages are only resident once records reach them. Huge pages were
  // measured: 2-3 % faster rows for 20 % more memory a satellite.)
  return reinterpret_cast<std::byte*>(aligned);
}

class Arena {
 public:
  void* take(std::size_t bytes) {
    const std::size_t size = rounded(bytes);
    if (size > kLargest) return ::operator new(bytes, std::align_val_t{kGrain});
    std::lock_guard hold(mutex_);
    FreeRecord*& head = free_[size / kGrain - 1];
    if (head != nullptr) {
      FreeRecord* r = head;
      head = r->next;
      used_ += size;
      return r;
    }
    if (static_cast<std::size_t>(end_ - next_) < size) {
      chunks_.reserve(chunks_.size() + 1);  // (may throw, before a chunk is mapped)
      std::byte* chunk = newchunk();
      if (chunk == nullptr) throw std::bad_alloc();
      chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk), chunk);
      next_ = chunk;
      end_ = chunk + kChunk;  // the rest of the previous chunk is left unused
    }
    void* r = next_;
    next_ += size;
    used_ += size;
    return r;
  }

  bool give(void* p, std::size_t bytes) noexcept {
    const std::size_t size = rounded(bytes);
    if (p == nullptr || size > kLargest) return false;
    auto* base = reinterpret_cast<std::byte*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunk - 1));
    std::lock_guard hold(mutex_);
    if (!std::binary_search(chunks_.begin(), chunks_.end(), base)) return false;
    used_ -= size;
    if (used_ == 0) {
      restart();
      return true;
    }
    auto* r = static_cast<FreeRecord*>(p);
    FreeRecord*& head = free_[size / kGrain - 1];
    r->next = head;
    head = r;
    return true;
  }

  // With no record left (every deep-space satellite removed), the chunks go
  // back to the system, all but the current one, from whose start the next
  // records are taken.
  void restart() {
    std::byte* keep = end_ - kChunk;
    for (std::byte* chunk : chunks_)
      if (chunk != keep) munmap(chunk, kChunk);
    madvise(keep, kChunk, MADV_DONTNEED);  // its pages too (zero again when next touched)
    chunks_.assign(1, keep);
    free_.fill(nullptr);
    next_ = keep;
    end_ = keep + kChunk;
  }

  std::size_t held() {
    std::lock_guard hold(mutex_);
    return chunks_.size() * kChunk;
  }
  std::size_t used() {
    std::lock_guard hold(mutex_);
    return used_;
  }

 private:
  struct FreeRecord {
    FreeRecord* next;
  };
  // A leaf lock (nothing else is taken while it is held), which a fork holds.
  hestal::ProcessMutex mutex_;
  std::vector<std::byte*> chunks_;  // sorted
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::array<FreeRecord*, kClasses> free_{};  // freed records by size, last freed first
  std::size_t used_ = 0;
};

// Never destroyed: records are given back by threads still running at exit.
Arena& thearena() {
  static common::NeverDestroyed<Arena> arena;
  return arena.value;
}
// Made at load time, so that its fork registration stands before any thread
// can take its lock.
[[maybe_unused]] Arena& g_arena_at_load = thearena();

}  // namespace

bool inuse() { return !PELORIN_ARENA_OFF; }

void* take(std::size_t bytes) {
  if constexpr (PELORIN_ARENA_OFF) return ::operator new(bytes, std::align_val_t{kGrain});
  return thearena().take(bytes);
}

bool give(void* p, std::size_t bytes) noexcept {
  if constexpr (PELORIN_ARENA_OFF) return false;
  return thearena().give(p, bytes);
}

std::size_t heldbytes() { return PELORIN_ARENA_OFF ? 0 : thearena().held(); }
std::size_t usedbytes() { return PELORIN_ARENA_OFF ? 0 : thearena().used(); }

}  // namespace pelorin::arena
