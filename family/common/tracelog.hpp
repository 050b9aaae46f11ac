// Recording of the family's last error and information texts from C++: the
// texts go to tracelogerror / traceloginfo (libhestal), which keep at most
// HESTAL_TEXT_LEN characters. Header only, included through each library's
// private include path; nothing here is exported.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "hestal.h"

namespace tracelog {

// Width of the propagator's fixed-column messages.
inline constexpr std::size_t kMessageWidth = 128;

namespace detail {

inline int kept(std::string_view text) {
  return static_cast<int>(std::min(text.size(), static_cast<std::size_t>(HESTAL_TEXT_LEN)));
}

// The parts one after the other in a fixed buffer, cut at HESTAL_TEXT_LEN
// characters: composing never allocates, so reporting cannot fail.
template <class Record>
void record(Record put, std::initializer_list<std::string_view> parts) noexcept {
  char msg[HESTAL_BUF_LEN];
  std::size_t n = 0;
  for (std::string_view part : parts) {
    const std::size_t k = std::min(part.size(), static_cast<std::size_t>(HESTAL_TEXT_LEN) - n);
    if (k > 0) std::memcpy(msg + n, part.data(), k);
    n += k;
  }
  msg[n] = '\0';
  put(msg, static_cast<int>(n));
}

}  // namespace detail

// Records a text as the last error / information text.
inline void error(std::string_view text) noexcept { tracelogerror(text.data(), detail::kept(text)); }
inline void info(std::string_view text) noexcept { traceloginfo(text.data(), detail::kept(text)); }

// Records "<who>: <what>" as the last error text (most procedures name
// themselves so in their texts).
inline void error(std::string_view who, std::string_view what) noexcept {
  detail::record(tracelogerror, {who, ": ", what});
}
// Records lead before the last error text, which a procedure the caller
// called recorded (filereadrec naming the file, the line and what it
// refused): the caller's words without losing the reason.
inline void pass_on(std::string_view lead) noexcept {
  char last[HESTAL_BUF_LEN];
  GetLastErrMsg(last);
  detail::record(tracelogerror, {lead, std::string_view(last, strnlen(last, HESTAL_TEXT_LEN))});
}
// Records "Warning: <who>: <what>" as the last information text.
inline void warning(std::string_view who, std::string_view what) noexcept {
  detail::record(traceloginfo, {"Warning: ", who, ": ", what});
}

// A number as messages show it (ten significant digits; nan, inf).
inline std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// A text blank-padded or cut to `width` columns.
inline std::string padded(std::string_view text, std::size_t width = kMessageWidth) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// The same into out[width + 1], zero-terminated.
inline void put_padded(char* out, std::string_view text, std::size_t width = kMessageWidth) {
  std::memset(out, ' ', width);
  text = text.substr(0, width);
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  out[width] = '\0';
}

}  // namespace tracelog
