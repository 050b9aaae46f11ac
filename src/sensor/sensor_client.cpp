/*
 * Wraps the sensor store's native calls in Status and Result values, where a nonzero native status
 * becomes the store's last error. A sensor is read as its 128-double array plus its raw text part.
 * ParsedSensor::from_key turns these into a detached record and resolves the location through
 * get_lla, which reads the arrays a second time. parse_all walks the keys in read order and
 * prune_missing_locations in quick order, both taking their keys from get_keys.
 */
#include "sensor/sensor_client.hpp"

#include <algorithm>
#include <cstddef>

#include "astro/astro_client.hpp"
#include "dunmar.h"
#include "get_set_string/get_set_string.hpp"
#include "lib/main_client.hpp"
#include "lib/numeric.hpp"
#include "tle/trim.hpp"

namespace tevra::sensor {

using get_set_string::GetSetString;

namespace {

// Bytes 3 to 26 of the text part hold the description.
constexpr std::size_t description_begin = 3;
// One past the last description byte, so at most 24 bytes are taken: a 10-byte text part gives
// bytes 3 to 9.
constexpr std::size_t description_end = 27;

// Zero is success; any other status takes the store's last error text.
Status checked(int status) {
  if (status != 0) return last_error();
  return success();
}

// The array and the text part come from one native call; the text is copied out through value(),
// which stops at its first zero byte.
Result<Arrays> read_arrays(std::int64_t sen_key) {
  Arrays out{SensorArray{}, std::string()};
  GetSetString xs_sen;
  if (SensorDataToArray(sen_key, out.xa_sen.data(), xs_sen.data()) != 0) return last_error();
  out.xs_sen = xs_sen.value();
  return out;
}

// The description of the raw text part: the bytes that exist of 3 to 26,
// as valid UTF-8 (a character cut at either end becomes U+FFFD), trimmed.
std::optional<std::string> description_of(std::string_view text_part) {
  // A text part of 3 bytes or fewer has no description byte at all.
  if (text_part.size() <= description_begin) return std::nullopt;
  const std::size_t end = std::min(text_part.size(), description_end);
  std::string words = trim_white_space(get_set_string::to_valid_utf8(
      text_part.substr(description_begin, end - description_begin)));
  // A description of only white space reads as none.
  if (words.empty()) return std::nullopt;
  return words;
}

// A zero slot means the value is not given; NaN is a value.
std::optional<double> unless_zero(double slot) {
  // For example, a maximum range slot of 0 gives an empty maximum_range, so a limit of exactly
  // zero cannot be told from no limit.
  if (slot == 0.0) return std::nullopt;
  return slot;
}

// The location of a sensor array by its location type.
Result<std::optional<Location>> location_of(const SensorArray& xa_sen) {
  // For the geodetic type these slots already hold latitude, longitude and height; for the
  // Earth-fixed types they are converted below.
  const Location slots{xa_sen[XA_SEN_POS1], xa_sen[XA_SEN_POS2], xa_sen[XA_SEN_POS3]};
  // The type is stored as a double; a value outside the int32 range saturates and falls to the
  // default case.
  switch (saturating_int32(xa_sen[XA_SEN_LOCTYPE])) {
    case SENLOC_TYPE_ECR:
    case SENLOC_TYPE_EFG: {
      // An Earth-fixed position without a geodetic form (the zero vector)
      // leaves the sensor without a location; that is not an error.
      Result<astro::Vector3> lla = astro::efg_to_lla(slots);
      // The conversion's error text is dropped here.
      if (!lla.ok()) return std::optional<Location>();
      return std::optional<Location>(lla.value());
    }
    case SENLOC_TYPE_LLH:
      return std::optional<Location>(slots);
    case SENLOC_TYPE_ECI:
      return std::optional<Location>();
    default:
      // from_key and parse_all fail on such a sensor, while prune_missing_locations removes it.
      return Error{"Unknown sensor location type."};
  }
}

}  // namespace

std::string get_dll_info() {
  GetSetString text;
  SensorGetInfo(text.data());
  return text.value();
}

Status load_card(std::string_view card) {
  const Result<GetSetString> text = GetSetString::whole(card, "Sensor card");
  if (!text.ok()) return Error{text.error()};
  return checked(SensorLoadCard(text.value().data()));
}

Status load_file(std::string_view path) {
  const Result<GetSetString> name = GetSetString::whole(path, "File path");
  if (!name.ok()) return Error{name.error()};
  return checked(SensorLoadFile(name.value().data()));
}

Status remove(std::int64_t sen_key) { return checked(SensorRemove(sen_key)); }

Status clear() { return checked(SensorRemoveAll()); }

int get_count() { return SensorGetCount(); }

Result<std::vector<std::int64_t>> get_keys(int order) {
  const int count = SensorGetCount();
  // The count is read first so the store has room to write every key into the vector.
  std::vector<std::int64_t> keys(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (SensorGetLoaded(order, keys.data()) != 0) return last_error();
  return keys;
}

Result<Arrays> get_arrays(std::int64_t sen_key) { return read_arrays(sen_key); }

Result<std::optional<Location>> get_lla(std::int64_t sen_key) {
  Result<Arrays> arrays = read_arrays(sen_key);
  if (!arrays.ok()) return Error{arrays.error()};
  return location_of(arrays.value().xa_sen);
}

Result<std::array<double, 2>> get_astronomical_ll(std::int64_t sen_key) {
  Result<Arrays> arrays = read_arrays(sen_key);
  if (!arrays.ok()) return Error{arrays.error()};
  const SensorArray& xa_sen = arrays.value().xa_sen;
  return std::array<double, 2>{xa_sen[XA_SEN_ASTROLAT], xa_sen[XA_SEN_ASTROLON]};
}

Result<ParsedSensor> ParsedSensor::from_key(std::int64_t key) {
  GetSetString xs_sen;
  SensorArray xa_sen{};
  if (SensorDataToArray(key, xa_sen.data(), xs_sen.data()) != 0) return last_error();
  // Reads the arrays a second time, through get_lla, to resolve the location.
  Result<std::optional<Location>> location = get_lla(key);
  if (!location.ok()) return Error{location.error()};

  ParsedSensor out;
  out.key = key;
  out.number = saturating_int32(xa_sen[XA_SEN_NUM]);
  out.minimum_range = unless_zero(xa_sen[XA_SEN_MINRNG]);
  out.maximum_range = unless_zero(xa_sen[XA_SEN_MAXRNG]);
  out.range_rate_limit = unless_zero(xa_sen[XA_SEN_RRLIM]);
  // A flag of 0 means the range limits apply; any other value means they do not.
  out.apply_range_limits = xa_sen[XA_SEN_RNGLIMFLG] == 0.0;
  out.mobile = xa_sen[XA_SEN_SMSEN] == 1.0;
  // Without a location, latitude, longitude and altitude all stay empty.
  if (const std::optional<Location>& lla = location.value()) {
    out.latitude = (*lla)[0];
    out.longitude = (*lla)[1];
    out.altitude = (*lla)[2];
  }
  out.astronomical_latitude = xa_sen[XA_SEN_ASTROLAT];
  out.astronomical_longitude = xa_sen[XA_SEN_ASTROLON];
  out.azimuth_noise = unless_zero(xa_sen[XA_SEN_NOISE_AZ]);
  out.elevation_noise = unless_zero(xa_sen[XA_SEN_NOISE_EL]);
  out.range_noise = unless_zero(xa_sen[XA_SEN_NOISE_RNG]);
  out.range_rate_noise = unless_zero(xa_sen[XA_SEN_NOISE_RR]);
  out.azimuth_rate_noise = unless_zero(xa_sen[XA_SEN_NOISE_AZRATE]);
  out.elevation_rate_noise = unless_zero(xa_sen[XA_SEN_NOISE_ELRATE]);
  out.description = description_of(xs_sen.bytes());
  return out;
}

Result<ParsedSensor> ParsedSensor::from_number(std::int32_t number) {
  const std::int64_t key = SensorGetSenKey(number);
  // A key below 1 means no sensor of that number is loaded; the store's last error says why.
  if (key < 1) return last_error();
  return from_key(key);
}

Result<std::vector<ParsedSensor>> parse_all() {
  const Result<std::vector<std::int64_t>> keys = get_keys(SEN_ORDER_READ);
  if (!keys.ok()) return Error{keys.error()};
  std::vector<ParsedSensor> out;
  out.reserve(keys.value().size());
  for (const std::int64_t key : keys.value()) {
    Result<ParsedSensor> record = ParsedSensor::from_key(key);
    if (!record.ok()) return Error{record.error()};
    out.push_back(std::move(record.value()));
  }
  return out;
}

Status prune_missing_locations() {
  const Result<std::vector<std::int64_t>> keys = get_keys(SEN_ORDER_QUICK);
  if (!keys.ok()) return Error{keys.error()};
  for (const std::int64_t key : keys.value()) {
    const Result<std::optional<Location>> location = get_lla(key);
    // A sensor is removed when its location cannot be read, its type is unknown, or it has no
    // location. Only a failed removal stops the loop, and removals made before it stay done.
    if (location.ok() && location.value().has_value()) continue;
    if (SensorRemove(key) != 0) return last_error();
  }
  return success();
}

}  // namespace tevra::sensor
