/*
 * Converts B3 observation cards between text, the observation store and ParsedB3 records. Parsing
 * a line, or reading a stored key, fills a CardFields through the native call; record_of then
 * keeps only the measurements that the observation type carries. Before building a card, get_line
 * uses missing_field to check that the type's required fields are present. Records read from the
 * store by key also get the sensor's Earth-fixed position from the sensor store when the card
 * holds none.
 */
#include "obs/obs_client.hpp"

#include <cstddef>

#include "corvane.h"
#include "dunmar.h"
#include "get_set_string/get_set_string.hpp"
#include "lib/main_client.hpp"
#include "lib/numeric.hpp"
#include "sensor/sensor_client.hpp"
#include "tle/trim.hpp"
#include "wexla.h"

namespace tevra::obs {

using get_set_string::GetSetString;

namespace {

// The outputs of ObsB3Parse and ObsGetAllFields, zero-initialised.
struct CardFields {
  GetSetString classification;
  int satellite_number = 0;
  int sensor_number = 0;
  double time = 0.0;
  double first_angle = 0.0;   // elevation or declination
  double second_angle = 0.0;  // azimuth or right ascension
  double range = 0.0;
  double range_rate = 0.0;  // or, for types 5 and 9, the year of equinox
  double elevation_rate = 0.0;
  double azimuth_rate = 0.0;
  double range_acceleration = 0.0;
  GetSetString type;
  int track_position = 0;
  int association_status = 0;
  int site_tag = 0;
  int spadoc_tag = 0;
  // Written by the native calls; record_of copies it only for types 8 and 9.
  std::array<double, 3> position{};
};

// The types whose card carries the sensor's own position.
bool carries_position(int type) { return type == 8 || type == 9; }

// The types whose angles are declination and right ascension.
bool carries_equatorial_angles(int type) { return type == 5 || type == 9; }

// The types whose angles are elevation and azimuth.
bool carries_horizon_angles(int type) {
  return type == 1 || type == 2 || type == 3 || type == 4 || type == 8;
}

// The record of the fields: the measurements each type carries are
// present, every other one absent.
ParsedB3 record_of(const CardFields& in) {
  ParsedB3 out;
  out.classification = trim_white_space(in.classification.value());
  out.norad_id = in.satellite_number;
  out.sensor_number = in.sensor_number;
  out.epoch = in.time;
  const std::string_view type_text = in.type.bytes();
  // An empty type text passes 'X' to the converter, and the converter's result decides every field
  // below.
  const int type = ObsTypeCToI(type_text.empty() ? 'X' : type_text.front());
  out.observation_type = type;
  out.track_position = in.track_position;
  out.association_status = in.association_status;
  out.site_tag = in.site_tag;
  out.spadoc_tag = in.spadoc_tag;

  // These are cleared so that they end up set only for equatorial types.
  out.declination.reset();
  out.right_ascension.reset();
  out.year_of_equinox.reset();
  // A type outside 0 to 9 keeps the identifiers but gets no measurement.
  if (type < 0 || type > 9) return out;
  if (carries_horizon_angles(type)) {
    out.elevation = in.first_angle;
    out.azimuth = in.second_angle;
  }
  if (carries_equatorial_angles(type)) {
    out.declination = in.first_angle;
    out.right_ascension = in.second_angle;
    // For types 5 and 9 the range-rate slot holds the year of equinox, truncated toward 0 and
    // clamped to 32 bits: 1950.0 gives 1950.
    out.year_of_equinox = saturating_int32(in.range_rate);
  }
  // Range is kept for every type except 0, 1 and 7; range rate only for 0, 3 and 4. For example,
  // type 4 gets elevation, azimuth, range, range rate and the three rates.
  if (type != 0 && type != 1 && type != 7) out.range = in.range;
  if (type == 0 || type == 3 || type == 4) out.range_rate = in.range_rate;
  if (type == 4) {
    out.elevation_rate = in.elevation_rate;
    out.azimuth_rate = in.azimuth_rate;
    out.range_acceleration = in.range_acceleration;
  }
  if (carries_position(type)) out.position = in.position;
  return out;
}

// The Earth-fixed position of the sensor of that number, or none when the
// sensor store does not know the sensor or its location.
std::optional<std::array<double, 3>> sensor_position(std::int32_t sensor_number) {
  // A key below 1 means the store has no such sensor.
  const std::int64_t key = SensorGetSenKey(sensor_number);
  if (key < 1) return std::nullopt;
  const Result<sensor::ParsedSensor> sensor = sensor::ParsedSensor::from_key(key);
  if (!sensor.ok()) return std::nullopt;
  const sensor::ParsedSensor& found = sensor.value();
  // All three coordinates are needed to convert geodetic latitude, longitude and altitude to the
  // Earth-fixed frame.
  if (!found.latitude || !found.longitude || !found.altitude) return std::nullopt;
  const double lla[3] = {*found.latitude, *found.longitude, *found.altitude};
  std::array<double, 3> efg{};
  LLHToEFGPos(lla, efg.data());
  return efg;
}

// The text of the first field the type requires that is absent, if any.
std::optional<std::string> missing_field(const ParsedB3& record) {
  const int type = record.observation_type;
  const bool horizon = carries_horizon_angles(type);
  const bool equatorial = carries_equatorial_angles(type);
  const char* missing = nullptr;
  // Only the first failing requirement is kept, so the checks below run in priority order.
  const auto require = [&](bool applies, bool present, const char* text) {
    if (missing == nullptr && applies && !present) missing = text;
  };
  require(horizon, record.elevation.has_value(), "Elevation is required for ");
  require(horizon, record.azimuth.has_value(), "Azimuth is required for ");
  require(equatorial, record.declination.has_value(), "Declination is required for ");
  require(equatorial, record.right_ascension.has_value(), "Right ascension is required for ");
  // Range is required for fewer types than record_of fills it for: types 5, 8 and 9 may omit it.
  // For example, a type 3 record that has a range but no range rate gives "Range rate is required
  // for 3".
  require(type == 2 || type == 3 || type == 4 || type == 6, record.range.has_value(),
          "Range is required for ");
  require(type == 0 || type == 3 || type == 4, record.range_rate.has_value(),
          "Range rate is required for ");
  require(type == 4, record.elevation_rate.has_value(), "Elevation rate is required for ");
  require(type == 4, record.azimuth_rate.has_value(), "Azimuth rate is required for ");
  require(type == 4, record.range_acceleration.has_value(),
          "Range acceleration is required for ");
  require(carries_position(type), record.position.has_value(),
          "Sensor location position is required for ");
  require(equatorial, record.year_of_equinox.has_value(), "Year of equinox is required for ");
  if (missing == nullptr) return std::nullopt;
  return std::string(missing) + std::to_string(type);
}

double or_zero(const std::optional<double>& value) { return value.value_or(0.0); }

}  // namespace

std::string get_dll_info() {
  GetSetString text;
  ObsGetInfo(text.data());
  return text.value();
}

Result<ParsedB3> ParsedB3::from_line(std::string_view line) {
  // The card is refused rather than cut, since a cut card would parse as different fields.
  const Result<GetSetString> card = GetSetString::whole(line, "B3 card");
  if (!card.ok()) return Error{card.error()};
  CardFields f;
  const int status = ObsB3Parse(
      card.value().data(), f.classification.data(), &f.satellite_number, &f.sensor_number, &f.time,
      &f.first_angle, &f.second_angle, &f.range, &f.range_rate, &f.elevation_rate,
      &f.azimuth_rate, &f.range_acceleration, f.type.data(), &f.track_position,
      &f.association_status, &f.site_tag, &f.spadoc_tag, f.position.data());
  // A parse failure carries the library's last error message.
  if (status != 0) return last_error();
  return record_of(f);
}

Result<std::string> ParsedB3::get_line() const {
  const int type = observation_type;
  // This check runs before missing_field, which would accept type 7 because it requires no field
  // for it.
  if (type < 0 || type > 9 || type == 7) {
    return Error{"Unsupported observation type: " + std::to_string(type)};
  }
  if (std::optional<std::string> missing = missing_field(*this)) return Error{*missing};

  const bool horizon = carries_horizon_angles(type);
  const bool equatorial = carries_equatorial_angles(type);
  // Types that carry neither kind of angle (0 and 6) send zero angles.
  const double first_angle = horizon ? *elevation : equatorial ? *declination : 0.0;
  const double second_angle = horizon ? *azimuth : equatorial ? *right_ascension : 0.0;
  // Equatorial types put the year of equinox in the range-rate slot, matching how record_of reads
  // it back. Absent optional measurements are written as 0.
  const double range_rate_slot =
      equatorial ? static_cast<double>(*year_of_equinox) : or_zero(range_rate);
  // Without a position, the card receives zeros.
  const std::array<double, 3> sensor_position = position.value_or(std::array<double, 3>{});
  // The card buffer starts zero-filled. An empty classification is sent as 'U', and only the first
  // character of the classification is used.
  GetSetString card;
  // The store refuses a field the card's columns cannot hold (a time
  // outside 1957-2056, an angle out of range, ...) and leaves the card
  // empty: that is a failure, not an empty card.
  if (ObsFieldsToB3Card(classification.empty() ? 'U' : classification.front(), norad_id,
                        sensor_number, epoch, first_angle, second_angle, or_zero(range),
                        range_rate_slot, or_zero(elevation_rate), or_zero(azimuth_rate),
                        or_zero(range_acceleration), ObsTypeIToC(type), track_position,
                        association_status, site_tag, spadoc_tag, sensor_position.data(),
                        card.data()) != 0) {
    return last_error();
  }
  // Column 1 is the classification, which may be blank: only the end of the
  // card is trimmed.
  return trim_trailing_white_space(card.value());
}

// The fixed text, the path as given and the reason: the store's message, or
// why the path cannot be handed to it.
Status load_file(std::string_view path) {
  // A path "a.b3" that fails to load gives "Error loading B3 file: a.b3: " followed by the reason.
  const std::string failed = "Error loading B3 file: " + std::string(path) + ": ";
  const Result<GetSetString> name = GetSetString::whole(path, "File path");
  if (!name.ok()) return Error{failed + name.error()};
  if (ObsLoadFile(name.value().data()) != 0) return Error{failed + get_last_error_message()};
  return success();
}

void clear() { ObsRemoveAll(); }

void remove(std::int64_t obs_key) { ObsRemove(obs_key); }

int get_count() { return ObsGetCount(); }

Result<std::vector<std::int64_t>> get_keys(int order) {
  const int count = ObsGetCount();
  // A zero or negative count gives an empty vector for the keys to be written into.
  std::vector<std::int64_t> keys(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (ObsGetLoaded(order, keys.data()) != 0) return last_error();
  return keys;
}

Result<ParsedB3> parse_key(std::int64_t obs_key) {
  CardFields f;
  double velocity[3] = {0.0, 0.0, 0.0};
  // The velocity and extra arrays receive outputs that this record does not keep.
  double extra[128] = {};
  const int status = ObsGetAllFields(
      obs_key, f.classification.data(), &f.satellite_number, &f.sensor_number, &f.time,
      &f.first_angle, &f.second_angle, &f.range, &f.range_rate, &f.elevation_rate,
      &f.azimuth_rate, &f.range_acceleration, f.type.data(), &f.track_position,
      &f.association_status, &f.site_tag, &f.spadoc_tag, f.position.data(), velocity, extra);
  if (status != 0) return last_error();
  ParsedB3 out = record_of(f);
  // Types 8 and 9 keep their card's position. Every other type takes the sensor's position, or
  // none when the store lacks it.
  if (!carries_position(out.observation_type)) out.position = sensor_position(out.sensor_number);
  return out;
}

Result<std::vector<ParsedB3>> parse_all() {
  // Keys are requested in OBS_ORDER_QUICK order. The first key that fails to read fails the whole
  // list, and the records already read are discarded.
  const Result<std::vector<std::int64_t>> keys = get_keys(OBS_ORDER_QUICK);
  if (!keys.ok()) return Error{keys.error()};
  std::vector<ParsedB3> out;
  out.reserve(keys.value().size());
  for (const std::int64_t key : keys.value()) {
    Result<ParsedB3> record = parse_key(key);
    if (!record.ok()) return Error{record.error()};
    out.push_back(std::move(record.value()));
  }
  return out;
}

}  // namespace tevra::obs
