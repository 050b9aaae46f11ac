// The family's last-error and last-information texts (one pair per thread),
// and the information texts of every library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "hestal.h"

namespace {

constexpr std::size_t kTextLen = HESTAL_TEXT_LEN;

// A message slot: at most 512 characters, always zero-terminated.
//
// Each thread has its own error slot and its own information slot, as errno
// is per thread: what a thread reads is the text that its own last failing
// call (or note) recorded, whatever other threads record meanwhile, so a
// caller that reads the text right after a failing call always gets that
// call's message. The pair is still one for the whole family: every library
// records and reads through the functions below. A thread that has recorded
// nothing reads an empty text.
class MessageSlot {
 public:
  void set(const char* text, int len) {
    const std::size_t n = bounded_length(text, len);
    std::memset(text_, 0, sizeof text_);
    if (n > 0) std::memcpy(text_, text, n);
  }
  void get(char* out) const {
    if (out == nullptr) return;
    std::memcpy(out, text_, sizeof text_);
  }

 private:
  static std::size_t bounded_length(const char* text, int len) {
    if (text == nullptr) return 0;
    const std::size_t limit =
        len < 0 ? kTextLen : std::min(static_cast<std::size_t>(len), kTextLen);
    return strnlen(text, limit);
  }

  char text_[HESTAL_BUF_LEN] = {};
};

thread_local MessageSlot error_slot;
thread_local MessageSlot info_slot;

}  // namespace

extern "C" {

void tracelogerror(const char* text, int len) { error_slot.set(text, len); }
void traceloginfo(const char* text, int len) { info_slot.set(text, len); }
void GetLastErrMsg(char msg[513]) { error_slot.get(msg); }
void GetLastInfoMsg(char msg[513]) { info_slot.get(msg); }

void getsoftwareinfo(const char* libname, const char* builddate, char out[513]) {
  if (out == nullptr) return;
  const std::string_view name = libname ? std::string_view(libname, strnlen(libname, 64)) : "";
  const std::string_view date = builddate ? std::string_view(builddate, strnlen(builddate, 64)) : "";
  std::memset(out, 0, HESTAL_BUF_LEN);
  std::snprintf(out, HESTAL_BUF_LEN, "%.*s 9.6 (built %.*s)", static_cast<int>(name.size()),
                name.data(), static_cast<int>(date.size()), date.data());
}

void HestalGetInfo(char info[513]) { getsoftwareinfo("Hestal", "Jun 11 2025", info); }

}  // extern "C"
