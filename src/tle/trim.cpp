#include "tle/trim.hpp"

#include <cstddef>

namespace tevra {

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at s[i] and its byte length. The text is valid
// UTF-8, so only the lead byte decides the length.
char32_t decode(std::string_view s, std::size_t i, std::size_t* length) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3Fu; };
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (i + n > s.size()) n = 1;
  *length = n;
  switch (n) {
    case 2: return (char32_t(lead & 0x1Fu) << 6) | b(1);
    case 3: return (char32_t(lead & 0x0Fu) << 12) | (char32_t(b(1)) << 6) | b(2);
    case 4: return (char32_t(lead & 0x07u) << 18) | (char32_t(b(1)) << 12) | (char32_t(b(2)) << 6) | b(3);
    default: return lead;
  }
}

// The text from its first character (or its first character that is not
// white space, when `leading`) to its last that is not white space.
std::string trimmed(std::string_view utf8, bool leading) {
  std::size_t begin = leading ? utf8.size() : 0;
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t length = 1;
    if (!is_white_space(decode(utf8, i, &length))) {
      if (begin == utf8.size()) begin = i;
      end = i + length;
    }
    i += length;
  }
  if (begin >= end) return std::string();
  return std::string(utf8.substr(begin, end - begin));
}

}  // namespace

std::string trim_white_space(std::string_view utf8) { return trimmed(utf8, true); }

std::string trim_trailing_white_space(std::string_view utf8) { return trimmed(utf8, false); }

}  // namespace tevra
