// Loading the time-constants table from a file and clearing it.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "hestal.h"
#include "hestal_internal.hpp"
#include "horvik.h"
#include "horvik_internal.hpp"
#include "tconst_table.hpp"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace horvik {

namespace {

using textkit::is_blank;
using textkit::trim;

// Reads the blank-separated numbers of a row; at most nmax.
int readnumbers(std::string_view s, double* v, int nmax, bool& ok) {
  int n = 0;
  ok = true;
  const char* p = s.data();
  const char* end = p + s.size();
  while (true) {
    while (p < end && is_blank(*p)) ++p;
    if (p == end) break;
    // The check comes before parsing the next number, so extra values are refused rather than
    // ignored: with nmax 6, the row "1 2 3 4 5 6 7" reads six values and then sets ok false.
    if (n == nmax) {
      ok = false;
      break;
    }
    // A plus sign directly before a minus sign is left in place, so "+-5" reaches from_chars
    // unchanged and fails.
    if (*p == '+' && p + 1 < end && p[1] != '-') ++p;  // from_chars takes no plus sign
    auto [q, ec] = std::from_chars(p, end, v[n]);
    // A number must end at a blank or at the end of the row ("1.5x" is refused), and an infinite
    // or NaN result is refused too.
    if (ec != std::errc() || (q < end && !is_blank(*q)) || !std::isfinite(v[n])) {
      ok = false;
      break;
    }
    ++n;
    p = q;
  }
  return n;
}

}  // namespace

bool parsetconline(std::string_view line, Tconrows& rows, std::string& why) {
  line = trim(line);
  // Blank lines and lines beginning with '#' or '*' succeed without adding a row.
  if (line.empty() || line.front() == '#' || line.front() == '*') return true;
  double v[7];
  bool ok;
  const int n = readnumbers(line, v, 6, ok);
  // Five values give a row with rate 0; four or fewer, or a bad number, refuse the line.
  if (!ok || n < 5) {
    why = "expected MJD, TAI-UTC, UT1-UTC, x, y and an optional TAI-UTC rate";
    return false;
  }
  const double rate = n == 6 ? v[5] : 0.0;
  if (std::fabs(v[0]) > 1.0e8 || std::fabs(v[1]) > 1000.0 || std::fabs(v[2]) > 10.0 ||
      std::fabs(v[3]) > 10.0 || std::fabs(v[4]) > 10.0 || std::fabs(rate) > 1.0) {
    why = "value out of range";
    return false;
  }
  rows.day.push_back(v[0] - 33281.0);  // MJD to ds50
  rows.taiutc.push_back(v[1]);
  rows.rate.push_back(rate);
  // UT1 - TAI is stored as UT1 - UTC minus TAI - UTC: with UT1 - UTC 0.3 and TAI - UTC 37, the row
  // keeps -36.7.
  rows.ut1tai.push_back(v[2] - v[1]);
  rows.px.push_back(v[3]);
  rows.py.push_back(v[4]);
  return true;
}

bool finishtable(Tconrows& rows, std::string& why) {
  if (rows.size() == 0) {
    why = "no time-constants rows";
    return false;
  }
  // Daily holds only when the first day is whole and every step is exactly 1.0; days 100, 101, 103
  // clear it at the step of 2.
  bool daily = rows.day[0] == std::floor(rows.day[0]);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double step = rows.day[i] - rows.day[i - 1];
    // Equal dates also fail here, since a zero step is not greater than zero.
    if (!(step > 0.0)) {
      char b[96];
      std::snprintf(b, sizeof b, "rows not in increasing date order at MJD %.10g",
                    rows.day[i] + 33281.0);
      why = b;
      return false;
    }
    if (step != 1.0) daily = false;
  }
  rows.daily = daily;
  return true;
}

namespace {

int loadfile(const char* path) {
  if (path == nullptr) {
    tracelog::error("TConLoadFile", "No file name given.");
    return 2;
  }
  // The name goes into messages cut to a printable length.
  const std::string shown(path, std::min<std::size_t>(std::strlen(path), 400));
  bool not_regular = false;
  const hestal::File in = hestal::open_regular_file(path, not_regular);
  if (!in) {
    tracelog::error("TConLoadFile", "Cannot read time-constants file \"" + shown + "\"" +
                                        (not_regular ? " (not a regular file)." : "."));
    return 2;
  }
  auto rows = std::make_unique<Tconrows>();
  std::string why;
  std::string line;
  int lineno = 0;
  hestal::LineReader lines(in.get());
  // The loop ends at end of file; an over-long or refused line aborts the whole load.
  for (hestal::LineRead r; (r = lines.next(line, hestal::kMaxLine)) != hestal::LineRead::eof;) {
    ++lineno;
    if (r == hestal::LineRead::too_long || r == hestal::LineRead::refused) {
      tracelog::error("TConLoadFile", "\"" + shown + "\" " + lines.refusal() + ".");
      return 2;
    }
    const std::string_view t = trim(line);
    // The match is exact and case-sensitive, so a card-layout file with its block markers also
    // loads.
    if (t == "TCON_BEGIN" || t == "TCON_END") continue;
    if (!parsetconline(line, *rows, why)) {
      char b[64];
      std::snprintf(b, sizeof b, "\" line %d: ", lineno);
      tracelog::error("TConLoadFile", "Invalid time-constants row in \"" + shown + b + why + ".");
      return 2;
    }
  }
  // A read error ends the loop as end of file does, so it is told apart only here.
  if (std::ferror(in.get())) {
    tracelog::error("TConLoadFile", "Cannot read time-constants file \"" + shown + "\".");
    return 2;
  }
  if (!finishtable(*rows, why)) {
    tracelog::error("TConLoadFile", "\"" + shown + "\": " + why + ".");
    return 2;
  }
  // Reached only when every line parsed and the order check passed; on any earlier failure the
  // loaded table stays as it was.
  settable(std::move(rows));
  return 0;
}

}  // namespace
}  // namespace horvik

WENDREL_API int TConLoadFile(const char* path) {
  try {
    // Any exception, such as a failed allocation while rows grow, becomes return value 2.
    return horvik::loadfile(path);
  } catch (...) {
    tracelog::error("TConLoadFile", "Out of memory.");
    return 2;
  }
}

WENDREL_API int TConRemoveAll(void) {
  try {
    // A null table clears it; the replaced table stays alive while a reader's slot still names it.
    horvik::settable(nullptr);
    return 0;
  } catch (...) {
    tracelog::error("TConRemoveAll", "Out of memory.");
    return 2;
  }
}

// 1 after a successful load, 0 before any load or after TConRemoveAll.
WENDREL_API int IsTConFileLoaded(void) { return horvik::tableloaded() ? 1 : 0; }
