// Trimming of texts read back from the native libraries.
#ifndef TEVRA_TRIM_HPP
#define TEVRA_TRIM_HPP

#include <string>
#include <string_view>

namespace tevra {

// The UTF-8 text without its leading and trailing white space, white space
// being what Python's str.isspace() accepts (ASCII blanks and controls
// 0x09-0x0D and 0x1C-0x1F, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000).
std::string trim_white_space(std::string_view utf8);

// The same without its trailing white space only (fixed-column cards, whose
// first column may be blank).
std::string trim_trailing_white_space(std::string_view utf8);

}  // namespace tevra

#endif
