// Text helpers: fixed-length character arrays, blank tests, upper case and
// the value of an input card.
#include <cstring>
#include <string>
#include <string_view>

#include "hestal.h"
#include "text_util.hpp"

namespace {

// The part of a card after its first "=", blanks trimmed; empty without "=".
std::string_view card_value(const char* card) {
  const std::string_view s = hestal::bounded(card);
  const auto eq = s.find('=');
  if (eq == std::string_view::npos) return {};
  return hestal::trim(s.substr(eq + 1));
}

}  // namespace

extern "C" {

void chararrtostr(const char arr[512], char out[513]) {
  if (out == nullptr) return;
  const std::string_view s = textkit::trim_back(hestal::bounded(arr), textkit::is_space_or_tab);
  // `arr` and `out` may be the same storage: copy through a string.
  hestal::put_text(out, std::string(s));
}

void strtochararr(const char* text, char arr[512]) {
  if (arr == nullptr) return;
  const std::string s(hestal::bounded(text));
  std::memset(arr, ' ', hestal::kTextLen);
  if (!s.empty()) std::memcpy(arr, s.data(), s.size());
}

int isblankornull(const char* text, int len) {
  const std::size_t limit = len < 0 ? hestal::kTextLen : std::min(static_cast<std::size_t>(len), hestal::kTextLen);
  for (char c : hestal::bounded(text, limit))
    if (!hestal::is_blank(c)) return 0;
  return 1;
}

void touppercase(const char* text, char out[513]) {
  if (out == nullptr) return;
  hestal::put_text(out, hestal::to_upper(hestal::bounded(text)));
}

void getinputstr(char out[513], const char* card) {
  if (out == nullptr) return;
  hestal::put_text(out, hestal::to_upper(card_value(card)));
}

void getinputfilename(char out[513], const char* card) {
  if (out == nullptr) return;
  std::string_view v = card_value(card);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = hestal::trim(v.substr(1, v.size() - 2));
  }
  hestal::put_text(out, std::string(v));
}

}  // extern "C"
