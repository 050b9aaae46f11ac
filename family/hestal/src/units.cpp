// Numbered file units: a file opened on a unit number by one library can be
// rewound and read in turn by the others. One table for the process, guarded
// by one lock (held across fork). A call that reads a file through a unit
// takes one of its own (open_own_unit).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hestal.h"
#include "hestal_internal.hpp"
#include "never_destroyed.hpp"
#include "text_util.hpp"

namespace {

constexpr int kMaxRecord = 4096;

// The units filefreeunit gives, and above them those a call takes for its
// own (open_own_unit): a caller that takes a free unit and opens it never
// meets a call's unit.
constexpr int kFirstFree = 100;
constexpr int kFirstOwn = 100000;
constexpr int kEndOwn = 200000;

struct Unit {
  std::string name;
  int mode = FILE_MODE_READ;
  hestal::File file;
  hestal::LineReader lines{file.get()};  // the lines of a unit open for reading
};

class UnitTable {
 public:
  int open(int unit, const std::string& name, int mode, int flag);
  int open_own(const std::string& name, int mode, int& unit);
  int read(int unit, std::string& line, std::size_t keep);
  int write(int unit, std::string_view text);
  int rewind(int unit);
  void close(int unit) {
    std::lock_guard lock(mutex_);
    units_.erase(unit);
  }
  bool is_open(int unit) {
    std::lock_guard lock(mutex_);
    return units_.count(unit) != 0;
  }
  std::string name(int unit) {
    std::lock_guard lock(mutex_);
    const auto it = units_.find(unit);
    return it == units_.end() ? std::string() : it->second.name;
  }
  int free_unit() {
    std::lock_guard lock(mutex_);
    return free_locked(kFirstFree, kFirstOwn);
  }

 private:
  int free_locked(int first, int end) const {
    for (int u = first; u < end; ++u)
      if (units_.count(u) == 0) return u;
    return -1;
  }
  int open_locked(int unit, const std::string& name, int mode);

  hestal::ProcessMutex mutex_;
  std::map<int, Unit> units_;
};

// Never destroyed: threads still reading a unit at exit use it.
UnitTable& table() {
  static common::NeverDestroyed<UnitTable> t;
  return t.value;
}

// Made at load time, when its mutex is registered for fork.
[[maybe_unused]] const bool g_table_made = (table(), true);

void fail(const char* who, const char* what, int unit) {
  char msg[160];
  std::snprintf(msg, sizeof msg, "%s: %s (unit %d).", who, what, unit);
  tracelog::error(msg);
}

// Whether a file of the name can be asked for in the mode (a message when not).
bool acceptable(const std::string& name, int mode, int unit) {
  if (mode != FILE_MODE_READ && mode != FILE_MODE_WRITE && mode != FILE_MODE_APPEND) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "fileopen: Invalid file mode %d (1 read, 0 write, 2 append).", mode);
    tracelog::error(msg);
    return false;
  }
  if (name.empty()) {
    fail("fileopen", "File name is blank", unit);
    return false;
  }
  return true;
}

int UnitTable::open(int unit, const std::string& name, int mode, int flag) {
  if (unit < 0) {
    fail("fileopen", "Invalid unit number", unit);
    return 2;
  }
  if (!acceptable(name, mode, unit)) return 2;
  std::lock_guard lock(mutex_);
  if (units_.count(unit) != 0) {
    if (flag != 1) {
      fail("fileopen", ("Unit is already open on " + units_[unit].name).c_str(), unit);
      return 2;
    }
    units_.erase(unit);
  }
  return open_locked(unit, name, mode);
}

// A unit no one has open, taken and opened in one step: no other call can
// take it between.
int UnitTable::open_own(const std::string& name, int mode, int& unit) {
  std::lock_guard lock(mutex_);
  const int free = free_locked(kFirstOwn, kEndOwn);
  if (free < 0) {
    tracelog::error("fileopen: No file unit is free.");
    return 2;
  }
  if (!acceptable(name, mode, free)) return 2;
  if (const int st = open_locked(free, name, mode); st != 0) return st;
  unit = free;
  return 0;
}

int UnitTable::open_locked(int unit, const std::string& name, int mode) {
  std::error_code ec;
  const bool is_dir = std::filesystem::is_directory(name, ec);
  bool not_regular = is_dir;
  hestal::File f;
  if (mode == FILE_MODE_READ) {
    f = hestal::open_regular_file(name, not_regular);
  } else if (!is_dir) {
    f.reset(std::fopen(name.c_str(), mode == FILE_MODE_WRITE ? "wb" : "ab"));
  }
  if (!f) {
    const char* why = is_dir ? " (a directory)." : not_regular ? " (not a regular file)." : ".";
    tracelog::error("fileopen: Cannot open file " + name + why);
    return 2;
  }
  std::FILE* opened = f.get();
  units_[unit] = Unit{name, mode, std::move(f), hestal::LineReader(opened)};
  return 0;
}

int UnitTable::read(int unit, std::string& line, std::size_t keep) {
  line.clear();
  std::lock_guard lock(mutex_);
  const auto it = units_.find(unit);
  if (it == units_.end() || it->second.mode != FILE_MODE_READ) {
    fail("filereadrec", it == units_.end() ? "Unit is not open" : "Unit is not open for reading", unit);
    return FILE_READ_ERROR;
  }
  Unit& u = it->second;
  const hestal::LineRead r = u.lines.next(line, keep);
  if (r == hestal::LineRead::too_long || r == hestal::LineRead::refused) {
    tracelog::error("filereadrec: \"" + u.name + "\" " + u.lines.refusal() + " (unit " + std::to_string(unit) + ").");
    return FILE_READ_ERROR;
  }
  if (u.lines.failed()) {
    std::clearerr(u.file.get());
    fail("filereadrec", ("Read error on " + u.name).c_str(), unit);
    return FILE_READ_ERROR;
  }
  return r == hestal::LineRead::eof ? FILE_READ_EOF : FILE_READ_OK;
}

int UnitTable::write(int unit, std::string_view text) {
  std::lock_guard lock(mutex_);
  const auto it = units_.find(unit);
  if (it == units_.end() || it->second.mode == FILE_MODE_READ) {
    fail("filewriterec", it == units_.end() ? "Unit is not open" : "Unit is not open for writing", unit);
    return 2;
  }
  std::FILE* f = it->second.file.get();
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fputc('\n', f) == EOF ||
      std::fflush(f) != 0) {
    fail("filewriterec", ("Write error on " + it->second.name).c_str(), unit);
    return 2;
  }
  return 0;
}

int UnitTable::rewind(int unit) {
  std::lock_guard lock(mutex_);
  const auto it = units_.find(unit);
  if (it == units_.end()) {
    fail("filerewind", "Unit is not open", unit);
    return 2;
  }
  std::rewind(it->second.file.get());
  it->second.lines.restart();
  return 0;
}

}  // namespace

namespace hestal {

int read_unit_line(int unit, std::string& line, std::size_t keep) {
  try {
    return table().read(unit, line, keep);
  } catch (...) {
    fail("filereadrec", "Out of memory", unit);
    return FILE_READ_ERROR;
  }
}

}  // namespace hestal

extern "C" {

int fileopen(int unit, const char* name, int mode, int flag) {
  try {
    return table().open(unit, std::string(hestal::trim(hestal::bounded(name))), mode, flag);
  } catch (...) {
    fail("fileopen", "Out of memory", unit);
    return 2;
  }
}

int filereadrec(int unit, int nchars, char* rec) {
  if (rec == nullptr || nchars < 0 || nchars > kMaxRecord) {
    fail("filereadrec", "Invalid record buffer or length", unit);
    return FILE_READ_ERROR;
  }
  std::memset(rec, ' ', static_cast<std::size_t>(nchars));
  rec[nchars] = '\0';
  std::string line;
  const int rc = hestal::read_unit_line(unit, line, static_cast<std::size_t>(nchars));
  if (rc == FILE_READ_OK) std::memcpy(rec, line.data(), line.size());
  return rc;
}

int filewriterec(int unit, const char* text) {
  try {
    return table().write(unit, hestal::bounded(text));
  } catch (...) {
    return 2;
  }
}

int filerewind(int unit) { return table().rewind(unit); }

int fileclose(int unit) {
  table().close(unit);
  return 0;
}

int existfortdotfileunit(int unit) { return table().is_open(unit) ? 0 : 1; }

void filegetname(int unit, char name[513]) {
  if (name == nullptr) return;
  try {
    hestal::put_text(name, table().name(unit));
  } catch (...) {
    hestal::put_text(name, {});
  }
}

int filefreeunit(void) { return table().free_unit(); }

}  // extern "C"

namespace hestal {

int open_own_unit(const std::string& name, int mode, int& unit) {
  try {
    return table().open_own(std::string(hestal::trim(name)), mode, unit);
  } catch (...) {
    tracelog::error("fileopen: Out of memory.");
    return 2;
  }
}

}  // namespace hestal
