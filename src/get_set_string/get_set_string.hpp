// The text buffer that carries every text across the native boundary: 513
// zero-filled bytes, at most 512 of them text, the last always zero.
#ifndef TEVRA_GET_SET_STRING_HPP
#define TEVRA_GET_SET_STRING_HPP

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tevra::get_set_string {

class GetSetString {
 public:
  static constexpr std::size_t text_length = 512;

  GetSetString() = default;
  // A buffer holding the first 512 bytes of text (cut without error, even
  // inside a multi-byte character).
  explicit GetSetString(std::string_view text);
  // A buffer holding the whole text, for texts that a cut would give
  // another meaning (file paths, cards): a longer text is refused with a
  // message that names the limit and what the text is ("File path", ...).
  static Result<GetSetString> whole(std::string_view text, std::string_view what);

  // The bytes up to the first zero byte, as valid UTF-8: every ill-formed
  // sequence becomes U+FFFD. Not trimmed.
  std::string value() const;
  // The raw bytes up to the first zero byte.
  std::string_view bytes() const;
  // Copies text into the buffer from byte position on; refused when it
  // would reach past byte 512.
  Status set(std::size_t position, std::string_view text);

  char* data() { return buffer_.data(); }
  const char* data() const { return buffer_.data(); }

 private:
  std::array<char, text_length + 1> buffer_{};
};

// Bytes as valid UTF-8, each maximal ill-formed subpart replaced by U+FFFD
// (the replacement rule of Python's UTF-8 decoder).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace tevra::get_set_string

#endif
