// Input cards of the function library: JPL_FILE names the ephemeris file,
// JPL_START and JPL_STOP the window to load from it.
#include "CorvaneCardReading.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "JplProcessing.hpp"
#include "hestal.h"
#include "hestal_internal.hpp"
#include "horvik.h"
#include "horvik_dates.hpp"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace corvane {

namespace {

constexpr std::size_t kCardLen = 512;

std::string_view bounded(std::string_view text) { return text.substr(0, std::min(text.size(), kCardLen)); }

using textkit::is_blank_text;

// The card as shown in a message: without its trailing blanks.
std::string shown(std::string_view card) {
  std::string text = "\"";
  text += textkit::trim_back(card, textkit::is_blank);
  text += '"';
  return text;
}

// A card whose value does not follow an "=" cannot be read.
bool hasvalue(std::string_view card) {
  if (card.find('=') != std::string_view::npos) return true;
  tracelog::error("ReadCorvaneFrFileUnit", "The card " + shown(card) + " has no \"=\" before its value.");
  return false;
}

// The date-time group of a JPL_START or JPL_STOP card; nothing (message
// recorded) when its value is not one; the last-error text is left as it
// was on success.
std::optional<double> carddate(const char* rec, std::string_view card) {
  if (!hasvalue(card)) return std::nullopt;
  char value[kCardLen + 1];
  getinputstr(value, rec);
  const auto ds50 = horvik::readdtg(std::string_view(value, strnlen(value, kCardLen)));
  if (!ds50)
    tracelog::error("ReadCorvaneFrFileUnit",
                    "Cannot read the date-time group of the card " + shown(card) + ".");
  return ds50;
}

// Applies one card to the control record; false (message recorded) for a
// JPL card that cannot be read.
bool applycard(const char* rec, std::string_view card, Jplcontrol& ctrl) {
  char upper[kCardLen + 1];
  touppercase(rec, upper);
  const int type = CorvaneCardType(std::string_view(upper, strnlen(upper, kCardLen)));
  switch (type) {
    case 1: {
      if (!hasvalue(card)) return false;
      char value[kCardLen + 1];
      getinputfilename(value, rec);
      std::string name(value, strnlen(value, kCardLen));
      name.resize(kCardLen, ' ');
      ctrl.filename = std::move(name);
      return true;
    }
    case 2:
    case 3: {
      const auto ds50 = carddate(rec, card);
      if (!ds50) return false;
      (type == 2 ? ctrl.start : ctrl.stop) = *ds50;
      return true;
    }
    default:
      return true;
  }
}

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
  const std::lock_guard held(jpllock());
  if (filerewind(unit) != 0) return 0;
  // The cards apply together: one that cannot be read leaves the control
  // record as it was.
  Jplcontrol ctrl = jplctrl;
  char rec[kCardLen + 1];
  for (int rc; (rc = filereadrec(unit, static_cast<int>(kCardLen), rec)) != FILE_READ_EOF;) {
    if (rc != FILE_READ_OK) {
      tracelog::pass_on("ReadCorvaneFrFileUnit: ");
      return 2;
    }
    rec[kCardLen] = '\0';
    const std::string_view card(rec, strnlen(rec, kCardLen));
    if (card.empty() || card.front() == '*' || is_blank_text(card)) continue;
    if (!applycard(rec, card, ctrl)) return 2;
  }
  jplctrl = std::move(ctrl);
  return 0;
}

int readcorvanefrfile(std::string_view filename) {
  const std::string name(textkit::trim(bounded(filename), textkit::is_space));
  if (!notspecialfile(name, "readcorvanefrfile")) return 2;
  hestal::OwnUnit unit;
  if (const int rc = unit.open(name, FILE_MODE_READ); rc != 0) return rc;
  return ReadCorvaneFrFileUnit(unit.number());
}

}  // namespace corvane
