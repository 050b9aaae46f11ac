// The family's line reader and the opening of the files it reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hestal.h"
#include "hestal_internal.hpp"

namespace hestal {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;

// A byte that ends the text of a line: a line end or a control byte (TAB,
// the one control character of text lines, aside).
constexpr bool ends_text(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

std::string byte_text(unsigned char c, std::size_t column) {
  char text[64];
  if (c == 0) {
    std::snprintf(text, sizeof text, "a NUL byte in column %zu", column);
  } else {
    std::snprintf(text, sizeof text, "a control byte (0x%02X) in column %zu", c, column);
  }
  return text;
}

}  // namespace

static_assert(kMaxLine == 1048576, "the too-long message names the limit");

bool LineReader::fill() {
  block_.resize(kBlock);
  end_ = std::fread(block_.data(), 1, kBlock, in_);
  pos_ = 0;
  if (!at_start_ || end_ == 0) return end_ != 0;
  at_start_ = false;
  // A full block unless the file is shorter: the marks lie in the first read.
  const std::string_view head(block_.data(), std::min<std::size_t>(end_, 3));
  if (head == "\xEF\xBB\xBF") pos_ = 3;
  return true;
}

LineRead LineReader::stop(LineRead r, std::string why) {
  ++number_;
  why_ = std::move(why);
  pos_ = end_ = 0;
  stopped_ = r;
  return r;
}

LineRead LineReader::next(std::string& line, std::size_t keep) {
  line.clear();
  if (stopped_ != LineRead::ok) return stopped_;
  if (at_start_ && fill()) {
    const std::string_view head(block_.data(), std::min<std::size_t>(end_, 2));
    if (head == "\xFF\xFE" || head == "\xFE\xFF")
      return stop(LineRead::refused, "a UTF-16 or UTF-32 byte-order mark (the file is not 8-bit text)");
  }
  std::size_t n = 0;
  bool any = false;
  for (;;) {
    if (pos_ == end_ && !fill()) {
      if (!any) return LineRead::eof;
      ++number_;
      return LineRead::ok;
    }
    if (pending_ != 0) {
      const char other = pending_ == '\r' ? '\n' : '\r';
      pending_ = 0;
      if (block_[pos_] == other) {
        ++pos_;
        continue;
      }
    }
    any = true;
    const char* start = block_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    std::size_t len = 0;
    while (len < avail && !ends_text(static_cast<unsigned char>(start[len]))) ++len;
    if (n + len > kMaxLine) return stop(LineRead::too_long, "no line end within 1048576 characters");
    if (line.size() < keep) line.append(start, std::min(len, keep - line.size()));
    n += len;
    pos_ += len;
    if (len == avail) continue;
    const auto c = static_cast<unsigned char>(start[len]);
    if (c != '\n' && c != '\r') return stop(LineRead::refused, byte_text(c, n + 1));
    ++pos_;
    pending_ = static_cast<char>(c);
    ++number_;
    return LineRead::ok;
  }
}

namespace {

// Why a file could not be opened, from the errno of the failing call.
std::string open_failure(int error) {
  if (error == ENOENT || error == ENOTDIR) return "does not exist";
  char text[256];
  // The GNU strerror_r, which may answer with a text of its own.
  const char* reason = ::strerror_r(error, text, sizeof text);
  return std::string("cannot be opened (") + reason + ")";
}

}  // namespace

File open_regular_file(const std::string& path, bool& not_regular, std::string* why) {
  not_regular = false;
  const auto failed = [&](std::string reason) -> File {
    if (why != nullptr) *why = std::move(reason);
    return nullptr;
  };
  // O_NONBLOCK: opening a FIFO without a writer (or a device that waits)
  // returns at once; the descriptor is blocking again before it is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(open_failure(errno));
  struct stat st {};
  const bool stat_ok = ::fstat(fd, &st) == 0;
  const int flags = ::fcntl(fd, F_GETFL);
  if (!stat_ok || !S_ISREG(st.st_mode) || flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int error = errno;
    not_regular = stat_ok && !S_ISREG(st.st_mode);
    ::close(fd);
    return failed(not_regular ? std::string("is not a regular file") : open_failure(error));
  }
  File f(::fdopen(fd, "rb"));
  if (!f) {
    const int error = errno;
    ::close(fd);
    return failed(open_failure(error));
  }
  return f;
}

}  // namespace hestal
