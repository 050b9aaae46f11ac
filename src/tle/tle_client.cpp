#include "tle/tle_client.hpp"

#include <algorithm>

#include "get_set_string/get_set_string.hpp"
#include "lib/main_client.hpp"
#include "lib/numeric.hpp"
#include "tessaly.h"
#include "tle/trim.hpp"

namespace tevra::tle {

using get_set_string::GetSetString;

namespace {

Status checked(int status) {
  if (status != 0) return last_error();
  return success();
}

Lines trimmed(const GetSetString& line_1, const GetSetString& line_2) {
  return {trim_white_space(line_1.value()), trim_white_space(line_2.value())};
}

// The store's two lines of the arrays, trimmed, and its status (non-zero
// when it refused them and left the lines blank).
int write_lines(const ElsetArray& xa_tle, std::string_view xs_tle, Lines& lines) {
  const GetSetString text(xs_tle);
  GetSetString line_1, line_2;
  const int status = TleGPArrayToLines(xa_tle.data(), text.data(), line_1.data(), line_2.data());
  lines = trimmed(line_1, line_2);
  return status;
}

char check_digit(int sum) {
  int digit = sum % 10;
  if (digit < 0) digit += 10;
  return static_cast<char>('0' + digit);
}

// The first character of a valid UTF-8 text (empty for an empty text).
std::string first_character(const std::string& text) {
  if (text.empty()) return text;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.substr(0, n);
}

// The failure of the load just made: the store's whole refusal of the bad
// sets of a file (every one of the first ten named, which the 512
// characters of the last error text may not hold), else the last error.
Error load_refusal() {
  GetSetString part;
  const int length = TleGetLoadRefusal(0, part.data());
  if (length <= 0) return last_error();
  std::string whole(part.bytes());
  for (int k = 1; whole.size() < static_cast<std::size_t>(length); ++k) {
    TleGetLoadRefusal(k, part.data());
    if (part.bytes().empty()) break;
    whole += part.bytes();
  }
  return Error{get_set_string::to_valid_utf8(whole)};
}

}  // namespace

// ---- the record -----------------------------------------------------------

bool admits(std::int32_t type, Term which) {
  // Line 1 has one column for the type (a digit), and its fields after the
  // first derivative carry the SGP4-XP coefficients for types 4 and 6 and
  // the second derivative and B* for every other type.
  constexpr std::int32_t last_line_type = 9;
  if (type < 0 || type > last_line_type) return false;
  const bool xp = type == TLETYPE_XP || type == TLETYPE_SP;
  switch (which) {
    case Term::mean_motion_1st_derivative:
      return true;
    case Term::mean_motion_2nd_derivative:
    case Term::b_star:
      return !xp;
    case Term::ballistic_coefficient:
    case Term::srp_coefficient:
      return xp;
  }
  return false;
}

namespace {

// The term's name as the record's property.
std::string_view term_name(Term which) {
  switch (which) {
    case Term::mean_motion_1st_derivative: return "mean_motion_1st_derivative";
    case Term::mean_motion_2nd_derivative: return "mean_motion_2nd_derivative";
    case Term::b_star: return "b_star";
    case Term::ballistic_coefficient: return "ballistic_coefficient";
    case Term::srp_coefficient: break;
  }
  return "srp_coefficient";
}

}  // namespace

std::optional<double>& ParsedTLE::term(Term which) {
  switch (which) {
    case Term::mean_motion_1st_derivative: return mean_motion_1st_derivative;
    case Term::mean_motion_2nd_derivative: return mean_motion_2nd_derivative;
    case Term::b_star: return b_star;
    case Term::ballistic_coefficient: return ballistic_coefficient;
    case Term::srp_coefficient: break;
  }
  return srp_coefficient;
}

const std::optional<double>& ParsedTLE::term(Term which) const {
  return const_cast<ParsedTLE*>(this)->term(which);
}

Status ParsedTLE::set_term(Term which, std::optional<double> value) {
  if (admits(ephemeris_type, which)) {
    term(which) = value.value_or(0.0);
  } else if (value) {
    return Error{"An element set of ephemeris type " + std::to_string(ephemeris_type) +
                 " carries no " + std::string(term_name(which))};
  }
  return success();
}

namespace {

constexpr Term all_terms[] = {Term::mean_motion_1st_derivative,
                              Term::mean_motion_2nd_derivative, Term::b_star,
                              Term::ballistic_coefficient, Term::srp_coefficient};

// The array slot of each optional term.
constexpr int slot(Term which) {
  switch (which) {
    case Term::mean_motion_1st_derivative: return XA_TLE_NDOT;
    case Term::mean_motion_2nd_derivative: return XA_TLE_NDOTDOT;
    case Term::b_star: return XA_TLE_BSTAR;
    case Term::ballistic_coefficient: return XA_TLE_BTERM;
    case Term::srp_coefficient: break;
  }
  return XA_TLE_AGOMGP;
}

// The types the store names (a record read from lines may carry another
// digit, which it keeps).
bool known_type(std::int32_t type) {
  return type == TLETYPE_SGP || type == TLETYPE_SGP4 || type == TLETYPE_SGP_PPT3 ||
         type == TLETYPE_XP || type == TLETYPE_SP;
}

// A text in double quotes for a message, control characters as \xNN.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      static constexpr char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Printable ASCII: what the columns of a line carry.
bool printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// The text part that writes the classification and designator into line 1:
// the classification's first character (a blank for an empty one), then the
// designator. Texts beyond the 512-byte buffer are refused ("Value exceeds
// buffer length"), and so is a classification or designator that the
// columns cannot carry, rather than written as blanks or cut.
Result<std::string> line_text_part(const std::string& classification,
                                   const std::optional<std::string>& designator) {
  GetSetString buffer;
  if (Status set = buffer.set(XS_TLE_SECCLASS_0_1, classification); !set.ok()) return Error{set.error()};
  if (designator) {
    if (Status set = buffer.set(XS_TLE_SATNAME_1_8, *designator); !set.ok()) return Error{set.error()};
  }
  const std::string first = classification.empty() ? std::string(" ") : first_character(classification);
  if (first.size() != 1 || !printable(first)) {
    return Error{"Classification " + quoted(first) +
                 " is not a printable ASCII character, as column 8 of line 1 needs"};
  }
  if (!designator) return first;
  constexpr std::size_t designator_columns = 8;
  std::string_view name(*designator);
  name = name.substr(0, name.find_last_not_of(' ') + 1);  // blanks after it are the columns' own
  if (name.size() > designator_columns || !printable(name)) {
    return Error{"Designator " + quoted(*designator) +
                 " does not fit columns 10-17 of line 1 (at most 8 printable ASCII characters)"};
  }
  std::string text = first;
  text.append(name);
  return text;
}

}  // namespace

Status ParsedTLE::set_ephemeris_type(std::int32_t type) {
  if (!known_type(type)) return Error{"Invalid ephemeris type"};
  ephemeris_type = type;
  for (const Term which : all_terms) {
    std::optional<double>& value = term(which);
    if (!admits(type, which)) {
      value.reset();
    } else if (!value) {
      value = 0.0;
    }
  }
  return success();
}

Result<Lines> ParsedTLE::get_lines(bool remove_nulls) const {
  ElsetArray xa_tle{};
  xa_tle[XA_TLE_SATNUM] = norad_id;
  xa_tle[XA_TLE_EPOCH] = epoch;
  xa_tle[XA_TLE_EPHTYPE] = ephemeris_type;
  xa_tle[XA_TLE_INCLI] = inclination;
  xa_tle[XA_TLE_NODE] = raan;
  xa_tle[XA_TLE_ECCEN] = eccentricity;
  xa_tle[XA_TLE_OMEGA] = argument_of_perigee;
  xa_tle[XA_TLE_MNANOM] = mean_anomaly;
  xa_tle[XA_TLE_MNMOTN] = mean_motion;
  xa_tle[XA_TLE_REVNUM] = revolution_number;
  xa_tle[XA_TLE_ELSETNUM] = element_set_number;
  for (const Term which : all_terms) {
    const std::optional<double>& value = term(which);
    if (admits(ephemeris_type, which) && value) xa_tle[slot(which)] = *value;
  }

  std::optional<std::string> designator_text = designator;
  if (!designator_text && remove_nulls) designator_text = "UNKNOWN";
  Result<std::string> text_part = line_text_part(classification, designator_text);
  if (!text_part.ok()) return Error{text_part.error()};
  Lines lines;
  const int status = write_lines(xa_tle, text_part.value(), lines);
  if (!remove_nulls) return lines;
  // Lines the store refused to write carry its message, not that of their
  // missing check sums.
  if (status != 0) return last_error();
  lines.line_1 = fix_blank_exponent_sign(std::move(lines.line_1));
  return add_check_sums(lines.line_1, lines.line_2);
}

// ---- the store ------------------------------------------------------------

std::string get_dll_info() {
  GetSetString text;
  TleGetInfo(text.data());
  return text.value();
}

std::string fix_blank_exponent_sign(std::string line_1) {
  for (const std::size_t column : {std::size_t{50}, std::size_t{59}}) {
    if (line_1.size() > column && line_1[column] == ' ') line_1[column] = '+';
  }
  return line_1;
}

Result<CheckSums> get_check_sums(std::string_view line_1, std::string_view line_2) {
  const GetSetString first(line_1), second(line_2);
  CheckSums sums{0, 0};
  int error = 0;
  GetCheckSums(first.data(), second.data(), &sums.line_1, &sums.line_2, &error);
  if (error != 0) return last_error();
  return sums;
}

Result<Lines> add_check_sums(std::string_view line_1, std::string_view line_2) {
  Result<CheckSums> sums = get_check_sums(line_1, line_2);
  if (!sums.ok()) return Error{sums.error()};
  Lines lines{std::string(line_1), std::string(line_2)};
  lines.line_1.push_back(check_digit(sums.value().line_1));
  lines.line_2.push_back(check_digit(sums.value().line_2));
  return lines;
}

Result<Arrays> lines_to_arrays(std::string_view line_1, std::string_view line_2) {
  const GetSetString first(line_1), second(line_2);
  Arrays out{ElsetArray{}, std::string()};
  GetSetString xs_tle;
  if (TleLinesToArray(first.data(), second.data(), out.xa_tle.data(), xs_tle.data()) != 0) {
    return last_error();
  }
  out.xs_tle = xs_tle.value();
  return out;
}

Lines arrays_to_lines(const ElsetArray& xa_tle, std::string_view xs_tle) {
  Lines lines;
  write_lines(xa_tle, xs_tle, lines);
  return lines;
}

Result<ParsedTLE> parse_lines(std::string_view line_1, std::string_view line_2) {
  Result<Arrays> arrays = lines_to_arrays(line_1, line_2);
  if (!arrays.ok()) return Error{arrays.error()};
  const ElsetArray& xa = arrays.value().xa_tle;
  const std::string& xs = arrays.value().xs_tle;
  ParsedTLE record;
  record.norad_id = saturating_int32(xa[XA_TLE_SATNUM]);
  record.epoch = xa[XA_TLE_EPOCH];
  record.ephemeris_type = saturating_int32(xa[XA_TLE_EPHTYPE]);
  record.inclination = xa[XA_TLE_INCLI];
  record.raan = xa[XA_TLE_NODE];
  record.eccentricity = xa[XA_TLE_ECCEN];
  record.argument_of_perigee = xa[XA_TLE_OMEGA];
  record.mean_anomaly = xa[XA_TLE_MNANOM];
  record.mean_motion = xa[XA_TLE_MNMOTN];
  record.revolution_number = saturating_int32(xa[XA_TLE_REVNUM]);
  record.element_set_number = saturating_int32(xa[XA_TLE_ELSETNUM]);
  for (const Term which : all_terms) {
    if (admits(record.ephemeris_type, which)) record.term(which) = xa[slot(which)];
  }
  record.classification = first_character(xs);
  // Characters 1 to 8 (a cut inside a multi-byte character reads as U+FFFD).
  const std::string_view text(xs);
  const std::string designator = trim_white_space(get_set_string::to_valid_utf8(
      text.substr(std::min<std::size_t>(XS_TLE_SATNAME_1_8, text.size()), 8)));
  if (!designator.empty()) record.designator = designator;
  return record;
}

std::int64_t load_lines(std::string_view line_1, std::string_view line_2) {
  const GetSetString first(line_1), second(line_2);
  return TleAddSatFrLines(first.data(), second.data());
}

Result<std::int64_t> load_arrays(const ElsetArray& xa_tle, std::string_view xs_tle) {
  const GetSetString text(xs_tle);
  const std::int64_t key = TleAddSatFrArray(xa_tle.data(), text.data());
  if (key <= 0) return last_error();
  return key;
}

Result<int> load_file(std::string_view path) {
  const Result<GetSetString> name = GetSetString::whole(path, "File path");
  if (!name.ok()) return Error{name.error()};
  const int loaded = TleLoadFile(name.value().data());
  if (loaded < 0) return load_refusal();
  return loaded;
}

Status clear() { return checked(TleRemoveAllSats()); }

void remove(std::int64_t sat_key) { TleRemoveSat(sat_key); }

int get_count() { return TleGetCount(); }

Result<std::vector<std::int64_t>> get_keys(int order) {
  const int count = TleGetCount();
  std::vector<std::int64_t> keys(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (TleGetLoaded(order, keys.empty() ? nullptr : keys.data()) != 0) return last_error();
  return keys;
}

Result<Lines> get_lines(std::int64_t sat_key) {
  GetSetString line_1, line_2;
  if (TleGetLines(sat_key, line_1.data(), line_2.data()) != 0) return last_error();
  return trimmed(line_1, line_2);
}

Result<Arrays> get_arrays(std::int64_t sat_key) {
  Arrays out{ElsetArray{}, std::string()};
  GetSetString xs_tle;
  if (TleDataToArray(sat_key, out.xa_tle.data(), xs_tle.data()) != 0) return last_error();
  out.xs_tle = xs_tle.value();
  return out;
}

}  // namespace tevra::tle
