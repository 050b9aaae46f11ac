// The family's line reader and the opening of the files it reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

#include "hestal.h"
#include "hestal_internal.hpp"

namespace hestal {

LineRead read_line(std::istream& in, std::string& line, std::size_t keep) {
  line.clear();
  std::size_t n = 0;
  bool any = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') return LineRead::ok;
    if (++n > kMaxLine) return LineRead::too_long;
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  return any ? LineRead::ok : LineRead::eof;
}

LineRead LineReader::next(std::string& line, std::size_t keep) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  line.clear();
  std::size_t n = 0;
  bool any = false;
  for (;;) {
    if (pos_ == end_) {
      block_.resize(kBlock);
      end_ = std::fread(block_.data(), 1, kBlock, in_);
      pos_ = 0;
      if (end_ == 0) return any ? LineRead::ok : LineRead::eof;
    }
    if (after_cr_) {
      after_cr_ = false;
      if (block_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    any = true;
    const char* start = block_.data() + pos_;
    const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    if (cr_ends_line_) {
      const std::size_t before = nl != nullptr ? static_cast<std::size_t>(nl - start) : end_ - pos_;
      if (const auto* cr = static_cast<const char*>(std::memchr(start, '\r', before)); cr != nullptr) {
        nl = cr;
        after_cr_ = true;
      }
    }
    const std::size_t len = nl != nullptr ? static_cast<std::size_t>(nl - start) : end_ - pos_;
    if (n + len > kMaxLine) return LineRead::too_long;
    n += len;
    if (line.size() < keep) line.append(start, std::min(len, keep - line.size()));
    pos_ += len;
    if (nl != nullptr) {
      ++pos_;
      return LineRead::ok;
    }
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
