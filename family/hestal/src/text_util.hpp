// Bounded reading and writing of the family's text buffers.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "hestal.h"
#include "hestal_internal.hpp"

namespace hestal {

// kTextLen, kBufLen, bounded and put_text are in hestal_internal.hpp.

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string to_upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

// The line reader, read_line, is exported: see hestal.h.

// Records a failure as the family's last error text.
inline void log_error(std::string_view text) {
  tracelogerror(text.data(), static_cast<int>(std::min(text.size(), kTextLen)));
}

}  // namespace hestal
