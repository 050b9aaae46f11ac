// Reading of a text file into lines, for the card loaders.
#pragma once

#include <string>
#include <vector>

namespace dunmar {

// The lines of a regular file without their line ends (LF or CRLF), a
// UTF-8 byte-order mark at the start removed. A line longer than max_line
// bytes stops the reading. false with a message (without the procedure
// name) on failure.
bool read_text_lines(const std::string& path, size_t max_line, std::vector<std::string>& lines, std::string& error);

}  // namespace dunmar
