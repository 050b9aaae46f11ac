// C++ helpers of the family's libraries: bounded texts, line reading and
// opening files. Internal to the family: the libraries reach this header
// through a private include path, and only what a sibling library calls
// leaves libhestal (WENDREL_SIBLING_EXPORT).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "hestal.h"

namespace hestal {

constexpr std::size_t kTextLen = HESTAL_TEXT_LEN;
constexpr std::size_t kBufLen = HESTAL_BUF_LEN;

/* A caller's text up to its first zero byte or `limit` characters. */
inline std::string_view bounded(const char* text, std::size_t limit = kTextLen) {
  if (text == nullptr) return {};
  return {text, strnlen(text, limit)};
}

/* Writes text into a 513-byte buffer: zero-filled, at most 512 characters. */
inline void put_text(char* out, std::string_view text) {
  if (out == nullptr) return;
  std::memset(out, 0, kBufLen);
  const std::size_t n = std::min(text.size(), kTextLen);
  if (n > 0) std::memcpy(out, text.data(), n);
}

/* Longest line a reader consumes before it gives up on a file (a device
   without line ends would otherwise be read for ever). */
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

/* What LineReader::next found: a line (also a last one without line end),
   the end of the file, a line without line end within kMaxLine characters,
   or a line that holds a byte no line of text holds. */
enum class LineRead { ok, eof, too_long, refused };

/* The one way the family's file readers read lines: the lines of an open
   file a block at a time (the file is read only through it).
   - A line ends at LF, CR LF, CR or LF CR: a CR or LF with the other one
     right after it is one line end, so files written on any system read as
     the same lines, and no line carries a CR.
   - A UTF-8 byte-order mark at the start of the file is not part of line 1;
     a UTF-16 or UTF-32 one refuses line 1 (such a file is not 8-bit text).
   - A NUL byte or another control byte (below 0x20 or 0x7F, TAB aside)
     refuses its line: refused, with why() naming the byte and its column.
   - No line end within kMaxLine characters: too_long.
   A line is cut to `keep` characters; number() is the number of the line
   last read (1 for the first) and refusal() says, for a line refused or
   too long, "line <n>: " and why. Nothing is read past such a line: next
   answers the same again until restart. */
class LineReader {
 public:
  explicit LineReader(std::FILE* in) : in_(in) {}
  WENDREL_SIBLING_EXPORT LineRead next(std::string& line, std::size_t keep = HESTAL_TEXT_LEN);
  /* Whether reading failed, rather than came to the end of the file. */
  bool failed() const { return std::ferror(in_) != 0; }
  std::size_t number() const { return number_; }
  const std::string& why() const { return why_; }
  std::string refusal() const { return "line " + std::to_string(number_) + ": " + why_; }
  /* Reads from the start again (the file has been rewound). */
  void restart() { *this = LineReader(in_); }

 private:
  LineRead stop(LineRead r, std::string why);
  bool fill();

  std::FILE* in_;
  bool at_start_ = true;  // nothing read yet: a byte-order mark may come
  LineRead stopped_ = LineRead::ok;  // too_long or refused once a line was
  char pending_ = 0;      // the last line ended with this CR or LF: the other one next is part of its end
  std::size_t number_ = 0;
  std::string why_;
  std::string block_;
  std::size_t pos_ = 0, end_ = 0;
};

/* The next line of a file unit open for reading as LineReader gives it,
   cut to keep characters and without padding: FILE_READ_OK, FILE_READ_EOF,
   or FILE_READ_ERROR with filereadrec's message (filereadrec is this line
   blank-padded into a record). For readers that look at a line as the
   file holds it, as when the file is read by name. */
WENDREL_SIBLING_EXPORT int read_unit_line(int unit, std::string& line, std::size_t keep);

/* An open file, closed when the value goes. */
class File {
 public:
  File() = default;
  File(std::nullptr_t) {}
  explicit File(std::FILE* f) : f_(f) {}
  File(File&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  File& operator=(File&& o) noexcept {
    if (this != &o) {
      reset(o.f_);
      o.f_ = nullptr;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { reset(); }

  void reset(std::FILE* f = nullptr) noexcept {
    if (f_ != nullptr) std::fclose(f_);
    f_ = f;
  }
  std::FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }

 private:
  std::FILE* f_ = nullptr;
};

/* The file of a name opened for reading when it is a regular file. Opening
   never waits (a FIFO without a writer, a device) and nothing is read from
   anything else: the name is opened without blocking and looked at before
   it is used. Null when it cannot be opened, with not_regular set when it
   names something that is not a regular file (a directory, a FIFO, a
   device, a socket), and with *why (when given) saying why, to follow the
   file's name in a message: "does not exist", "is not a regular file", or
   "cannot be opened (" and the system's reason, such as "Permission
   denied", ")". Every file reader of the family opens through this. */
WENDREL_SIBLING_EXPORT File open_regular_file(const std::string& path, bool& not_regular,
                                              std::string* why = nullptr);

/* Opens the file of a name (trimmed) in a mode (FILE_MODE_READ, _WRITE,
   _APPEND) on a unit no one has open, the first from 100000 (above those
   filefreeunit gives, so that a caller who opens a unit filefreeunit gave
   never meets it), taking the unit and opening the file in one step under
   the unit table's lock; unit is set when it is opened. fileopen's status (0 opened,
   2 failure with fileopen's message). OwnUnit calls it. */
WENDREL_SIBLING_EXPORT int open_own_unit(const std::string& name, int mode, int& unit);

/* A file unit of one call's own, closed when the value goes: a call that
   reads a file through the unit readers (Sgp4LoadFileAll's card readers)
   takes one, so that calls in several threads read their own files, and
   none closes or rewinds another's unit. */
class OwnUnit {
 public:
  OwnUnit() = default;
  OwnUnit(const OwnUnit&) = delete;
  OwnUnit& operator=(const OwnUnit&) = delete;
  ~OwnUnit() {
    if (unit_ >= 0) fileclose(unit_);
  }

  /* Opens the file on a unit of its own (closing the one it had): fileopen's
     status. */
  int open(const std::string& name, int mode) {
    if (unit_ >= 0) fileclose(std::exchange(unit_, -1));
    return open_own_unit(name, mode, unit_);
  }
  int number() const { return unit_; }

 private:
  int unit_ = -1;
};

/* Registers the mutex of process-wide state whose holder may leave that
   state half changed (a store's mutex): fork() waits until no thread holds
   it, so the child inherits the state whole, and the child gets it free.
   in_child, when given, runs in the child first, with the mutex held: for
   the state to drop what belonged to threads the child does not have.
   Registered at load time, before the process forks; a fork takes the
   mutexes the last registered first (a library registers after the
   libraries it calls, so a mutex held while another library's is taken is
   taken first), after the address-key writers' work lock. At most 16 in the
   process. ProcessMutex calls it; nothing else does. */
WENDREL_SIBLING_EXPORT void hold_across_fork(std::mutex& m, void (*in_child)() = nullptr);

/* The mutex of process-wide state (a store, a table, the loaded records):
   registered with hold_across_fork when it is made, and never destroyed, so
   that threads still inside a call at exit (and exit-time destructors of
   other libraries) can take it. Every one is made at load time, as a
   namespace-scope object or by a namespace-scope initialiser that makes the
   state holding it: the order they are made in is the order a fork takes
   them in. The libraries declare no other mutex (the build refuses one:
   cmake/no_bare_mutex.py). */
class ProcessMutex {
 public:
  explicit ProcessMutex(void (*in_child)() = nullptr) {
    ::new (static_cast<void*>(&mutex_)) std::mutex;
    hold_across_fork(mutex(), in_child);
  }
  ProcessMutex(const ProcessMutex&) = delete;
  ProcessMutex& operator=(const ProcessMutex&) = delete;
  ~ProcessMutex() = default;  // the mutex itself is left as it is

  void lock() { mutex().lock(); }
  bool try_lock() { return mutex().try_lock(); }
  void unlock() { mutex().unlock(); }

 private:
  std::mutex& mutex() { return *std::launder(reinterpret_cast<std::mutex*>(&mutex_)); }
  alignas(std::mutex) unsigned char mutex_[sizeof(std::mutex)];
};
static_assert(std::is_trivially_destructible_v<ProcessMutex>, "a ProcessMutex is never destroyed");

}  // namespace hestal
