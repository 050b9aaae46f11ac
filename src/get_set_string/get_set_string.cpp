/*
 * Moves text between std::string values and a fixed 513-byte buffer that native calls fill or
 * read, and repairs what comes back into valid UTF-8. The constructors and set write into the
 * zero-filled buffer, bytes reads up to the first zero, and value passes those bytes through
 * to_valid_utf8, which walks them one sequence at a time with utf8_sequence.
 */
#include "get_set_string/get_set_string.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tevra::get_set_string {

GetSetString::GetSetString(std::string_view text) {
  // Byte 513 is never written, so it stays the terminator.
  const std::size_t n = std::min(text.size(), text_length);
  std::memcpy(buffer_.data(), text.data(), n);
}

Result<GetSetString> GetSetString::whole(std::string_view text, std::string_view what) {
  if (text.size() > text_length) {
    return Error{std::string(what) + " is " + std::to_string(text.size()) +
                 " bytes long, more than the " + std::to_string(text_length) +
                 " bytes a native text buffer carries"};
  }
  return GetSetString(text);
}

std::string_view GetSetString::bytes() const {
  // A native writer may have filled all 513 bytes; never read past 512.
  return std::string_view(buffer_.data(), ::strnlen(buffer_.data(), text_length));
}

std::string GetSetString::value() const { return to_valid_utf8(bytes()); }

Status GetSetString::set(std::size_t position, std::string_view text) {
  // Written as a subtraction so that position plus size cannot wrap: position 500 leaves 12 bytes,
  // so a 13-byte text is refused. No terminator is written, and later bytes keep their old
  // contents.
  if (position > text_length || text.size() > text_length - position) {
    return Error{"Value exceeds buffer length"};
  }
  std::memcpy(buffer_.data() + position, text.data(), text.size());
  return success();
}

namespace {

// Length of the well-formed sequence starting at s[i], or 0 when the
// sequence is ill-formed; *subpart receives the length of its maximal
// ill-formed prefix (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* subpart) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  *subpart = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // These bounds exclude overlong forms (E0, F0), surrogates (ED) and code points above U+10FFFF
    // (F4); C0 and C1 never start a sequence.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end fails with subpart at the bytes seen: a trailing E2 82 becomes
    // one U+FFFD.
    if (i + k >= s.size()) return 0;
    const unsigned char b = byte(i + k);
    if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    *subpart = k + 1;
  }
  return need + 1;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t subpart = 1;
    const std::size_t n = utf8_sequence(bytes, i, &subpart);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += subpart;
    }
  }
  return out;
}

}  // namespace tevra::get_set_string
