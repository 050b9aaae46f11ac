// Time-constants cards of an input file open on a unit: the rows between a
// "TCON_BEGIN" card and a "TCON_END" card, in the layout of the table file.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "hestal.h"
#include "horvik.h"
#include "horvik_internal.hpp"
#include "tconst_table.hpp"
#include "tracelog.hpp"

namespace horvik {
namespace {

constexpr int kRecLen = 512;

// Upper-cased card without surrounding blanks.
std::string keyword(std::string_view rec) {
  std::size_t a = 0, b = rec.size();
  while (a < b && (rec[a] == ' ' || rec[a] == '\t')) ++a;
  while (b > a && (rec[b - 1] == ' ' || rec[b - 1] == '\t')) --b;
  std::string k(rec.substr(a, b - a));
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

int readcards(int unit) {
  constexpr const char* kProc = "readtconstfrfileunit";
  if (filerewind(unit) != 0) return 2;  // the main library names the unit
  auto rows = std::make_unique<Tconrows>();
  char rec[kRecLen + 1];
  bool inblock = false, any = false;
  int recno = 0;
  std::string why;
  while (true) {
    const int st = filereadrec(unit, kRecLen, rec);
    if (st == FILE_READ_EOF) break;
    if (st != FILE_READ_OK) {
      tracelog::pass_on("readtconstfrfileunit: ");
      return 2;
    }
    ++recno;
    const std::string_view line(rec, kRecLen);
    const std::string key = keyword(line);
    if (key == "TCON_BEGIN") {
      if (inblock) {
        tracelog::error(kProc, "TCON_BEGIN inside a time-constants block, record " +
                                   std::to_string(recno) + ".");
        return 2;
      }
      inblock = any = true;
      continue;
    }
    if (key == "TCON_END") {
      inblock = false;
      continue;
    }
    if (!inblock) continue;  // another library's card
    if (!parsetconline(line, *rows, why)) {
      tracelog::error(kProc, "Invalid time-constants card, record " + std::to_string(recno) + ": " +
                                 why + ": " + key.substr(0, 200));
      return 2;
    }
  }
  if (inblock) {
    tracelog::error(kProc, "Time-constants block without TCON_END.");
    return 2;
  }
  if (!any) return 0;  // no time-constants cards: nothing to do
  if (!finishtable(*rows, why)) {
    tracelog::error(kProc, why + ".");
    return 2;
  }
  settable(std::move(rows));
  return 0;
}

}  // namespace
}  // namespace horvik

WENDREL_API int readtconstfrfileunit(int unit) {
  try {
    return horvik::readcards(unit);
  } catch (...) {
    tracelog::error("readtconstfrfileunit", "Out of memory.");
    return 2;
  }
}
