// Input cards of the function library: JPL_FILE names the ephemeris file,
// JPL_START and JPL_STOP the window to load from it.
#include "CorvaneCardReading.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "JplProcessing.hpp"
#include "hestal.h"
#include "horvik.h"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace corvane {

namespace {

constexpr std::size_t kCardLen = 512;

std::string_view bounded(std::string_view text) { return text.substr(0, std::min(text.size(), kCardLen)); }

using textkit::is_blank_text;

}  // namespace

int CorvaneCardType(std::string_view card) {
  card = bounded(card);
  if (card.starts_with("JPL_FILE")) return 1;
  if (card.starts_with("JPL_START")) return 2;
  if (card.starts_with("JPL_STOP")) return 3;
  return 100;
}

int ReadCorvaneFrFileUnit(int unit) {
  if (existfortdotfileunit(unit) != 0) {
    tracelog::error("ReadCorvaneFrFileUnit: Using fort.n not allowed in Drelvin due to security risk");
    return 2;
  }
  const std::lock_guard<std::mutex> held(jpllock());
  if (filerewind(unit) != 0) return 0;
  char rec[kCardLen + 1];
  while (filereadrec(unit, static_cast<int>(kCardLen), rec) == FILE_READ_OK) {
    rec[kCardLen] = '\0';
    const std::string_view card(rec, strnlen(rec, kCardLen));
    if (card.empty() || card.front() == '*' || is_blank_text(card)) continue;
    char upper[kCardLen + 1];
    touppercase(rec, upper);
    char value[kCardLen + 1];
    switch (CorvaneCardType(std::string_view(upper, strnlen(upper, kCardLen)))) {
      case 1: {
        getinputfilename(value, rec);
        std::string name(value, strnlen(value, kCardLen));
        name.resize(kCardLen, ' ');
        jplctrl.filename = std::move(name);
        break;
      }
      case 2:
        getinputstr(value, rec);
        jplctrl.start = dtgtods50(value);
        break;
      case 3:
        getinputstr(value, rec);
        jplctrl.stop = dtgtods50(value);
        break;
      default:
        break;
    }
  }
  return 0;
}

int readcorvanefrfile(std::string_view filename) {
  const std::string name(bounded(filename));
  const int rc = fileopen(kCardUnit, name.c_str(), FILE_MODE_READ, 1);
  if (rc != 0) return rc;
  const int result = ReadCorvaneFrFileUnit(kCardUnit);
  fileclose(kCardUnit);
  return result;
}

}  // namespace corvane
