// Client of the observation store libwexla (namespace tevra::obs).
#ifndef TEVRA_OBS_CLIENT_HPP
#define TEVRA_OBS_CLIENT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace tevra::obs {

// One B3 observation, detached from the store. Which measurements are
// present follows the observation type when the record is read; afterwards
// each may be set or cleared freely.
struct ParsedB3 {
  std::string classification = "U";
  std::int32_t norad_id = 99999;
  std::int32_t sensor_number = 999;
  double epoch = 0.0;
  std::optional<double> elevation;
  std::optional<double> declination = 0.0;
  std::optional<double> azimuth;
  std::optional<double> right_ascension = 0.0;
  std::optional<double> range;
  std::optional<double> range_rate;
  std::optional<std::int32_t> year_of_equinox = 0;
  std::optional<double> elevation_rate;
  std::optional<double> azimuth_rate;
  std::optional<double> range_acceleration;
  std::int32_t observation_type = 9;
  std::int32_t track_position = 3;
  std::int32_t association_status = 4;
  std::int32_t site_tag = 0;
  std::int32_t spadoc_tag = 0;
  std::optional<std::array<double, 3>> position;

  // The record of one B3 card (the card's own sensor position for types 8
  // and 9, none for the others).
  static Result<ParsedB3> from_line(std::string_view line);
  // The B3 card of the record, trimmed; refused when a field the type
  // requires is absent or the store cannot write the card.
  Result<std::string> get_line() const;
};

std::string get_dll_info();

// Failure text: "Error loading B3 file: ", the path as given, ": " and the
// reason (the store's message, or a path longer than a native text carries).
Status load_file(std::string_view path);
void clear();
void remove(std::int64_t obs_key);
int get_count();
// The keys in the given order (a negative count reads as none); an order
// the store does not know is its error.
Result<std::vector<std::int64_t>> get_keys(int order);
// The record of a stored observation; for types other than 8 and 9 the
// position is the observing sensor's Earth-fixed position when the sensor
// store knows its location.
Result<ParsedB3> parse_key(std::int64_t obs_key);
// Every stored observation; the first failure aborts.
Result<std::vector<ParsedB3>> parse_all();

}  // namespace tevra::obs

#endif
