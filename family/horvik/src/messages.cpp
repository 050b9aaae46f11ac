// Messages and bounded text input of libhorvik.
#include <algorithm>
#include <cstring>
#include <string>

#include "hestal.h"
#include "horvik_internal.hpp"

namespace horvik {

void logerror(std::string_view proc, std::string_view text) noexcept {
  // A fixed buffer: reporting never allocates, so it cannot fail.
  char msg[HESTAL_BUF_LEN];
  std::size_t n = 0;
  auto put = [&](std::string_view s) {
    const std::size_t k = std::min(s.size(), static_cast<std::size_t>(HESTAL_TEXT_LEN) - n);
    std::memcpy(msg + n, s.data(), k);
    n += k;
  };
  put(proc);
  put(": ");
  put(text);
  msg[n] = '\0';
  tracelogerror(msg, static_cast<int>(n));
}

std::string_view boundedview(const char* p, std::size_t n) {
  if (p == nullptr) return {};
  const void* z = std::memchr(p, '\0', n);
  return {p, z ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : n};
}

}  // namespace horvik
