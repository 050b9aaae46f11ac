// The header-only helpers every library shares: character classes and
// trimming (textkit.hpp), and the recording, composing and padding of the
// last error and information texts (tracelog.hpp).
#include <gtest/gtest.h>

#include <string>

#include "hestal.h"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace {

// Copies the recorded error text into a buffer of HESTAL_BUF_LEN and returns it up to its first
// zero byte.
std::string last_error() {
  char msg[HESTAL_BUF_LEN];
  GetLastErrMsg(msg);
  return msg;
}

std::string last_info() {
  char msg[HESTAL_BUF_LEN];
  GetLastInfoMsg(msg);
  return msg;
}

TEST(TextKit, EachBlankClassTrimsOnlyItsOwnCharacters) {
  // The explicit length 11 keeps the leading and trailing zero bytes in the view; substr(1, 9)
  // drops both, so the default class has only carriage return, tab, space and newline to strip.
  const std::string_view s("\0\r\t x y \t\n\0", 11);
  EXPECT_EQ(textkit::trim(s, textkit::is_blank_or_nul), "x y");
  EXPECT_EQ(textkit::trim(s.substr(1, 9)), "x y");
  EXPECT_EQ(textkit::trim(" \tx y\t ", textkit::is_space_or_tab), "x y");
  // Only spaces count here, so the tabs at both ends stop the trim and nothing is removed.
  EXPECT_EQ(textkit::trim("\t x \t", textkit::is_space), "\t x \t");
  EXPECT_EQ(textkit::trim("  x  ", textkit::is_space), "x");
  // trim_front leaves "x \r\n"; trim_back with is_blank then removes the space, carriage return
  // and newline.
  EXPECT_EQ(textkit::trim_back(textkit::trim_front(" \tx \r\n", textkit::is_space_or_tab), textkit::is_blank), "x");
  EXPECT_EQ(textkit::trim(" \t\r\n"), "");
  EXPECT_TRUE(textkit::is_blank_text(""));
  EXPECT_TRUE(textkit::is_blank_text(" \t\r\n"));
  EXPECT_FALSE(textkit::is_blank_text(" . "));
}

TEST(TextKit, ClassesAreAsciiWhateverTheSignOfChar) {
  // Running from -128 covers the high bytes where char is signed; none of them may count as a
  // digit or printable.
  for (int c = -128; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    EXPECT_EQ(textkit::is_digit(ch), c >= '0' && c <= '9') << c;
    EXPECT_EQ(textkit::is_printable(ch), c >= 0x20 && c <= 0x7e) << c;
  }
  // Only ASCII letters change; the byte 0xe9 and the punctuation stay as they are.
  EXPECT_EQ(textkit::to_upper("abz AZ 09 {}\xe9"), "ABZ AZ 09 {}\xe9");
}

TEST(TraceLog, RecordsTextsAndComposedMessages) {
  tracelog::error("Proc: a failure");
  EXPECT_EQ(last_error(), "Proc: a failure");
  tracelog::error("Proc", "another failure.");
  EXPECT_EQ(last_error(), "Proc: another failure.");
  tracelog::info("a note");
  EXPECT_EQ(last_info(), "a note");
  // A warning goes to the information text with a "Warning: " prefix; the last error stays
  // unchanged.
  tracelog::warning("Proc", "2 duplicate(s).");
  EXPECT_EQ(last_info(), "Warning: Proc: 2 duplicate(s).");
  EXPECT_EQ(last_error(), "Proc: another failure.");
}

TEST(TraceLog, KeepsAtMostTheTextLengthAndStopsAtAZeroByte) {
  const std::string who(300, 'w'), what(300, 'x');
  tracelog::error(who, what);
  // The 300 + 2 + 300 = 602 composed characters are cut to HESTAL_TEXT_LEN.
  EXPECT_EQ(last_error(), (who + ": " + what).substr(0, HESTAL_TEXT_LEN));
  tracelog::error(std::string(600, 'y'));
  EXPECT_EQ(last_error(), std::string(HESTAL_TEXT_LEN, 'y'));
  tracelog::error(std::string_view("ab\0cd", 5));
  EXPECT_EQ(last_error(), "ab");
}

TEST(TraceLog, PadsOrCutsToTheMessageWidth) {
  EXPECT_EQ(tracelog::padded("abc"), "abc" + std::string(125, ' '));
  EXPECT_EQ(tracelog::padded(std::string(200, 'z')), std::string(128, 'z'));
  EXPECT_EQ(tracelog::padded("abc", 5), "abc  ");
  // 128 characters of padded text plus the terminating zero.
  char out[129];
  tracelog::put_padded(out, "abc");
  EXPECT_EQ(std::string(out), tracelog::padded("abc"));
  tracelog::put_padded(out, std::string(200, 'z'));
  EXPECT_EQ(std::string(out), std::string(128, 'z'));
}

}  // namespace
