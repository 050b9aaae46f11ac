#include "astro/astro_client.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane.h"
#include "get_set_string/get_set_string.hpp"
#include "hestal.h"
#include "horvik.h"
#include "lib/main_client.hpp"

namespace tevra::astro {

using get_set_string::GetSetString;

namespace {

constexpr int rotation_mode = 0;
constexpr int nutation_terms = 106;

// A state as the library takes it: position and velocity apart.
struct Split {
  Vector3 pos{};
  Vector3 vel{};

  Split() = default;
  explicit Split(const State6& posvel) {
    std::copy_n(posvel.begin(), 3, pos.begin());
    std::copy_n(posvel.begin() + 3, 3, vel.begin());
  }
  State6 joined() const {
    State6 out{};
    std::copy(pos.begin(), pos.end(), out.begin());
    std::copy(vel.begin(), vel.end(), out.begin() + 3);
    return out;
  }
};

using Leg = void (*)(double, const double*, const double*, double*, double*);

Split leg(Leg rotate, double ds50_utc, const Split& in) {
  Split out;
  rotate(ds50_utc, in.pos.data(), in.vel.data(), out.pos.data(), out.vel.data());
  return out;
}

Split date_to_j2000(double ds50_utc, const Split& in) {
  Split out;
  RotDateToJ2K(rotation_mode, nutation_terms, UTCToTAI(ds50_utc), in.pos.data(), in.vel.data(),
               out.pos.data(), out.vel.data());
  return out;
}

Split j2000_to_date(double ds50_utc, const Split& in) {
  Split out;
  RotJ2KToDate(rotation_mode, nutation_terms, UTCToTAI(ds50_utc), in.pos.data(), in.vel.data(),
               out.pos.data(), out.vel.data());
  return out;
}

template <std::size_t N>
bool all_zero(const std::array<double, N>& values) {
  // NaN compares unequal to 0, so it counts as non-zero.
  return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
}

// Runs a native call whose all-zero outputs are its sign of failure, with
// the last-error text emptied first: a failure then carries the message the
// call recorded, or `silent` (recorded in its place) when it recorded none,
// never a text left from an earlier call. After a success the earlier text
// is put back, unless the call recorded one of its own.
template <class Call, class Failed>
std::optional<Error> checked_call(std::string_view silent, Call call, Failed failed) {
  const std::string earlier = get_last_error_message();
  tracelogerror("", 0);
  call();
  std::string now = get_last_error_message();
  if (!failed()) {
    if (now.empty()) tracelogerror(earlier.data(), static_cast<int>(earlier.size()));
    return std::nullopt;
  }
  if (now.empty()) {
    now = silent;
    tracelogerror(now.data(), static_cast<int>(now.size()));
  }
  return Error{std::move(now)};
}

template <class Convert>
State6 six_to_six(Convert convert, const State6& in) {
  State6 out{};
  convert(in.data(), out.data());
  return out;
}

State6 from_posvel(void (*convert)(const double*, const double*, double*), const State6& posvel) {
  const Split in(posvel);
  State6 out{};
  convert(in.pos.data(), in.vel.data(), out.data());
  return out;
}

}  // namespace

std::string get_dll_info() {
  GetSetString text;
  CorvaneGetInfo(text.data());
  return text.value();
}

namespace {

// The name as the library keeps it from a text it is given: without the
// blanks and tabs after it and the blanks before it.
std::string_view kept_jpl_name(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \t");
  if (last == std::string_view::npos) return {};
  text = text.substr(0, last + 1);
  return text.substr(text.find_first_not_of(' '));
}

// Whether the library's JPL settings already name this file and window.
bool jpl_names(std::string_view name, double start, double stop) {
  GetSetString current;
  double current_start = 0.0;
  double current_stop = 0.0;
  JplGetParameters(current.data(), &current_start, &current_stop);
  // The library hands its name back blank-padded.
  return kept_jpl_name(current.bytes()) == name && current_start == start && current_stop == stop;
}

}  // namespace

Status set_jpl_ephemeris_file_path(std::string_view path) {
  const Result<GetSetString> name = GetSetString::whole(path, "File path");
  if (!name.ok()) return Error{name.error()};
  const double start = YrDaysToUTC(1960, 1.0);
  const double stop = YrDaysToUTC(2050, 1.0);
  // The library keeps an ephemeris it has loaded whatever file is named
  // later; another file or window drops it, so that the next use reads the
  // file named here. The same file and window keep what is loaded. (The
  // library has no call that does both under its lock: an evaluation on
  // another thread between the two finds no file named, as one before any
  // file is named does.)
  if (!jpl_names(kept_jpl_name(name.value().bytes()), start, stop)) JplReset();
  JplSetParameters(name.value().data(), start, stop);
  return success();
}

// ---- element sets -----------------------------------------------------------

State6 keplerian_to_equinoctial(const State6& kep) { return six_to_six(KepToEqnx, kep); }
State6 equinoctial_to_keplerian(const State6& eqnx) { return six_to_six(EqnxToKep, eqnx); }
State6 osculating_to_mean(const State6& osc) { return six_to_six(KepOscToMean, osc); }

State6 keplerian_to_cartesian(const State6& kep) {
  Split out;
  KepToPosVel(kep.data(), out.pos.data(), out.vel.data());
  return out.joined();
}

State6 cartesian_to_keplerian(const State6& posvel) { return from_posvel(PosVelToKep, posvel); }

double mean_motion_to_sma(double mean_motion) { return NToA(mean_motion); }
double sma_to_mean_motion(double semi_major_axis) { return AToN(semi_major_axis); }

namespace {

// A mean-motion conversion, whose result 0 is its sign of refusal.
Result<double> mean_motion_converted(std::string_view silent, double (*convert)(double, double, double),
                                     double eccentricity, double inclination, double mean_motion) {
  double out = 0.0;
  const auto failure = checked_call(
      silent, [&] { out = convert(eccentricity, inclination, mean_motion); }, [&] { return out == 0.0; });
  if (failure) return *failure;
  return out;
}

}  // namespace

Result<double> kozai_to_brouwer(double eccentricity, double inclination, double mean_motion) {
  return mean_motion_converted("KozaiToBrouwer: no result", KozaiToBrouwer, eccentricity, inclination,
                               mean_motion);
}

Result<double> brouwer_to_kozai(double eccentricity, double inclination, double mean_motion) {
  return mean_motion_converted("BrouwerToKozai: no result", BrouwerToKozai, eccentricity, inclination,
                               mean_motion);
}

State6 position_velocity_to_equinoctial(const State6& posvel) {
  return from_posvel(PosVelToEqnx, posvel);
}

State6 position_velocity_mu_to_equinoctial(const State6& posvel, double mu) {
  const Split in(posvel);
  State6 out{};
  PosVelMuToEqnx(in.pos.data(), in.vel.data(), mu, out.data());
  return out;
}

// ---- frames -----------------------------------------------------------------

State6 j2000_to_teme(double t, const State6& pv) { return j2000_to_date(t, Split(pv)).joined(); }

State6 j2000_to_efg(double t, const State6& pv) {
  return leg(ECIToEFGTime, t, j2000_to_date(t, Split(pv))).joined();
}

State6 j2000_to_ecr(double t, const State6& pv) {
  return leg(EFGToECRTime, t, leg(ECIToEFGTime, t, j2000_to_date(t, Split(pv)))).joined();
}

State6 teme_to_j2000(double t, const State6& pv) { return date_to_j2000(t, Split(pv)).joined(); }
State6 teme_to_efg(double t, const State6& pv) { return leg(ECIToEFGTime, t, Split(pv)).joined(); }

State6 teme_to_ecr(double t, const State6& pv) {
  return leg(EFGToECRTime, t, leg(ECIToEFGTime, t, Split(pv))).joined();
}

State6 efg_to_teme(double t, const State6& pv) { return leg(EFGToECITime, t, Split(pv)).joined(); }
State6 efg_to_ecr(double t, const State6& pv) { return leg(EFGToECRTime, t, Split(pv)).joined(); }

State6 efg_to_j2000(double t, const State6& pv) {
  return date_to_j2000(t, leg(EFGToECITime, t, Split(pv))).joined();
}

State6 ecr_to_efg(double t, const State6& pv) { return leg(ECRToEFGTime, t, Split(pv)).joined(); }

State6 ecr_to_teme(double t, const State6& pv) {
  return leg(EFGToECITime, t, leg(ECRToEFGTime, t, Split(pv))).joined();
}

State6 ecr_to_j2000(double t, const State6& pv) {
  return date_to_j2000(t, leg(EFGToECITime, t, leg(ECRToEFGTime, t, Split(pv)))).joined();
}

// ---- geodetic positions -----------------------------------------------------

Vector3 lla_to_teme(double ds50_utc, const Vector3& lla) {
  Vector3 out{};
  LLHToXYZTime(ds50_utc, lla.data(), out.data());
  return out;
}

Vector3 lla_to_efg(const Vector3& lla) {
  Vector3 out{};
  LLHToEFGPos(lla.data(), out.data());
  return out;
}

Result<Vector3> efg_to_lla(const Vector3& efg_pos) {
  if (all_zero(efg_pos)) return Error{"Input EFG position is zero vector."};
  Vector3 out{};
  const auto failure = checked_call(
      "EFGPosToLLH: all outputs are zero", [&] { EFGPosToLLH(efg_pos.data(), out.data()); },
      [&] { return all_zero(out); });
  if (failure) return *failure;
  return out;
}

Vector3 gst_teme_to_lla(double gst, const Vector3& teme_pos) {
  Vector3 out{};
  XYZToLLH(gst, teme_pos.data(), out.data());
  return out;
}

Vector3 time_teme_to_lla(double ds50_utc, const Vector3& teme_pos) {
  Vector3 out{};
  XYZToLLHTime(ds50_utc, teme_pos.data(), out.data());
  return out;
}

// ---- right ascension and declination ----------------------------------------

RaDec topo_meme_to_teme(int yr_of_equinox, double ds50_utc, double ra, double dec) {
  RaDec out{0.0, 0.0};
  RotRADec_EqnxToDate(nutation_terms, yr_of_equinox, ds50_utc, ra, dec, &out.ra, &out.dec);
  return out;
}

RaDec topo_teme_to_meme(int yr_of_equinox, double ds50_utc, double ra, double dec) {
  RaDec out{0.0, 0.0};
  RotRADec_DateToEqnx(nutation_terms, yr_of_equinox, ds50_utc, ra, dec, &out.ra, &out.dec);
  return out;
}

// ---- covariance -------------------------------------------------------------

Matrix6 covariance_equinoctial_to_uvw(const State6& teme_posvel, const Matrix6& cov) {
  const Split state(teme_posvel);
  Matrix6 out{};
  CovMtxEqnxToUVW(state.pos.data(), state.vel.data(), cov.data(), out.data());
  return out;
}

Matrix6 covariance_uvw_to_teme(const State6& teme_posvel, const Matrix6& cov) {
  const Split state(teme_posvel);
  Matrix6 out{};
  CovMtxUVWToECI(state.pos.data(), state.vel.data(), cov.data(), out.data());
  return out;
}

// ---- sensor geometry --------------------------------------------------------

AzEl gst_ra_dec_to_az_el(double gst, const Vector3& lla, double ra, double dec) {
  AzEl out{};
  RaDecToAzEl(gst, lla[0], lla[1], ra, dec, &out[0], &out[1]);
  return out;
}

AzEl time_ra_dec_to_az_el(double ds50_utc, const Vector3& lla, double ra, double dec) {
  AzEl out{};
  RaDecToAzElTime(ds50_utc, lla[0], lla[1], ra, dec, &out[0], &out[1]);
  return out;
}

Result<State6> horizon_to_teme(double lst, double lat, const Vector3& sensor_teme,
                               const State6& xa_rae) {
  Split out;
  const auto failure = checked_call(
      "RAEToECI: all outputs are zero",
      [&] { RAEToECI(lst, lat, xa_rae.data(), sensor_teme.data(), out.pos.data(), out.vel.data()); },
      [&] { return all_zero(out.joined()); });
  if (failure) return *failure;
  return out.joined();
}

Result<Topo10> teme_to_topo(double lst, double lat, const Vector3& sen_teme_pos,
                            const State6& sat_teme_posvel) {
  const Split sat(sat_teme_posvel);
  Topo10 out{};
  const auto failure = checked_call(
      "ECIToTopoComps: all outputs are zero",
      [&] {
        ECIToTopoComps(lst, lat, sen_teme_pos.data(), sat.pos.data(), sat.vel.data(), out.data());
      },
      [&] { return all_zero(out); });
  if (failure) return *failure;
  return out;
}

ObstructionAngles get_earth_obstruction_angles(const Vector3& sat_teme_pos,
                                               const Vector3& sensor_teme_pos) {
  // The library adds this height to the local Earth radius to place the
  // limb; the limb of the ellipsoid itself is wanted.
  constexpr double limb_height_km = 0.0;
  ObstructionAngles out{0.0, 0.0, 0.0};
  EarthObstructionAngles(limb_height_km, sat_teme_pos.data(), sensor_teme_pos.data(), &out.limb,
                         &out.satellite, &out.separation);
  return out;
}

// ---- sun and moon -----------------------------------------------------------

SunMoon get_jpl_sun_and_moon_position(double ds50_utc) {
  SunMoon out{};
  JplCompSunMoonPos(ds50_utc, out.sun.data(), out.moon.data());
  return out;
}

Result<bool> point_is_sunlit(double ds50_tt, const Vector3& teme_pos) {
  int lit = 0;
  const auto failure = checked_call(
      "IsPointSunlit: no result", [&] { lit = IsPointSunlit(ds50_tt, teme_pos.data()); },
      [&] { return lit != 0 && lit != 1; });
  if (failure) return *failure;
  return lit == 1;
}

}  // namespace tevra::astro
