// The process-wide satellite registry and its address-key path.
#pragma once

#include <cstdint>
#include <memory>

#include "Sgp4Types.hpp"
#include "wendrel_export.h"

namespace pelorin {

// Lookup: the key's satellite or null; always begins a read share, which the
// caller ends with gpendread. msg (128 characters + zero) receives the
// reason of a failure; it is left as it is when the key is found.
WENDREL_EXPORT Sgp4object* gpfindrecptr(int64_t key, char* msg = nullptr);
// The same lookup under a read share the caller holds already (a share is
// never taken twice: a waiting writer would keep the second one out). On
// failure `fail` is the reason, a fixed text, which gpfindfailmsg turns into
// the 128-character message.
WENDREL_EXPORT Sgp4object* gpfindheld(int64_t key, const char*& fail);
WENDREL_EXPORT void gpfindfailmsg(const char* fail, char* msg);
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
