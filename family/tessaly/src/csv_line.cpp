// The comma-separated form of an element set: one line of 19 fields
//
// satnum,class,designator,epochyr,epochdays,ndot,ndotdot,agomgp,bstar,ephtype,
// incli,node,eccen,omega,mnanom,mnmotn,revnum,bterm,elsetnum
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "codec.hpp"
#include "codec_text.hpp"

namespace tessaly::codec {

namespace {

// Parse a whole text as a double in any plain decimal or exponent form
// (comma-separated lines); refuses inf and nan.
bool general_value(std::string_view s, double& value) {
  if (s.empty()) return false;
  bool negative = false;
  // A leading sign is taken off here and applied after parsing, so "+1.5" and "-1.5" both read
  // through the same unsigned from_chars call.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The character after the sign must be a digit or '.', so a second sign, a leading blank, "inf"
  // and "nan" are refused before from_chars sees them, while ".5" and "1e-5" pass.
  if (s.empty() || !(is_digit(s.front()) || s.front() == '.')) return false;
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be used: "1.5x" stops early and is refused, and a value too large for a
  // double gives an error code and is refused too.
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

// An empty field passes; a comma inside a field would shift every later field when the line is
// read back.
bool is_csv_safe(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_printable(c) && c != ','; });
}

void append_double(std::string& out, double v) {
  char tmp[64];
  // Seventeen significant digits in general form are enough for the text to read back as the same
  // double, e.g. 0.1 is written as 0.10000000000000001.
  auto [ptr, ec] = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, 17);
  out.append(tmp, ptr);
}

constexpr int kCsvFields = 19;

}  // namespace

bool format_csv(const Tlerecord& rec, std::string& csv, std::string& error) {
  // The designator is copied whole, zero bytes become blanks and trailing blanks are cut, so a
  // designator "98067A" padded with zeros is written as "98067A".
  std::string padded(rec.satname.begin(), rec.satname.end());
  for (char& c : padded) c = zero_as_blank(c);
  const std::string_view name = textkit::trim_back(padded, textkit::is_space);
  const char cls = zero_as_blank(rec.secclass);
  if (!is_csv_safe(std::string_view(&cls, 1)) || !is_csv_safe(name)) {
    error = "the classification or designator holds a comma or a character that is not printable ASCII.";
    return false;
  }
  // Infinities and NaN are refused because to_chars would write them as text that general_value
  // refuses, so the line could not be read back.
  const double reals[] = {rec.epochdays, rec.ndot, rec.ndotdot, rec.agomgp, rec.bstar, rec.incli,
                          rec.node,      rec.eccen, rec.omega, rec.mnanom, rec.mnmotn, rec.bterm};
  for (double v : reals) {
    if (!std::isfinite(v)) {
      error = "the element set holds a value that is not a finite number.";
      return false;
    }
  }
  // Fields go out in the order of the header line, 19 fields with 18 commas; csv is assigned only
  // at the end, so it stays as it was on any failure.
  std::string out = std::to_string(rec.satnum);
  out += ',';
  out += cls;
  out += ',';
  out += name;
  out += ',' + std::to_string(rec.epochyr) + ',';
  append_double(out, rec.epochdays);
  for (double v : {rec.ndot, rec.ndotdot, rec.agomgp, rec.bstar}) {
    out += ',';
    append_double(out, v);
  }
  out += ',' + std::to_string(rec.ephtype);
  for (double v : {rec.incli, rec.node, rec.eccen, rec.omega, rec.mnanom, rec.mnmotn}) {
    out += ',';
    append_double(out, v);
  }
  out += ',' + std::to_string(rec.revnum) + ',';
  append_double(out, rec.bterm);
  out += ',' + std::to_string(rec.elsetnum);
  csv = std::move(out);
  return true;
}

// A line is taken for this form when, trimmed, it starts with a digit and holds exactly 18 commas;
// whether its fields parse is left to parse_csv.
bool looks_like_csv(std::string_view card) {
  card = trim(strip_eol(card));
  return !card.empty() && is_digit(card.front()) &&
         std::count(card.begin(), card.end(), ',') == kCsvFields - 1;
}

bool parse_csv(std::string_view csv, Tlerecord& rec, std::string& error) {
  csv = trim(strip_eol(csv));
  std::array<std::string_view, kCsvFields> f{};
  size_t n = 0;
  size_t start = 0;
  // With 18 commas the 19th field takes the rest and the loop stops with n at 19; with more commas
  // the loop comes round once n is 19 and sets n to 20, which the count check refuses.
  while (true) {
    size_t comma = csv.find(',', start);
    if (n == kCsvFields) {
      n = kCsvFields + 1;
      break;
    }
    f[n++] = csv.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (n != kCsvFields) {
    error = "the comma-separated line does not have " + std::to_string(kCsvFields) + " fields.";
    return false;
  }
  static constexpr const char* kNames[kCsvFields] = {
      "satellite number", "classification", "designator", "epoch year", "epoch day",
      "first derivative of mean motion", "second derivative of mean motion",
      "radiation-pressure coefficient", "B*", "ephemeris type", "inclination",
      "right ascension of the node", "eccentricity", "argument of perigee", "mean anomaly",
      "mean motion", "revolution number", "ballistic coefficient", "element set number"};
  // Reports field k numbered from 1, with its name and shown text, and returns false so a caller
  // can return bad(k) directly.
  auto bad = [&](int k) {
    error = "field " + std::to_string(k + 1) + " (" + kNames[k] + ") \"" + shown(f[static_cast<size_t>(k)]) +
            "\" of the comma-separated line is not valid.";
    return false;
  };
  Tlerecord r;
  // The field is read as a 64-bit integer and then must fit in 32 bits, so "2147483648" is
  // refused.
  auto integer = [&](int k, int32_t& out) {
    int64_t v = 0;
    if (!integer_value(trim(f[static_cast<size_t>(k)]), v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
      return bad(k);
    out = static_cast<int32_t>(v);
    return true;
  };
  auto real = [&](int k, double& out) {
    if (!general_value(trim(f[static_cast<size_t>(k)]), out)) return bad(k);
    return true;
  };
  if (!integer(0, r.satnum) || r.satnum < 0) return bad(0);
  std::string_view cls = f[1];
  // Class and designator are not trimmed: a class of more than one character is refused, and an
  // empty class is stored as 'U'.
  if (cls.size() > 1 || !is_csv_safe(cls)) return bad(1);
  r.secclass = cls.empty() ? 'U' : cls.front();
  std::string_view name = f[2];
  if (name.size() > r.satname.size() || !is_csv_safe(name)) return bad(2);
  std::copy(name.begin(), name.end(), r.satname.begin());
  // The fields are read in order and the chain stops at the first bad one, whose message bad has
  // already set.
  if (!integer(3, r.epochyr) || !real(4, r.epochdays) || !real(5, r.ndot) || !real(6, r.ndotdot) ||
      !real(7, r.agomgp) || !real(8, r.bstar) || !integer(9, r.ephtype) || !real(10, r.incli) ||
      !real(11, r.node) || !real(12, r.eccen) || !real(13, r.omega) || !real(14, r.mnanom) ||
      !real(15, r.mnmotn) || !integer(16, r.revnum) || !real(17, r.bterm) || !integer(18, r.elsetnum))
    return false;
  // Day 366 of a leap year with a fraction, e.g. 366.5, lies below 367 and passes.
  if (!(r.epochdays >= 0.0 && r.epochdays < 367.0)) {
    error = "field 5 (epoch day) \"" + shown(trim(f[4])) + "\" of the comma-separated line is not a day of the year (0 to below 367).";
    return false;
  }
  // The year alone is not range-checked; the year and day together must put the epoch within
  // kMaxEpochDs50 days of 1950.
  if (std::fabs(yrdays_to_ds50(r.epochyr, r.epochdays)) > kMaxEpochDs50) {
    error = "field 4 (epoch year) \"" + shown(trim(f[3])) +
            "\" of the comma-separated line puts the epoch more than 1e7 days (about 27,000 years) from 1950.";
    return false;
  }
  // rec is written only once every field has passed.
  rec = r;
  return true;
}

}  // namespace tessaly::codec
