// The family's line reader and the opening of the files it reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <istream>
#include <string>

#include "hestal.h"

namespace hestal {

namespace {

// One line from a source of characters (next() gives EOF at the end).
template <class Next>
LineRead read_line_from(Next&& next, std::string& line, std::size_t keep) {
  line.clear();
  std::size_t n = 0;
  bool any = false;
  for (int c; (c = next()) != EOF;) {
    any = true;
    if (c == '\n') return LineRead::ok;
    if (++n > kMaxLine) return LineRead::too_long;
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  return any ? LineRead::ok : LineRead::eof;
}

}  // namespace

LineRead read_line(std::istream& in, std::string& line, std::size_t keep) {
  return read_line_from([&in] { return in.get(); }, line, keep);
}

LineRead read_line(std::FILE* in, std::string& line, std::size_t keep) {
  flockfile(in);
  const LineRead r = read_line_from([in] { return getc_unlocked(in); }, line, keep);
  funlockfile(in);
  return r;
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
