// Environment files: the geopotential model (a fixed one, or one built from
// given constants) and the fundamental catalogue.
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "textkit.hpp"
#include "tracelog.hpp"
#include "ulmeth.h"
#include "hestal_internal.hpp"
#include "ulmeth_internal.hpp"

namespace {

// Inputs are read up to this many characters (strnlen in EnvLoadFile), so a buffer without a zero
// byte is not read past this length.
constexpr std::size_t kTextLen = HESTAL_TEXT_LEN;

using textkit::trim;

// A finite number; a leading "+" and a D exponent are accepted.
std::optional<double> parse_number(std::string v) {
  // std::from_chars refuses a leading "+", so it is removed here; a "-" is left for from_chars to
  // read. For example, "+1.5D-3" becomes "1.5e-3" and reads 0.0015.
  if (!v.empty() && v.front() == '+') v.erase(0, 1);
  for (char& c : v)
    if (c == 'D' || c == 'd') c = 'e';
  double x = 0.0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  // The number must fill the whole text: "6378 km" is refused because end stops at the blank.
  // Infinities and NaN are refused as well.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// Holds every card of one file before anything is applied, so a bad card leaves the current model
// and catalogue as they were. A card given twice keeps its last value.
struct EnvCards {
  std::optional<int> model;     // 72 or 96: the base record
  std::optional<int> catalogue; // 4 or 5
  std::map<std::string, double> values;
};

const char* const kValueCards[] = {"EARTH_RADIUS", "EARTH_MU", "J2", "J3", "J4", "J5",
                                   "FLATTENING", "INV_FLATTENING", "GEOD_FLATTENING",
                                   "EARTH_ROTATION_RATE"};

bool is_value_card(const std::string& name) {
  for (const char* c : kValueCards)
    if (name == c) return true;
  return false;
}

// Blank lines and lines starting with '*' are skipped. Only the first '=' splits name from value.
// Both sides are upper-cased, so "geoconst = egm-96" selects EGM-96. Returns false, after the
// message, on the first bad card.
bool parse_line(std::string_view line, EnvCards& cards) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == '*') return true;
  const auto eq = t.find('=');
  const std::string shown(t);
  if (eq == std::string_view::npos) {
    tracelog::error("EnvLoadFile: Card without \"=\": " + shown);
    return false;
  }
  const std::string name = textkit::to_upper(trim(t.substr(0, eq)));
  const std::string value = textkit::to_upper(trim(t.substr(eq + 1)));
  if (name == "GEOCONST") {
    if (value == "72" || value == "WGS-72" || value == "WGS72") cards.model = GEO_WGS72;
    else if (value == "96" || value == "EGM-96" || value == "EGM96") cards.model = GEO_EGM96;
    else {
      tracelog::error("EnvLoadFile: Unsupported geopotential model in card " + shown);
      return false;
    }
    return true;
  }
  if (name == "FKCONST") {
    if (value == "4" || value == "FK4") cards.catalogue = FK4;
    else if (value == "5" || value == "FK5") cards.catalogue = FK5;
    else {
      tracelog::error("EnvLoadFile: Unsupported fundamental catalogue in card " + shown);
      return false;
    }
    return true;
  }
  if (!is_value_card(name)) {
    tracelog::error("EnvLoadFile: Unknown card " + shown);
    return false;
  }
  const std::optional<double> x = parse_number(value);
  if (!x) {
    tracelog::error("EnvLoadFile: Invalid number in card " + shown);
    return false;
  }
  cards.values[name] = *x;
  return true;
}

// The shortest text that reads back as x.
std::string shortest(double x) {
  char tmp[64];
  const auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, x);
  return ec == std::errc() ? std::string(tmp, end) : std::string("?");
}

// Every word finite and ke positive: the propagators divide by ke and
// multiply by the km/s factor.
bool usable(const GeoConstRecord& r) {
  const double words[] = {r.flattening, r.geodflat, r.j2,     r.j3,         r.j4,        r.j5, r.ke,
                          r.radius,     r.j2half,   r.j4m38, r.kmps2canon, r.earthrate, r.mu};
  for (double w : words)
    if (!std::isfinite(w)) return false;
  return r.ke > 0.0;
}

// The record the cards describe; nullopt (with a message) when the constants
// make no model.
std::optional<GeoConstRecord> build(const GeoConstRecord& base, const EnvCards& cards) {
  auto get = [&](const char* name, double fallback) {
    const auto it = cards.values.find(name);
    return it == cards.values.end() ? fallback : it->second;
  };
  // When both flattening cards are present, INV_FLATTENING takes precedence. For example,
  // 298.257223563 gives f of about 0.0033528. Requiring more than 1 keeps f inside (0, 1).
  double f = get("FLATTENING", base.flattening);
  if (cards.values.count("INV_FLATTENING")) {
    const double inv = cards.values.at("INV_FLATTENING");
    if (!(inv > 1.0)) {
      tracelog::error("EnvLoadFile: INV_FLATTENING must be greater than 1.");
      return std::nullopt;
    }
    f = 1.0 / inv;
  }
  // GEOD_FLATTENING wins if it is given. Otherwise the geodesic flattening follows a new
  // flattening from either flattening card, and if neither is given it keeps the base record's
  // value.
  const double fg = get("GEOD_FLATTENING", cards.values.count("FLATTENING") || cards.values.count("INV_FLATTENING") ? f : base.geodflat);
  const double radius = get("EARTH_RADIUS", base.radius);
  const double mu = get("EARTH_MU", base.mu);
  // The card is in rad/s. The base record stores its rate per 1/ke minutes, so it is converted
  // back to rad/s first.
  const double rate = get("EARTH_ROTATION_RATE", ulmeth::earthrateradpersec(base));
  if (!(radius > 0.0) || !(mu > 0.0)) {
    tracelog::error("EnvLoadFile: EARTH_RADIUS and EARTH_MU must be positive.");
    return std::nullopt;
  }
  if (!(f >= 0.0 && f < 1.0) || !(fg >= 0.0 && fg < 1.0)) {
    tracelog::error("EnvLoadFile: Flattening must be in [0, 1).");
    return std::nullopt;
  }
  const GeoConstRecord rec = ulmeth::makegeoconst(radius, mu, get("J2", base.j2), get("J3", base.j3),
                                                  get("J4", base.j4), get("J5", base.j5), f, fg, rate);
  // Positive inputs can still overflow. For a radius of 1e-110 km, the cube underflows to 0 and ke
  // becomes infinite.
  if (!usable(rec)) {
    tracelog::error("EnvLoadFile: EARTH_RADIUS " + shortest(radius) + " km and EARTH_MU " + shortest(mu) +
                    " km^3/s^2 give derived constants that are not finite (ke " + shortest(rec.ke) + ", km/s factor " +
                    shortest(rec.kmps2canon) + ", rotation rate " + shortest(rec.earthrate) + ").");
    return std::nullopt;
  }
  return rec;
}

// Returns 0 on success or 2 after a message. An empty name is refused without trying to open a
// file.
int load(const std::string& name) {
  bool not_regular = false;
  const hestal::File in = name.empty() ? nullptr : hestal::open_regular_file(name, not_regular);
  if (!in) {
    tracelog::error("EnvLoadFile: Cannot open file " + name + (not_regular ? " (not a regular file)." : "."));
    return 2;
  }
  EnvCards cards;
  std::string line;
  hestal::LineReader lines(in.get());
  for (;;) {
    const hestal::LineRead r = lines.next(line);
    if (r == hestal::LineRead::eof) break;
    if (r == hestal::LineRead::too_long) {
      tracelog::error("EnvLoadFile: Line too long (\"" + name + "\" " + lines.refusal() + ").");
      return 2;
    }
    if (r == hestal::LineRead::refused) {
      tracelog::error("EnvLoadFile: \"" + name + "\" " + lines.refusal() + ".");
      return 2;
    }
    // The first bad card ends the load with status 2, before any model or catalogue is changed.
    if (!parse_line(line, cards)) return 2;
  }
  if (std::ferror(in.get())) {
    tracelog::error("EnvLoadFile: File read error.");
    return 2;
  }
  // Value cards without a GEOCONST card modify the current model, which may itself be a record
  // loaded earlier.
  const GeoConstRecord* base = genvgeo;
  if (cards.model) base = *cards.model == GEO_EGM96 ? &egm96 : &wgs72;
  // Any value card makes a new record, numbered 100 and kept for the life of the process. A
  // GEOCONST card alone selects the fixed record together with its number. If build fails, the
  // catalogue card is not applied either.
  if (!cards.values.empty()) {
    const std::optional<GeoConstRecord> rec = build(*base, cards);
    if (!rec) return 2;
    ulmeth::setcurrentgeo(ulmeth::keeprecord(*rec), GEO_UNNUMBERED);
  } else if (cards.model) {
    ulmeth::setcurrentgeo(base, *cards.model);
  }
  // This cannot fail, because parse_line stores only 4 or 5.
  if (cards.catalogue) EnvSetFkIdx(*cards.catalogue);
  return 0;
}

}  // namespace

extern "C" {

// A null pointer reads as an empty name, which load refuses with a message. Any exception is
// reported as out of memory, with status 2.
int EnvLoadFile(const char file[513]) {
  try {
    const char* p = file == nullptr ? "" : file;
    return load(std::string(trim(std::string_view(p, strnlen(p, kTextLen)))));
  } catch (...) {
    tracelog::error("EnvLoadFile: Out of memory.");
    return 2;
  }
}

}  // extern "C"
