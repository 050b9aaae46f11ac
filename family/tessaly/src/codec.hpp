// Text forms of one element set: the two-line format (two_line.cpp), the
// comma-separated line (csv_line.cpp) and the element-set array
// (elset_array.cpp), plus the epoch calendar they share (codec.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hestal.h"
#include "hestal_internal.hpp"
#include "tessaly_internal.hpp"

namespace tessaly::codec {

// A text read from a 513-byte buffer (up to the first zero or 512 bytes),
// and a text copied into one, zero-filled after it: the family's own.
using hestal::bounded;
using hestal::put_text;

// Fixed-point text of v with the given decimals (locale-independent).
std::string fixed_text(double v, int decimals);

// ---- epoch ----------------------------------------------------------------

// Days since 1950 January 0.0 of year/day (day 1.0 = January 1, 0 h).
double yrdays_to_ds50(int32_t year, double days);
// Inverse: year and day of year (day in [1, length of year + 1)).
void ds50_to_yrdays(double ds50, int32_t& year, double& days);

// ---- two-line format --------------------------------------------------------

// Parse two lines into rec. On failure returns false and sets error to a
// message naming the line, the field and its columns (no procedure prefix).
bool parse_lines(std::string_view line1, std::string_view line2, Tlerecord& rec,
                 std::string& error);

// The two 69-column lines of rec; with_check false gives 68 columns. On
// failure returns false and sets error.
bool format_lines(const Tlerecord& rec, bool with_check, std::string& line1,
                  std::string& line2, std::string& error);

// Whether every field of rec fits the columns of two lines, the epoch
// aside (the store keeps epochs beyond the two-digit year, which the
// comma-separated line carries); false with the writer's message naming the
// line and the field.
bool fits_lines(const Tlerecord& rec, std::string& error);

// Whether the first columns of a line read as the first fields of line
// `number` ('1' or '2') of a set, as in a set line cut short: line 1 its
// number, satellite number, classification, designator and epoch (columns
// 1-32), line 2 its number, satellite number and inclination (columns
// 1-16), the columns past the end of a shorter line taken as blanks. Name
// lines that begin so ("1 HAUSER", "2 MASS") do not.
bool begins_as_set_line(std::string_view line, char number);

// Sum of the check digits of columns 1-68: digits count their value, '-'
// counts 1.
int check_sum(std::string_view line);

// Satellite number field (5 characters, Alpha-5 above 99999); false when
// the number cannot be written.
bool format_satnum(int32_t satnum, char out[5]);

// ---- comma-separated line -------------------------------------------------

bool parse_csv(std::string_view csv, Tlerecord& rec, std::string& error);
bool format_csv(const Tlerecord& rec, std::string& csv, std::string& error);

// True when a card looks like a comma-separated element set (leading digit,
// the right number of commas).
bool looks_like_csv(std::string_view card);

// ---- element-set array ------------------------------------------------------

// Checks the array values that a stored set needs (finite numbers, a
// satellite number that fits); false with error otherwise.
bool check_array(const double* xa_tle, std::string& error);
// Checks the classification and designator of a text part (characters 0
// to 8, up to its first zero byte): printable ASCII, which the lines carry;
// false with error otherwise.
bool check_text_part(const char* xs_tle, std::string& error);
void from_array(Tlerecord& rec, const double* xa_tle, const char* xs_tle);
void to_array(const Tlerecord& rec, double* xa_tle, char* xs_tle);

// 512 blanks and a zero.
void put_blank(char* out);

}  // namespace tessaly::codec
