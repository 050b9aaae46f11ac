// Client of the sensor store libdunmar (namespace tevra::sensor).
#ifndef TEVRA_SENSOR_CLIENT_HPP
#define TEVRA_SENSOR_CLIENT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace tevra::sensor {

// The store's exchange form of one sensor.
using SensorArray = std::array<double, 128>;

struct Arrays {
  SensorArray xa_sen;
  std::string xs_sen;  // read up to its first zero byte, not trimmed
};

// Geodetic location: latitude (deg), longitude (deg), height (km).
using Location = std::array<double, 3>;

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

  // The record of a stored sensor; fails when its array cannot be read or
  // its location type is unknown.
  static Result<ParsedSensor> from_key(std::int64_t key);
  // The record of the stored sensor of that number.
  static Result<ParsedSensor> from_number(std::int32_t number);
};

std::string get_dll_info();

// A card or path longer than a native text carries is refused, not cut.
Status load_card(std::string_view card);
Status load_file(std::string_view path);
Status remove(std::int64_t sen_key);
Status clear();
int get_count();
// The keys in the given order (a negative count reads as none); an order
// the store does not know is its error.
Result<std::vector<std::int64_t>> get_keys(int order);
Result<Arrays> get_arrays(std::int64_t sen_key);
// The geodetic location by the sensor's location type: none for an
// inertial sensor or an Earth-fixed position that has no geodetic form.
Result<std::optional<Location>> get_lla(std::int64_t sen_key);
// Astronomical latitude and longitude (deg).
Result<std::array<double, 2>> get_astronomical_ll(std::int64_t sen_key);
// Every stored sensor in the order it was read; the first failure aborts.
Result<std::vector<ParsedSensor>> parse_all();
// Removes every sensor without a usable location.
Status prune_missing_locations();

}  // namespace tevra::sensor

#endif
