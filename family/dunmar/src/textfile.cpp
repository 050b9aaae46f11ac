#include "textfile.hpp"

#include <filesystem>
#include <fstream>

namespace dunmar {

bool read_text_lines(const std::string& path, size_t max_line, std::vector<std::string>& lines, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "the file \"" + path + "\" does not exist or is not a regular file.";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "the file \"" + path + "\" cannot be opened.";
    return false;
  }
  lines.clear();
  std::string line;
  bool any = false;
  // any records whether bytes follow the last LF, so a file ending in LF gets no empty last line.
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
      any = false;
      continue;
    }
    if (line.size() >= max_line) {
      error = "line " + std::to_string(lines.size() + 1) + " of \"" + path + "\" is longer than " +
              std::to_string(max_line) + " characters.";
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
  if (in.bad()) {
    error = "the file \"" + path + "\" cannot be read.";
    return false;
  }
  if (any) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (!lines.empty() && lines.front().compare(0, 3, "\xEF\xBB\xBF") == 0) lines.front().erase(0, 3);
  return true;
}

}  // namespace dunmar
