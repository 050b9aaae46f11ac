// Client of the sensor store libdunmar (namespace tevra::sensor).
#ifndef TEVRA_SENSOR_CLIENT_HPP
#define TEVRA_SENSOR_CLIENT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tevra::sensor {

// One sensor, detached from the store.
struct ParsedSensor {
  std::int64_t key = 0;
  std::int32_t number = 0;
  std::optional<double> minimum_range;
  std::optional<double> maximum_range;
  std::optional<double> range_rate_limit;
  bool apply_range_limits = false;
  bool mobile = false;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> altitude;
  double astronomical_latitude = 0.0;
  double astronomical_longitude = 0.0;
  std::optional<double> azimuth_noise;
  std::optional<double> elevation_noise;
  std::optional<double> range_noise;
  std::optional<double> range_rate_noise;
  std::optional<double> azimuth_rate_noise;
  std::optional<double> elevation_rate_noise;
  std::optional<std::string> description;
};

std::string get_dll_info();

}  // namespace tevra::sensor

#endif
