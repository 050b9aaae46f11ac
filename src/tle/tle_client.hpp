// Client of the element-set store libtessaly (namespace tevra::tle).
#ifndef TEVRA_TLE_CLIENT_HPP
#define TEVRA_TLE_CLIENT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tevra::tle {

// One element set, detached from the store. The five optional terms follow
// the ephemeris type.
struct ParsedTLE {
  double epoch = 0.0;
  std::int32_t norad_id = 0;
  double inclination = 0.0;
  double raan = 0.0;
  double eccentricity = 0.0;
  double argument_of_perigee = 0.0;
  double mean_anomaly = 0.0;
  double mean_motion = 0.0;
  std::int32_t ephemeris_type = 0;
  std::int32_t element_set_number = 0;
  std::int32_t revolution_number = 0;
  std::optional<std::string> designator;
  std::string classification = "U";
  std::optional<double> mean_motion_1st_derivative;
  std::optional<double> mean_motion_2nd_derivative;
  std::optional<double> b_star;
  std::optional<double> ballistic_coefficient;
  std::optional<double> srp_coefficient;
};

std::string get_dll_info();

}  // namespace tevra::tle

#endif
