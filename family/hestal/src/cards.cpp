// Main input cards: the key modes, read from a file or from a unit that
// another library opened. Cards of other libraries in the same file are left
// to them.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hestal.h"
#include "text_util.hpp"

namespace {

struct Settings {
  std::optional<int> all, elset, dup;
};

// 0/1, or the mode's name.
std::optional<int> parse_mode(std::string_view v, std::string_view zero, std::string_view one) {
  if (v == zero) return 0;
  if (v == one) return 1;
  int n = -1;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || (n != 0 && n != 1)) return std::nullopt;
  return n;
}

// One card into the settings; false (with a message) for a bad value of a
// card this library owns.
bool apply_card(const char* who, std::string_view line, Settings& s) {
  line = line.substr(0, std::min(line.size(), hestal::kTextLen));
  const std::string_view t = hestal::trim(line);
  if (t.empty() || t.front() == '*') return true;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return true;
  const std::string name = hestal::to_upper(hestal::trim(t.substr(0, eq)));
  const std::string value = hestal::to_upper(hestal::trim(t.substr(eq + 1)));
  std::optional<int>* slot = nullptr;
  std::optional<int> mode;
  if (name == "ALL_KEYMODE") {
    slot = &s.all;
    mode = parse_mode(value, "NODUP", "DMA");
  } else if (name == "ELSET_KEYMODE") {
    slot = &s.elset;
    mode = parse_mode(value, "NODUP", "DMA");
  } else if (name == "DUPKEY_MODE") {
    slot = &s.dup;
    mode = parse_mode(value, "ZERO", "ACTUAL");
  } else {
    return true;
  }
  if (!mode) {
    tracelog::error(who, "Invalid value in card " + std::string(hestal::trim(line)));
    return false;
  }
  *slot = mode;
  return true;
}

// Applies the cards of a whole file only when every one of them is valid.
void commit(const Settings& s) {
  // ALL_KEYMODE first: it also sets the element-set mode.
  if (s.all) SetAllKeyMode(*s.all);
  if (s.elset) SetElsetKeyMode(*s.elset);
  if (s.dup) SetDupKeyMode(*s.dup);
}

int load_stream(std::FILE* in, const std::string& name, const char* who) {
  Settings s;
  std::string line;
  hestal::LineReader lines(in);
  for (hestal::LineRead r; (r = lines.next(line)) != hestal::LineRead::eof;) {
    if (r == hestal::LineRead::too_long) {
      tracelog::error(who, "Line too long (\"" + name + "\" " + lines.refusal() + ").");
      return 2;
    }
    if (r == hestal::LineRead::refused) {
      tracelog::error(who, "\"" + name + "\" " + lines.refusal() + ".");
      return 2;
    }
    if (!apply_card(who, line, s)) return 2;
  }
  if (std::ferror(in)) {
    tracelog::error(who, "File read error.");
    return 2;
  }
  commit(s);
  return 0;
}

}  // namespace

extern "C" {

int HestalLoadFile(const char file[513]) {
  try {
    const std::string name(hestal::trim(hestal::bounded(file)));
    bool not_regular = false;
    const hestal::File in = name.empty() ? nullptr : hestal::open_regular_file(name, not_regular);
    if (!in) {
      tracelog::error("HestalLoadFile: Cannot open file " + name + (not_regular ? " (not a regular file)." : "."));
      return 2;
    }
    return load_stream(in.get(), name, "HestalLoadFile");
  } catch (...) {
    tracelog::error("HestalLoadFile: Out of memory.");
    return 2;
  }
}

int readhestalfrfileunit(int unit) {
  try {
    if (existfortdotfileunit(unit)) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "readhestalfrfileunit: Unit %d is not open on a named file.", unit);
      tracelog::error(msg);
      return 2;
    }
    if (filerewind(unit) != 0) return 2;
    Settings s;
    std::vector<char> rec(HESTAL_BUF_LEN);
    for (;;) {
      const int rc = filereadrec(unit, HESTAL_TEXT_LEN, rec.data());
      if (rc == FILE_READ_EOF) break;
      if (rc != FILE_READ_OK) {
        tracelog::pass_on("readhestalfrfileunit: ");
        return 2;
      }
      if (!apply_card("readhestalfrfileunit", std::string_view(rec.data(), HESTAL_TEXT_LEN), s)) return 2;
    }
    commit(s);
    filerewind(unit);  // the next library reads the unit from its start
    return 0;
  } catch (...) {
    tracelog::error("readhestalfrfileunit: Out of memory.");
    return 2;
  }
}

}  // extern "C"
