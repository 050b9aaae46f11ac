// The family's line reader.
#include <istream>
#include <string>

#include "hestal.h"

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

}  // namespace hestal
