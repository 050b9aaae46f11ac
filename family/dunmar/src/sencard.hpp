// The sensor card: one comma-separated line carrying every slot of the
// sensor array the store fills, then the description.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dunmar {

constexpr int kSenSlots = 128;
constexpr size_t kDescLen = 24;

struct Sensor {
  std::array<double, kSenSlots> xa{};
  std::string xs;  // text part: number (3 columns) and description (24 columns)
};

// Parses a card (a line end and trailing blanks allowed). false with a
// message naming the field.
bool parse_card(std::string_view card, Sensor& sen, std::string& error);

}  // namespace dunmar
