// Library information of libcorvane, its initialisation entry and the
// classification of maneuver cards.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "CorvaneCardReading.hpp"
#include "corvane.h"
#include "hestal.h"

WENDREL_API void CorvaneGetInfo(char info[513]) { getsoftwareinfo("Corvane", "Jun 11 2025", info); }

WENDREL_API int CorvaneInit(int64_t /*apAddr*/) { return 0; }

namespace corvane {

namespace {

constexpr std::size_t kCardLen = 512;

}  // namespace

int maneuvcardtype(std::string_view card) {
  card = card.substr(0, std::min(card.size(), kCardLen));
  // Columns past the end of a short card count as blanks.
  const auto column = [card](std::size_t col) { return col <= card.size() ? card[col - 1] : ' '; };
  if (card.starts_with("VPCFIL")) return 1;
  if (column(79) == 'V' && column(80) == 'P') return 2;
  if (!card.starts_with("ACC_")) return 100;
  if (card.substr(4).starts_with("FILE")) return 4;
  return 3;
}

bool ismaneuvcardtype(std::string_view card) {
  card = card.substr(0, std::min(card.size(), kCardLen));
  char in[kCardLen + 1];
  std::memset(in, 0, sizeof in);
  std::memcpy(in, card.data(), card.size());
  char upper[kCardLen + 1];
  touppercase(in, upper);
  const int kind = maneuvcardtype(std::string_view(upper, strnlen(upper, kCardLen)));
  return kind >= 1 && kind <= 4;
}

}  // namespace corvane
