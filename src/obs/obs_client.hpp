// Client of the observation store libwexla (namespace tevra::obs).
#ifndef TEVRA_OBS_CLIENT_HPP
#define TEVRA_OBS_CLIENT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tevra::obs {

// One B3 observation, detached from the store.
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
};

std::string get_dll_info();

}  // namespace tevra::obs

#endif
