// Reader of the JPL planetary ephemeris in its text export form: header
// groups 1010 to 1070, then coefficient records, possibly several data blocks
// one after the other. Only the records of the window in jplctrl are kept.
#include "JplProcessing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "hestal.h"
#include "horvik.h"
#include "never_destroyed.hpp"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace corvane {

namespace {
common::NeverDestroyed<Jplcontrol> jplctrlstore;
common::NeverDestroyed<Jplbuffer> jplbufstore;
}  // namespace
Jplcontrol& jplctrl = jplctrlstore.value;
Jplbuffer& jplbuf = jplbufstore.value;

namespace {

constexpr int kLineLen = 80;
// Largest record slot (counted from the file's first date) taken from a file.
constexpr double kMaxSlot = 1e15;

// A message followed by the whole 80-character line.
void logerrorline(std::string_view text, const std::string& line) {
  std::string msg(text);
  msg.append(line);
  tracelog::error(msg);
}

// Records of the file may carry zero bytes where blanks belong.
std::string_view trim(std::string_view s) { return textkit::trim(s, textkit::is_blank_or_nul); }

// Columns [from, from + width) of a line (1-based from), shorter at its end.
std::string_view field(std::string_view line, std::size_t from, std::size_t width) {
  const std::size_t start = from - 1;
  if (start >= line.size()) return {};
  return line.substr(start, width);
}

// An integer field in the Fortran manner: blanks around it ignored, a blank
// field reads as 0; anything else that is not an integer fails.
bool readint(std::string_view f, int64_t& out) {
  f = trim(f);
  if (f.empty()) {
    out = 0;
    return true;
  }
  bool negative = false;
  if (f.front() == '+' || f.front() == '-') {
    negative = f.front() == '-';
    f.remove_prefix(1);
  }
  if (f.empty() || f.front() == '-' || f.front() == '+') return false;
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  if (ec != std::errc{} || ptr != f.data() + f.size()) return false;
  out = negative ? -v : v;
  return true;
}

// A real field: blanks around it ignored, a blank field reads as 0, Fortran
// D exponents accepted, locale-independent.
bool readreal(std::string_view f, double& out) {
  f = trim(f);
  if (f.empty()) {
    out = 0.0;
    return true;
  }
  char buf[64];
  if (f.size() >= sizeof buf) return false;
  std::size_t n = 0;
  std::size_t i = 0;
  if (f.front() == '+') i = 1;
  for (; i < f.size(); ++i) {
    const char c = f[i];
    buf[n++] = (c == 'D' || c == 'd') ? 'E' : c;
  }
  if (n == 0 || buf[0] == '+') return false;
  const auto [ptr, ec] = std::from_chars(buf, buf + n, out);
  return ec == std::errc{} && ptr == buf + n && std::isfinite(out);
}

void touppertext(std::string& s) {
  for (char& c : s) c = textkit::upper(c);
}

std::string trimmedname(const std::string& name) { return std::string(trim(name)); }

// One physical record of the ephemeris unit as 80 characters (short records
// blank-padded, long ones cut): filereadrec's status.
int readphysical(std::string& line) {
  char rec[kLineLen + 1];
  const int rc = filereadrec(kJplUnit, kLineLen, rec);
  if (rc == FILE_READ_OK) line.assign(rec, kLineLen);
  return rc;
}

bool isgroupline(const std::string& line, std::string_view group) {
  return trim(line) == group && line.compare(0, group.size(), group) == 0;
}

// The next non-blank line inside the header; end of file there is a read
// error of the header.
bool headerline(std::string& line) {
  int status = 0;
  GetNextNonBlank(line, status);
  if (status == 1) tracelog::error("JplHeader: File read error.");
  return status == 0;
}

bool headerphysical(std::string& line) {
  const int rc = readphysical(line);
  if (rc == FILE_READ_OK) return true;
  // a line the file reader refused: its message names the line and why
  if (rc == FILE_READ_ERROR) {
    tracelog::pass_on("JplHeader: File read error. ");
  } else {
    tracelog::error("JplHeader: File read error.");
  }
  return false;
}

bool expectgroup(std::string& line, std::string_view group, std::string_view message) {
  if (!headerline(line)) return false;
  if (isgroupline(line, group)) return true;
  logerrorline(message, line);
  return false;
}

// Items whose positions are evaluated: Earth-Moon barycentre, Moon, Sun.
constexpr int kEvaluatedItems[] = {3, 10, 11};

bool isevaluated(int item) {
  return std::find(std::begin(kEvaluatedItems), std::end(kEvaluatedItems), item) !=
         std::end(kEvaluatedItems);
}

// The item table must address coefficients inside a record before any
// record is read: the evaluated items must be present, every present item
// must have start >= 3, counts >= 1 and end inside NCOEFF.
bool checkitemtable() {
  for (int item = 1; item <= 13; ++item) {
    const auto& e = jplbuf.ipt[item - 1];
    const int64_t s = e[0], n = e[1], q = e[2];
    const bool absent = s == 0 && n == 0 && q == 0;
    if (absent && !isevaluated(item)) continue;
    const int64_t components = item == 12 ? 2 : 3;
    const bool ok = s >= 3 && n >= 1 && q >= 1 && s - 1 + components * n * q <= jplbuf.ncoeff;
    if (!ok) {
      char msg[256];
      std::snprintf(msg, sizeof msg,
                    "JplHeader: Invalid GROUP 1050 item table: item %d has start %lld, "
                    "%lld coefficients, %lld sub-intervals for NCOEFF %d.",
                    item, static_cast<long long>(s), static_cast<long long>(n),
                    static_cast<long long>(q), static_cast<int>(jplbuf.ncoeff));
      tracelog::error(msg);
      return false;
    }
  }
  return true;
}

// Bytes of a file, when they can be told.
std::optional<std::uintmax_t> filesize(const std::string& name) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(name, ec);
  if (ec) return std::nullopt;
  return size;
}

// Room for the records of the window that the file can hold when written as
// JPL writes them (three 26-column values and the line end a line, after a
// number line of 12 columns); a file with fewer bytes a record grows the
// array further as it is read.
void reserverecords(Jplcoefficients& c, int64_t last) {
  const std::uintmax_t ncoeff = static_cast<std::uintmax_t>(c.ncoeff);
  const std::uintmax_t recordbytes = 13 + (ncoeff + 2) / 3 * 79;
  const auto bytes = filesize(trimmedname(jplctrl.filename));
  if (!bytes) return;
  const std::uintmax_t fits = *bytes / recordbytes;
  const std::uintmax_t window = static_cast<std::uintmax_t>(last - c.first + 1);
  c.values.reserve(static_cast<std::size_t>(std::min(window, fits) * ncoeff));
}

// Every physical record of the file takes at least its line end: a file of
// `filesize` bytes cannot hold more records than that. Header counts are
// checked against it before anything is sized by them.
bool fileholds(int64_t records, std::uintmax_t filesize) {
  return static_cast<std::uintmax_t>(records) <= filesize;
}

int headergroups(std::uintmax_t filesize) {
  std::string line;

  // NCOEFF= in columns 17-23, column 24 blank, the value in columns 24-29.
  if (!headerline(line)) return 2;
  int64_t ncoeff = 0;
  if (line.compare(16, 7, "NCOEFF=") != 0 || line[23] != ' ' ||
      !readint(field(line, 24, 6), ncoeff) || ncoeff < 1 ||
      !fileholds(1 + (ncoeff + 2) / 3, filesize)) {
    logerrorline("JplHeader: ncoeff input error. ", line);
    return 2;
  }
  jplbuf.ncoeff = static_cast<int32_t>(ncoeff);

  // GROUP 1010: three title lines.
  if (!expectgroup(line, "GROUP   1010", "JplHeader: GROUP 1010 header error ")) return 2;
  if (!headerline(jplbuf.titles[0])) return 2;
  if (!headerphysical(jplbuf.titles[1]) || !headerphysical(jplbuf.titles[2])) return 2;

  // GROUP 1030: first date, last date, days per record.
  if (!expectgroup(line, "GROUP   1030", "JplHeader: GROUP 1030 header error. ")) return 2;
  if (!headerline(line)) return 2;
  double d0 = 0, d1 = 0, days = 0;
  if (!readreal(field(line, 1, 12), d0) || !readreal(field(line, 13, 12), d1) ||
      !readreal(field(line, 25, 12), days) || !(days > 0.0) || days != std::floor(days)) {
    logerrorline("JplHeader: Invalid ephemeris time span. ", line);
    return 2;
  }
  jplbuf.span = {d0, d1, days};

  // GROUP 1040: the number of constants and their names.
  if (!expectgroup(line, "GROUP   1040", "JplHeader: GROUP 1040 header error. ")) return 2;
  if (!headerline(line)) return 2;
  int64_t count = 0;
  if (!readint(field(line, 1, 6), count) || count < 1 ||
      !fileholds((count + 9) / 10 + (count + 2) / 3, filesize)) {
    logerrorline("JplHeader: Invalid number of 1040 parameters ", line);
    return 2;
  }
  if (jplbuf.parameters) {
    tracelog::error("JplHeader: Memory allocation failed");
    return 2;
  }
  try {
    jplbuf.parameters.emplace(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    jplbuf.parameters.reset();
    tracelog::error("JplHeader: Memory allocation failed");
    return 2;
  }
  auto& params = *jplbuf.parameters;
  for (int64_t i = 0; i < count; i += 10) {
    if (!headerphysical(line)) return 2;
    for (int64_t j = 0; j < 10 && i + j < count; ++j)
      params[i + j].name = line.substr(static_cast<std::size_t>(j * 8 + 2), 6);
  }

  // GROUP 1041: the same count, then the values.
  if (!expectgroup(line, "GROUP   1041", "JplHeader: GROUP 1041 header error. ")) return 2;
  if (!headerline(line)) return 2;
  int64_t count41 = 0;
  if (!readint(field(line, 1, 6), count41) || count41 != count) {
    logerrorline("JplHeader: Invalid number of 1041 parameters. ", line);
    return 2;
  }
  for (int64_t i = 0; i < count; i += 3) {
    if (!headerphysical(line)) return 2;
    for (int64_t j = 0; j < 3 && i + j < count; ++j) {
      if (!readreal(field(line, static_cast<std::size_t>(j * 26 + 1), 26), params[i + j].value)) {
        tracelog::error("JplHeader: File read error.");
        return 2;
      }
    }
  }

  const double au = jplvalue("au", jplbuf.parameters);
  const double emrat = jplvalue("emrat", jplbuf.parameters);
  const double denum = jplvalue("denum", jplbuf.parameters);
  if (eqr(au, kJplMissing) || eqr(emrat, kJplMissing) || eqr(denum, kJplMissing)) {
    tracelog::error("JplHeader: au, emrat, or denum not found.");
    return 2;
  }
  jplbuf.au = au;
  jplbuf.emrat = emrat;
  jplbuf.denum = std::fabs(denum) < 2147483647.0 ? static_cast<int32_t>(denum) : 0;

  // Mass parameters from AU^3/day^2 to km^3/s^2; a missing one stays 0.
  for (int i = 1; i <= 10; ++i) {
    std::string name = i == 10 ? "GMS" : i == 3 ? "GMB" : "GM" + std::to_string(i);
    const double gm = jplvalue(name, jplbuf.parameters);
    jplbuf.gm[i - 1] = eqr(gm, kJplMissing) ? 0.0 : gm * au * au * au / 86400.0 / 86400.0;
  }

  // GROUP 1050: start index, coefficients per component, sub-intervals.
  if (!expectgroup(line, "GROUP   1050", "JplHeader: GROUP 1050 header error. ")) return 2;
  for (int row = 0; row < 3; ++row) {
    if (row == 0 ? !headerline(line) : !headerphysical(line)) return 2;
    for (int item = 0; item < 13; ++item) {
      int64_t v = 0;
      if (!readint(field(line, static_cast<std::size_t>(item * 6 + 1), 6), v)) {
        tracelog::error("JplHeader: File read error.");
        return 2;
      }
      jplbuf.ipt[item][row] = static_cast<int32_t>(v);
    }
  }
  if (!checkitemtable()) return 2;

  if (!expectgroup(line, "GROUP   1070", "JplHeader: GROUP 1070 header error. ")) return 2;
  tracelog::info("JplHeader: JPL File loaded successfully.");
  return 0;
}

// Reads the NCOEFF values of one record from the following physical records,
// three 26-column fields per record; false with a message.
bool readvalues(std::vector<double>& values) {
  const int ncoeff = jplbuf.ncoeff;
  char rec[kLineLen + 1];
  for (int i = 0; i < ncoeff; i += 3) {
    const int rc = filereadrec(kJplUnit, kLineLen, rec);
    if (rc == FILE_READ_ERROR) {
      tracelog::pass_on("JplCoeff: Error reading coefficients. ");
      return false;
    }
    const std::string_view line(rec, kLineLen);
    for (int j = 0; j < 3 && i + j < ncoeff; ++j)
      if (rc != FILE_READ_OK || !readreal(line.substr(static_cast<std::size_t>(j * 26), 26), values[i + j])) {
        tracelog::error("JplCoeff: Error reading coefficients.");
        return false;
      }
  }
  return true;
}

// Stores record k: a repeated record overwrites its own slot, the next one
// is appended, so the array holds only records the file gave. False for a
// slot that is neither.
bool storerecord(Jplcoefficients& c, int64_t k, const std::vector<double>& values) {
  if (k < c.first || k > c.last + 1) return false;
  if (k == c.last + 1) {
    c.values.insert(c.values.end(), values.begin(), values.end());
    c.last = k;
  } else {
    std::copy(values.begin(), values.end(), c.record(k));
  }
  return true;
}

// The slot of the record holding the window's stop (a stop on a record
// boundary belongs to the earlier record), never past the file's last date
// when the record at `first` lies before it. Nothing when the window ends
// before record `first` (or is not a number).
std::optional<int64_t> windowlast(int64_t first, double w1) {
  const double d0 = jplbuf.span[0];
  const double length = jplbuf.span[2];
  double lastd = std::ceil((w1 - length - d0) / length);
  const double filelast = std::round((jplbuf.span[1] - d0) / length) - 1.0;
  if (filelast >= static_cast<double>(first)) lastd = std::min(lastd, filelast);
  if (!(lastd >= static_cast<double>(first))) return std::nullopt;
  return static_cast<int64_t>(std::min(lastd, kMaxSlot));
}

}  // namespace

void GetNextNonBlank(std::string& line, int& status) {
  char rec[kLineLen + 1];
  for (;;) {
    const int rc = filereadrec(kJplUnit, kLineLen, rec);
    if (rc == FILE_READ_EOF) {
      status = 1;
      return;
    }
    if (rc != FILE_READ_OK) {
      tracelog::pass_on("GetNextNonBlank: JPL file read error. ");
      fileclose(kJplUnit);
      status = 2;
      return;
    }
    const std::string_view view(rec, kLineLen);
    if (trim(view).empty()) continue;
    line.assign(view);
    touppertext(line);
    status = 0;
    return;
  }
}

double jplvalue(std::string_view name, const std::optional<std::vector<Jplparameter>>& params) {
  if (!params) return kJplMissing;
  std::string key(name.substr(0, std::min<std::size_t>(name.size(), 6)));
  touppertext(key);
  key.resize(6, ' ');
  for (const auto& p : *params)
    if (p.name == key) return p.value;
  return kJplMissing;
}

bool notspecialfile(const std::string& name, std::string_view proc) {
  std::error_code ec;
  const auto st = std::filesystem::status(name, ec);
  if (!std::filesystem::exists(st) || std::filesystem::is_regular_file(st)) return true;
  tracelog::error(proc, "\"" + name + "\" is not a regular file.");
  return false;
}

void resetjplbuf() {
  jplbuf = Jplbuffer{};
  fileclose(kJplUnit);
}

int JplHeader() {
  const std::string name = trimmedname(jplctrl.filename);
  tracelog::info("JplHeader: JPL File = " + name);
  if (!notspecialfile(name, "JplHeader")) return 2;
  const int rc = fileopen(kJplUnit, name.c_str(), FILE_MODE_READ, 1);
  if (rc != 0) {
    tracelog::error("JplHeader: JPL file failed to open.");
    return rc;
  }
  tracelog::info("JplHeader: JPL File opened successfully.");
  return headergroups(filesize(name).value_or(std::numeric_limits<std::uintmax_t>::max()));
}

int JplCoeff() {
  const double w0 = jplctrl.start + kJdOfDs50;
  const double w1 = jplctrl.stop + kJdOfDs50;
  const double d0 = jplbuf.span[0];
  const double length = jplbuf.span[2];
  const int ncoeff = jplbuf.ncoeff;

  std::vector<double> values(static_cast<std::size_t>(ncoeff));
  std::string line;
  double prevend = 0.0;  // end date of the record kept before
  int64_t last = 0;      // slot of the record holding the window's stop

  for (;;) {
    int status = 0;
    GetNextNonBlank(line, status);
    if (status == 2) return 2;
    if (status == 1) {
      if (!jplbuf.coefficients) {
        tracelog::error("JplCoeff: No data found in requested time span.");
        return 2;
      }
      break;
    }
    int64_t number = 0, count = 0;
    if (!readint(field(line, 1, 6), number) || !readint(field(line, 7, 6), count)) {
      tracelog::error("JplCoeff: Invalid header record.");
      return 2;
    }
    if (count != ncoeff) {
      logerrorline("JplCoeff: Coefficient size mismatch. ", line);
      return 2;
    }
    if (!readvalues(values)) return 2;
    const double s = values[0];
    const double e = values[1];
    if (e < w0) continue;

    const bool kept = jplbuf.coefficients.has_value();
    if (kept) {
      if (number == 1) {
        if (!eqr(s, prevend) && !eqr(e, prevend)) {
          tracelog::error("JplCoeff: File concatenation error.");
          return 2;
        }
      } else if (!eqr(s, prevend)) {
        tracelog::error("JplCoeff: Ephemerides JD timing error.");
        return 2;
      }
    }
    if (!eqr(e - s, length)) {
      tracelog::error("JplCoeff: Ephemerides time span error.");
      return 2;
    }
    const double slot = (s - d0) / length;
    const double whole = std::round(slot);
    if (!eqr(slot, whole) || std::fabs(whole) > kMaxSlot) {
      tracelog::error("JplCoeff: Ephemerides block timing error.");
      return 2;
    }
    const int64_t k = static_cast<int64_t>(whole);

    if (!kept) {
      const auto stop = windowlast(k, w1);
      if (!stop) {
        tracelog::error("JplCoeff: Requested time span ends before the first record kept.");
        return 2;
      }
      last = *stop;
      // The array starts empty and grows by the records read.
      Jplcoefficients c;
      c.first = k;
      c.last = k - 1;
      c.ncoeff = ncoeff;
      reserverecords(c, last);
      jplbuf.coefficients = std::move(c);
    }

    if (k > last) break;  // past the window
    if (!storerecord(*jplbuf.coefficients, k, values)) {
      tracelog::error("JplCoeff: Ephemerides block timing error.");
      return 2;
    }
    prevend = e;
    if (k == last) break;
  }

  auto& c = *jplbuf.coefficients;
  c.values.shrink_to_fit();
  jplbuf.firstloaded = tosplittai(c.record(c.first)[0] - kJdOfDs50);
  jplbuf.lastloaded = tosplittai(c.record(c.last)[1] - kJdOfDs50);
  return 0;
}

int buildjpl() {
  int status = 2;
  try {
    resetjplbuf();
    status = JplHeader();
    if (status == 0) status = JplCoeff();
    if (status == 0 && jplbuf.coefficients) {
      jplctrl.loaded = 1;
      fileclose(kJplUnit);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    tracelog::error("JplCoeff: Cannot allocate memory for JPL buffer");
  }
  resetjplbuf();
  return 2;
}

}  // namespace corvane
