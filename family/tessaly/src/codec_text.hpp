// What the three element-set codecs (two_line.cpp, csv_line.cpp,
// elset_array.cpp) share: character classes, a field's text as it stands in
// a message, whole-text integers, the fixed-point writer and the epoch range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textkit.hpp"

namespace tessaly::codec {

// Fields of a set are blank-padded with spaces or tabs. Function objects,
// so that the algorithms taking them inline the test.
inline constexpr auto is_digit = [](char c) { return textkit::is_digit(c); };
inline constexpr auto is_printable = [](char c) { return textkit::is_printable(c); };
inline constexpr auto is_blank = [](char c) { return textkit::is_space_or_tab(c); };
// Designators may come zero-padded from C callers.
inline char zero_as_blank(char c) { return c == '\0' ? ' ' : c; }

inline std::string_view trim(std::string_view s) { return textkit::trim(s, is_blank); }

inline bool all_blank(std::string_view s) { return textkit::all_of(s, is_blank); }

// A field's text as it can stand in a message: unprintable bytes as '?'.
std::string shown(std::string_view s);

// Strip the line end (CR, LF) of a line.
std::string_view strip_eol(std::string_view s);

// A whole text "[+-]digits" as an integer (at most 2^62 in magnitude).
bool integer_value(std::string_view s, int64_t& value);

// Fixed-point text of v with the given decimals, e.g. "34.2682".
std::string fixed(double v, int decimals);

// Days in year y (libhorvik's calendar).
int days_in_year(int32_t y);

// Every stored epoch lies within this many days of 1950 (about 27,000
// years): the store compares epoch days in units of 1e-8 day and the
// propagator takes times from the epoch in minutes, both exactly enough
// within it.
constexpr double kMaxEpochDs50 = 1e7;

}  // namespace tessaly::codec
