// Client of the astrodynamics-function library libcorvane
// (namespace tevra::astro).
//
// State vectors are six doubles, position (km) then velocity (km/s), split
// into two arrays of three for the library. Matrices are 36 doubles passed
// through unchanged. The J2000 legs rotate at the TAI time of the UTC time
// with mode 0 and 106 nutation terms; the Earth-fixed legs take the UTC time
// itself; ECR always passes through EFG.
#ifndef TEVRA_ASTRO_CLIENT_HPP
#define TEVRA_ASTRO_CLIENT_HPP

#include <array>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace tevra::astro {

using Vector3 = std::array<double, 3>;
using State6 = std::array<double, 6>;
using Matrix6 = std::array<double, 36>;
using Topo10 = std::array<double, 10>;
using AzEl = std::array<double, 2>;

struct RaDec {
  double ra;
  double dec;
};

struct SunMoon {
  Vector3 sun;
  Vector3 moon;
};

struct ObstructionAngles {
  double limb;
  double satellite;
  double separation;
};

std::string get_dll_info();
// Names the JPL ephemeris file for the window from 1960 day 1 to 2050 day 1;
// the file is read when first needed, and an ephemeris read before from
// another file or window is dropped. A path longer than a native text
// buffer is refused (a cut path would name another file).
Status set_jpl_ephemeris_file_path(std::string_view path);

// ---- element sets ----
State6 keplerian_to_equinoctial(const State6& kep);
State6 equinoctial_to_keplerian(const State6& eqnx);
State6 keplerian_to_cartesian(const State6& kep);
State6 cartesian_to_keplerian(const State6& posvel);
double mean_motion_to_sma(double mean_motion);
double sma_to_mean_motion(double semi_major_axis);
// A conversion the library refuses (no ellipse, a value that is not a
// number) fails with the library's message.
Result<double> kozai_to_brouwer(double eccentricity, double inclination, double mean_motion);
Result<double> brouwer_to_kozai(double eccentricity, double inclination, double mean_motion);
State6 osculating_to_mean(const State6& osc);
State6 position_velocity_to_equinoctial(const State6& posvel);
State6 position_velocity_mu_to_equinoctial(const State6& posvel, double mu);

// ---- frames ----
State6 j2000_to_teme(double ds50_utc, const State6& posvel);
State6 j2000_to_efg(double ds50_utc, const State6& posvel);
State6 j2000_to_ecr(double ds50_utc, const State6& posvel);
State6 teme_to_j2000(double ds50_utc, const State6& posvel);
State6 teme_to_efg(double ds50_utc, const State6& posvel);
State6 teme_to_ecr(double ds50_utc, const State6& posvel);
State6 efg_to_teme(double ds50_utc, const State6& posvel);
State6 efg_to_ecr(double ds50_utc, const State6& posvel);
State6 efg_to_j2000(double ds50_utc, const State6& posvel);
State6 ecr_to_efg(double ds50_utc, const State6& posvel);
State6 ecr_to_teme(double ds50_utc, const State6& posvel);
State6 ecr_to_j2000(double ds50_utc, const State6& posvel);

// ---- geodetic positions ----
Vector3 lla_to_teme(double ds50_utc, const Vector3& lla);
Vector3 lla_to_efg(const Vector3& lla);
// Refuses the zero vector ("Input EFG position is zero vector.") without a
// native call; an all-zero result fails with the last error message.
Result<Vector3> efg_to_lla(const Vector3& efg_pos);
Vector3 gst_teme_to_lla(double gst, const Vector3& teme_pos);
Vector3 time_teme_to_lla(double ds50_utc, const Vector3& teme_pos);

// ---- right ascension and declination between equinoxes (106 terms; the
// status is not checked: a refused rotation gives (0, 0)) ----
RaDec topo_meme_to_teme(int yr_of_equinox, double ds50_utc, double ra, double dec);
RaDec topo_teme_to_meme(int yr_of_equinox, double ds50_utc, double ra, double dec);

// ---- covariance ----
Matrix6 covariance_equinoctial_to_uvw(const State6& teme_posvel, const Matrix6& cov);
Matrix6 covariance_uvw_to_teme(const State6& teme_posvel, const Matrix6& cov);

// ---- sensor geometry ----
AzEl gst_ra_dec_to_az_el(double gst, const Vector3& lla, double ra, double dec);
AzEl time_ra_dec_to_az_el(double ds50_utc, const Vector3& lla, double ra, double dec);
// All-zero results fail with the last error message.
Result<State6> horizon_to_teme(double lst, double lat, const Vector3& sensor_teme,
                               const State6& xa_rae);
Result<Topo10> teme_to_topo(double lst, double lat, const Vector3& sen_teme_pos,
                            const State6& sat_teme_posvel);
// The limb is taken on the ellipsoid (height 0 km).
ObstructionAngles get_earth_obstruction_angles(const Vector3& sat_teme_pos,
                                               const Vector3& sensor_teme_pos);

// ---- sun and moon ----
SunMoon get_jpl_sun_and_moon_position(double ds50_utc);
// A time or position the library cannot judge (not a number, inside the
// Earth) fails with the library's message.
Result<bool> point_is_sunlit(double ds50_tt, const Vector3& teme_pos);

}  // namespace tevra::astro

#endif
