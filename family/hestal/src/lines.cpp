// The family's line reader and the opening of the files it reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    any = true;
    const char* start = block_.data() + pos_;
    const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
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

File open_regular_file(const std::string& path, bool& not_regular) {
  not_regular = false;
  // O_NONBLOCK: opening a FIFO without a writer (or a device that waits)
  // returns at once; the descriptor is blocking again before it is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  const bool stat_ok = ::fstat(fd, &st) == 0;
  const int flags = ::fcntl(fd, F_GETFL);
  if (!stat_ok || !S_ISREG(st.st_mode) || flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    not_regular = stat_ok && !S_ISREG(st.st_mode);
    ::close(fd);
    return nullptr;
  }
  File f(::fdopen(fd, "rb"));
  if (!f) ::close(fd);
  return f;
}

}  // namespace hestal
