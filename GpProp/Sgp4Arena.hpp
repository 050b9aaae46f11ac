// Where the records of deep-space satellites live: chunks of their own, in
// the order the satellites are set up.
//
// A batch propagates its deep-space keys one after another on the scalar
// path, each reading about a kilobyte of its satellite object and deep-space
// record. On the general heap those records sit among every other
// satellite's (one deep-space satellite in several), so each row meets new
// pages and lines the processor could not fetch ahead; kept together, the
// deep-space satellites of a catalogue are a few megabytes read in order.
//
// Sgp4object takes this storage when created with `new (arena::deepspace)`,
// Deepspacein always; both give it back through their own operator delete.
// AddressSanitizer builds use the general heap instead, so that the
// sanitizer sees every record's life.
#pragma once

#include <cstddef>

namespace pelorin::arena {

// The placement tag of a deep-space satellite object.
struct DeepSpace {
  explicit DeepSpace() = default;
};
inline constexpr DeepSpace deepspace{};

// Whether records come from the chunks (false in AddressSanitizer builds).
bool inuse();

// `bytes` of storage aligned to 64 bytes; throws std::bad_alloc when no
// chunk can be had.
void* take(std::size_t bytes);
// Gives back storage of `bytes` that take returned. False when p is not the
// arena's (the caller frees it where it came from).
bool give(void* p, std::size_t bytes) noexcept;

// Bytes the arena holds from the system and bytes given out now (0 when it
// is not in use).
std::size_t heldbytes();
std::size_t usedbytes();

}  // namespace pelorin::arena
