// Reading of sensor cards. The layout is in the library's README; numbers
// are read with std::from_chars, so reading does not depend on the locale.
#include "sencard.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "dunmar.h"
#include "textkit.hpp"

namespace dunmar {

namespace {

// The card has eighteen comma-ended numeric fields; everything after the eighteenth comma is the
// description, so the description may itself hold commas.
constexpr int kNumberFields = 18;  // then the description

// kNumber and kLocType may not be empty, while any other kind stores 0 when empty. kNumber,
// kLocType and kFlag are read as integers; kReal and kNonNegative are read as finite reals, and
// kNonNegative refuses values below zero.
enum class Kind { kNumber, kLocType, kReal, kNonNegative, kFlag };

// name appears in error messages; slot is the index into Sensor::xa that the field fills.
struct FieldSpec {
  const char* name;
  int slot;
  Kind kind;
};

// In card order.
const FieldSpec kFields[kNumberFields] = {
    {"sensor number", XA_SEN_NUM, Kind::kNumber},
    {"location type", XA_SEN_LOCTYPE, Kind::kLocType},
    {"location 1", XA_SEN_POS1, Kind::kReal},
    {"location 2", XA_SEN_POS2, Kind::kReal},
    {"location 3", XA_SEN_POS3, Kind::kReal},
    {"astronomical latitude", XA_SEN_ASTROLAT, Kind::kReal},
    {"astronomical longitude", XA_SEN_ASTROLON, Kind::kReal},
    {"minimum range", XA_SEN_MINRNG, Kind::kNonNegative},
    {"maximum range", XA_SEN_MAXRNG, Kind::kNonNegative},
    {"range-rate limit", XA_SEN_RRLIM, Kind::kNonNegative},
    {"range-limits flag", XA_SEN_RNGLIMFLG, Kind::kFlag},
    {"mobile flag", XA_SEN_SMSEN, Kind::kFlag},
    {"azimuth noise", XA_SEN_NOISE_AZ, Kind::kNonNegative},
    {"elevation noise", XA_SEN_NOISE_EL, Kind::kNonNegative},
    {"range noise", XA_SEN_NOISE_RNG, Kind::kNonNegative},
    {"range-rate noise", XA_SEN_NOISE_RR, Kind::kNonNegative},
    {"azimuth-rate noise", XA_SEN_NOISE_AZRATE, Kind::kNonNegative},
    {"elevation-rate noise", XA_SEN_NOISE_ELRATE, Kind::kNonNegative},
};

// Card fields are padded with spaces only.
std::string_view trim(std::string_view s) { return textkit::trim(s, textkit::is_space); }

// Always returns false, so callers can return its result directly. index is zero-based and shown
// one-based, and the untrimmed text is quoted: index 0 with text "  " gives field 1 (sensor
// number) is empty: "  ".
bool fail(std::string& error, int index, const char* name, const std::string& why, std::string_view text) {
  error = "field " + std::to_string(index + 1) + " (" + name + ") " + why + ": \"" + std::string(text) + "\".";
  return false;
}

// std::from_chars refuses a leading '+', so one is dropped first. The whole text must be consumed,
// so "12x" and "1.0" fail; values outside long long fail through ec.
bool read_integer(std::string_view t, long long& v) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Besides consuming every character, the value must be finite, because from_chars in general
// format also accepts inf and nan.
bool read_real(std::string_view t, double& v) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

// Writes only the field's own slot. For example, location type " 3 " trims to "3", lies within 1
// to 4, and puts 3.0 in slot 10.
bool read_field(int index, std::string_view raw, Sensor& sen, std::string& error) {
  const FieldSpec& f = kFields[index];
  std::string_view t = trim(raw);
  double& slot = sen.xa[static_cast<size_t>(f.slot)];
  if (t.empty()) {
    if (f.kind == Kind::kNumber || f.kind == Kind::kLocType) return fail(error, index, f.name, "is empty", raw);
    slot = 0.0;
    return true;
  }
  if (f.kind == Kind::kNumber || f.kind == Kind::kLocType || f.kind == Kind::kFlag) {
    long long v = 0;
    if (!read_integer(t, v)) return fail(error, index, f.name, "is not an integer", raw);
    // Capping the number at 999 keeps it within the three columns that parse_card gives it in xs.
    if (f.kind == Kind::kNumber && (v < 1 || v > 999)) return fail(error, index, f.name, "is not 1 to 999", raw);
    if (f.kind == Kind::kLocType && (v < SENLOC_TYPE_ECR || v > SENLOC_TYPE_ECI))
      return fail(error, index, f.name, "is not a known location type (1 to 4)", raw);
    if (f.kind == Kind::kFlag && v != 0 && v != 1) return fail(error, index, f.name, "is not 0 or 1", raw);
    slot = static_cast<double>(v);
    return true;
  }
  double v = 0.0;
  if (!read_real(t, v)) return fail(error, index, f.name, "is not a finite number", raw);
  if (f.kind == Kind::kNonNegative && v < 0.0) return fail(error, index, f.name, "is negative", raw);
  slot = v;
  return true;
}

// Runs once every field is read, because the latitude and longitude test of locations 1 and 2
// depends on the location type (LLH only). The astronomical angles are always tested. The
// offending value is quoted with 17 significant digits, and the limit picks the wording.
bool check_angles(const Sensor& sen, std::string& error) {
  auto out_of = [&](int index, double limit) {
    double v = sen.xa[static_cast<size_t>(kFields[index].slot)];
    if (std::fabs(v) <= limit) return false;
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%.17g", v);
    fail(error, index, kFields[index].name,
         limit == 90.0 ? "is outside -90 to 90 degrees" : "is outside -360 to 360 degrees", tmp);
    return true;
  };
  if (sen.xa[XA_SEN_LOCTYPE] == static_cast<double>(SENLOC_TYPE_LLH) && (out_of(2, 90.0) || out_of(3, 360.0))) return false;
  if (out_of(5, 90.0) || out_of(6, 360.0)) return false;
  return true;
}

}  // namespace

bool parse_card(std::string_view card, Sensor& sen, std::string& error) {
  // Trimming comes before the byte check, so a card ending in CR LF passes; the reported character
  // position is one-based.
  card = textkit::trim_back(card, textkit::is_space_or_line_end);
  for (size_t i = 0; i < card.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(card[i]);
    if (c < 0x20 || c > 0x7e) {
      char tmp[96];
      std::snprintf(tmp, sizeof tmp, "character %zu is the byte 0x%02X, which is not printable ASCII.", i + 1,
                    static_cast<unsigned>(c));
      error = tmp;
      return false;
    }
  }
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Collects exactly 18 comma-ended fields. With only 5 commas, the card is reported as having 6
  // fields.
  while (fields.size() < static_cast<size_t>(kNumberFields)) {
    size_t comma = card.find(',', start);
    if (comma == std::string_view::npos) {
      error = "the card has " + std::to_string(fields.size() + 1) +
              " fields; a sensor card has 19 (18 numbers and the description).";
      return false;
    }
    fields.push_back(card.substr(start, comma - start));
    start = comma + 1;
  }
  std::string_view desc = card.substr(start);
  // Filled in a local so that the caller's sen stays unchanged on any failure; it is assigned only
  // at the end.
  Sensor s;
  for (int i = 0; i < kNumberFields; ++i)
    if (!read_field(i, fields[static_cast<size_t>(i)], s, error)) return false;
  if (!check_angles(s, error)) return false;
  // The description is not trimmed on the left, so its leading blanks count toward the 24.
  if (desc.size() > kDescLen) {
    error = "field 19 (description) has " + std::to_string(desc.size()) + " characters, more than 24: \"" +
            std::string(desc) + "\".";
    return false;
  }
  char num[8];
  // The number is right-aligned in three columns and padded to 27 characters: number 7 with
  // description "RADAR" becomes "  7RADAR" followed by 19 blanks.
  std::snprintf(num, sizeof num, "%3d", static_cast<int>(s.xa[XA_SEN_NUM]));
  s.xs = std::string(num) + std::string(desc);
  s.xs.resize(3 + kDescLen, ' ');
  sen = s;
  return true;
}

}  // namespace dunmar
