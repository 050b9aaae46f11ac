// Bounded text input of libhorvik.
#include <algorithm>
#include <cstring>
#include <string>

#include "hestal.h"
#include "horvik_internal.hpp"

namespace horvik {

// Stops at the first NUL within n bytes, else takes all n; a null pointer gives an empty view.
std::string_view boundedview(const char* p, std::size_t n) {
  if (p == nullptr) return {};
  const void* z = std::memchr(p, '\0', n);
  return {p, z ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : n};
}

}  // namespace horvik
