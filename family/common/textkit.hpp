// Small character and text helpers for the libraries' readers and writers:
// ASCII classes and blank trimming, independent of the process locale.
// Header only, included through each library's private include path; nothing
// here is exported.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace textkit {

inline constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline constexpr bool is_printable(char c) { return c >= 0x20 && c <= 0x7e; }

// Blank classes: what counts as blank differs between formats (a column
// field of a card only holds spaces; a line may carry tabs and its end).
inline constexpr bool is_space(char c) { return c == ' '; }
inline constexpr bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
inline constexpr bool is_line_end(char c) { return c == '\r' || c == '\n'; }
inline constexpr bool is_space_or_line_end(char c) { return c == ' ' || is_line_end(c); }
inline constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline constexpr bool is_blank_or_nul(char c) { return is_blank(c) || c == '\0'; }

template <class Blank>
constexpr std::string_view trim_front(std::string_view s, Blank blank) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  return s;
}

template <class Blank>
constexpr std::string_view trim_back(std::string_view s, Blank blank) {
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The text without the leading and trailing characters `blank` accepts.
template <class Blank>
constexpr std::string_view trim(std::string_view s, Blank blank) {
  return trim_back(trim_front(s, blank), blank);
}

// Without leading and trailing blanks, tabs and line ends.
constexpr std::string_view trim(std::string_view s) {
  return trim(s, [](char c) { return is_blank(c); });
}

template <class Blank>
constexpr bool all_of(std::string_view s, Blank pred) {
  return std::all_of(s.begin(), s.end(), pred);
}

// True when the text is empty or holds only blanks, tabs and line ends.
constexpr bool is_blank_text(std::string_view s) {
  return all_of(s, [](char c) { return is_blank(c); });
}

inline constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string to_upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

}  // namespace textkit
