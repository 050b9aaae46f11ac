// Client of the element-set store libtessaly (namespace tevra::tle).
#ifndef TEVRA_TLE_CLIENT_HPP
#define TEVRA_TLE_CLIENT_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace tevra::tle {

// The store's exchange form of one element set.
using ElsetArray = std::array<double, 64>;

struct Arrays {
  ElsetArray xa_tle;
  std::string xs_tle;  // read up to its first zero byte, not trimmed
};

struct Lines {
  std::string line_1;
  std::string line_2;
};

struct CheckSums {
  int line_1;
  int line_2;
};

// The optional terms of an element set, each admitted by some ephemeris
// types only.
enum class Term { mean_motion_1st_derivative, mean_motion_2nd_derivative, b_star,
                  ballistic_coefficient, srp_coefficient };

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

  std::optional<double>& term(Term which);
  const std::optional<double>& term(Term which) const;
  // Present with the value (None counting as 0.0) when the current type
  // admits the term; a value for a term the type does not carry is refused
  // (the term stays absent), None leaves it absent.
  Status set_term(Term which, std::optional<double> value);
  // Types 0, 2, 3, 4 and 6 only ("Invalid ephemeris type" otherwise, leaving
  // the record as it was); the terms the new type admits become 0.0 where
  // absent, the others absent.
  Status set_ephemeris_type(std::int32_t type);
  // The two lines of the element set; with remove_nulls the blank exponent
  // signs become "+", a missing designator reads "UNKNOWN" and each line
  // gets its check digit.
  Result<Lines> get_lines(bool remove_nulls) const;
};

// Whether an element set of the ephemeris type carries the term: what the
// store reads from and writes into the lines of that type (types 0 to 9,
// the one digit of its column). Every type carries the first derivative of
// mean motion; 4 and 6 the SGP4-XP coefficients, the others the second
// derivative and B*.
bool admits(std::int32_t type, Term which);

std::string get_dll_info();

// Column 51 and column 60 of line 1 (the exponent signs of the second
// derivative of mean motion and of B*) become "+" where they are blank.
std::string fix_blank_exponent_sign(std::string line_1);
// The store's check sums of the two lines.
Result<CheckSums> get_check_sums(std::string_view line_1, std::string_view line_2);
// The lines as given, each followed by its check digit.
Result<Lines> add_check_sums(std::string_view line_1, std::string_view line_2);

Result<Arrays> lines_to_arrays(std::string_view line_1, std::string_view line_2);
// Lines built by the store, trimmed; the store's status is not looked at.
Lines arrays_to_lines(const ElsetArray& xa_tle, std::string_view xs_tle);
Result<ParsedTLE> parse_lines(std::string_view line_1, std::string_view line_2);

// The store's key, unchecked (its failure value included).
std::int64_t load_lines(std::string_view line_1, std::string_view line_2);
Result<std::int64_t> load_arrays(const ElsetArray& xa_tle, std::string_view xs_tle);
// A path longer than a native text carries is refused, not cut.
Result<int> load_file(std::string_view path);
Status clear();
void remove(std::int64_t sat_key);
int get_count();
// The keys in the given order (a negative count reads as none); an order
// the store does not know is its error.
Result<std::vector<std::int64_t>> get_keys(int order);
Result<Lines> get_lines(std::int64_t sat_key);
Result<Arrays> get_arrays(std::int64_t sat_key);

}  // namespace tevra::tle

#endif
