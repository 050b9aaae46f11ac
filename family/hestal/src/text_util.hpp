// Bounded reading and writing of the family's text buffers.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "hestal.h"

namespace hestal {

constexpr std::size_t kTextLen = HESTAL_TEXT_LEN;
constexpr std::size_t kBufLen = HESTAL_BUF_LEN;

// A caller's text up to its first zero byte or `limit` characters.
inline std::string_view bounded(const char* text, std::size_t limit = kTextLen) {
  if (text == nullptr) return {};
  return {text, strnlen(text, limit)};
}

// Writes text into a 513-byte buffer: zero-filled, at most 512 characters.
inline void put_text(char* out, std::string_view text) {
  if (out == nullptr) return;
  std::memset(out, 0, kBufLen);
  const std::size_t n = std::min(text.size(), kTextLen);
  if (n > 0) std::memcpy(out, text.data(), n);
}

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
