// Bounded reading and writing of the family's text buffers.
#pragma once

#include <algorithm>
#include <cstring>
#include <istream>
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

// Longest line a reader consumes before it gives up on a file (a device
// without line ends would otherwise be read for ever).
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

enum class LineRead { ok, eof, too_long };

// One line of a stream without its line end, cut to `keep` characters.
inline LineRead read_line(std::istream& in, std::string& line, std::size_t keep = kTextLen) {
  line.clear();
  std::size_t n = 0;
  bool any = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') return LineRead::ok;
    if (++n > kMaxLine) return LineRead::too_long;
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  return any ? LineRead::ok : LineRead::eof;
}

// Records a failure as the family's last error text.
inline void log_error(std::string_view text) {
  tracelogerror(text.data(), static_cast<int>(std::min(text.size(), kTextLen)));
}

}  // namespace hestal
