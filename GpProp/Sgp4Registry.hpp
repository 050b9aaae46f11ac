// The process-wide satellite registry and its address-key path.
#pragma once

#include <cstdint>
#include <memory>

#include "Sgp4Types.hpp"
#include "wendrel_export.h"

namespace pelorin {

// Lookup: the key's satellite or null; always begins a read share, which the
// caller ends with gpendread. msg (128 characters + zero) receives the
// reason of a failure.
WENDREL_EXPORT Sgp4object* gpfindrecptr(int64_t key, char* msg = nullptr);
WENDREL_EXPORT void gpbeginread();
WENDREL_EXPORT void gpendread();

// Adds a node for the key owning `sat` (registry key) or installing it in
// the block (address key). 2 when the key is present (sat is released).
WENDREL_EXPORT int32_t gpaddnode(int64_t key, std::unique_ptr<Sgp4object> sat);
// `missing`, when given, tells whether a failure was a key without a node.
WENDREL_EXPORT int32_t gpremovenode(int64_t key, bool* missing = nullptr);
WENDREL_EXPORT int32_t gpemptytree();
WENDREL_EXPORT int32_t gpgetnumoftreenodes();
WENDREL_EXPORT bool gptreeisempty();
WENDREL_EXPORT int32_t RemoveDMA(int64_t key);
WENDREL_EXPORT bool gpelsettype(int32_t kind);
WENDREL_EXPORT void freesgp4objbuf(Sgp4object& obj);

// Ends a read share when it goes out of scope.
struct ReadShare {
  ReadShare() = default;
  ReadShare(const ReadShare&) = delete;
  ReadShare& operator=(const ReadShare&) = delete;
  ~ReadShare() { gpendread(); }
};

}  // namespace pelorin
