#include "sgp4/sgp4_client.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "get_set_string/get_set_string.hpp"
#include "hestal.h"
#include "lib/main_client.hpp"
#include "lib/numeric.hpp"
#include "pelorin.h"
#include "tessaly.h"
#include "tle/trim.hpp"

namespace tevra::sgp4 {

using get_set_string::GetSetString;

namespace {

Status checked(int status) {
  if (status != 0) return last_error();
  return success();
}

template <class T>
Result<T> checked(int status, T value) {
  if (status != 0) return last_error();
  return value;
}

// ---- ephemeris rows -------------------------------------------------------

// The rows an ephemeris needs (0 for a refused step or times, which the
// propagator names).
double needed_rows(double start, double stop, double step) {
  const double span = stop - start;
  if (!std::isfinite(start) || !std::isfinite(stop)) return 0.0;
  double rows = 0.0;
  if (step > 0.0) {
    rows = std::ceil(span / (step / 1440.0)) + 1.0;
  } else if (step > -2.0 && step <= -1.0) {
    // The dynamic step is never below 10 s; one row to spare for the
    // rounding of the summed steps.
    rows = std::ceil(span * 8640.0) + 2.0;
  }
  return rows >= 1.0 ? rows : 0.0;
}

std::string too_many_rows(double rows) {
  char count[32] = "more than 1e308";  // a step so short that the count overflows
  if (std::isfinite(rows)) std::snprintf(count, sizeof count, "%.15g", rows);
  char text[192];
  std::snprintf(text, sizeof text,
                "An ephemeris of %s rows is more than the %zu rows one call returns; "
                "ask for a shorter span or a longer step",
                count, max_ephemeris_rows);
  return text;
}

template <class Generate>
Result<EphemerisRows> ephemeris(double start, double stop, double step, Generate generate) {
  const std::optional<std::size_t> reserved = ephemeris_rows(start, stop, step);
  if (!reserved) return Error{too_many_rows(needed_rows(start, stop, step)), true};
  EphemerisRows rows(*reserved);
  if (!rows.ok()) return Error{std::string(), true};
  std::int32_t count = 0;
  if (generate(rows.capacity(), rows.data(), &count) != 0) return last_error();
  rows.keep(count);
  return rows;
}

}  // namespace

std::string get_dll_info() {
  GetSetString text;
  Sgp4GetInfo(text.data());
  return text.value();
}

Status load(std::int64_t sat_key) { return checked(Sgp4InitSat(sat_key)); }
Status remove(std::int64_t sat_key) { return checked(Sgp4RemoveSat(sat_key)); }
Status clear() { return checked(Sgp4RemoveAllSats()); }
int get_count() { return Sgp4GetCount(); }

Result<Vector3> get_position(std::int64_t sat_key, double ds50_utc) {
  Vector3 position{};
  return checked(PelorinDs50UtcPos(sat_key, ds50_utc, position.data()), position);
}

Result<Vector3> get_lla(std::int64_t sat_key, double ds50_utc) {
  Vector3 lla{};
  return checked(PelorinDs50UtcLLH(sat_key, ds50_utc, lla.data()), lla);
}

Result<PositionVelocity> get_position_velocity(std::int64_t sat_key, double ds50_utc) {
  PositionVelocity out{};
  return checked(
      PelorinDs50UtcPosVel(sat_key, ds50_utc, out.position.data(), out.velocity.data()), out);
}

Result<PositionVelocityLla> get_position_velocity_lla(std::int64_t sat_key, double ds50_utc) {
  PositionVelocityLla out{};
  return checked(PelorinDs50UTC(sat_key, ds50_utc, &out.mse, out.position.data(),
                                out.velocity.data(), out.lla.data()),
                 out);
}

Result<tle::ElsetArray> get_full_state(std::int64_t sat_key, double ds50_utc) {
  tle::ElsetArray state{};
  return checked(PelorinAll(sat_key, SGP4_TIMETYPE_DS50UTC, ds50_utc, state.data()), state);
}

Result<State6> get_equinoctial(std::int64_t sat_key, double ds50_utc) {
  State6 elements{}, rates{};
  return checked(XpGetNativeElts(sat_key, ds50_utc, elements.data(), rates.data()), elements);
}

bool long_request(std::int64_t sat_key, double ds50_utc) {
  const std::int32_t steps = XpRequestSteps(sat_key, ds50_utc);
  return steps < 0 || steps > long_request_steps;
}

RegistryShare::RegistryShare() noexcept : share_(dmareadtrybegin()) {}

void RegistryShare::end() noexcept {
  dmareadend(share_);
  share_ = nullptr;
}

// calloc, so that rows the propagator never writes cost no memory.
EphemerisRows::EphemerisRows(std::size_t rows) noexcept : rows_(rows) {
  if (rows > 0) buffer_.reset(static_cast<double*>(std::calloc(rows * row_size, sizeof(double))));
}

void EphemerisRows::Free::operator()(double* rows) const noexcept { std::free(rows); }

void EphemerisRows::keep(std::int32_t count) noexcept {
  kept_ = ok() ? std::min<std::size_t>(count > 0 ? count : 0, rows_) : 0;
}

std::span<const double> EphemerisRows::values() const noexcept {
  if (kept_ == 0) return {};
  return {buffer_.get(), kept_ * row_size};
}

std::optional<std::size_t> ephemeris_rows(double start, double stop, double step) {
  // A refused step (0, NaN, other negatives), stop before start or a start
  // or stop that is not a finite time: no rows, the propagator says what is
  // wrong.
  const double rows = needed_rows(start, stop, step);
  if (rows > static_cast<double>(max_ephemeris_rows)) return std::nullopt;
  return static_cast<std::size_t>(rows);
}

Result<EphemerisRows> get_ephemeris(std::int64_t sat_key, double start, double stop, double step,
                                    int frame) {
  return ephemeris(start, stop, step, [&](std::int32_t capacity, double* rows, std::int32_t* count) {
    return Sgp4GenEphems(sat_key, start, stop, step, frame, capacity, rows, count);
  });
}

Result<EphemerisRows> array_to_ephemeris(const tle::ElsetArray& xa_tle, double start, double stop,
                                         double step, int frame) {
  return ephemeris(start, stop, step, [&](std::int32_t capacity, double* rows, std::int32_t* count) {
    return Sgp4GenEphems_OS(xa_tle.data(), start, stop, step, frame, capacity, rows, count);
  });
}

namespace {

// A count with its thousands grouped by commas: 26,389.
std::string grouped(std::size_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// The shortest text that reads back as the same double.
std::string shortest(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The keys of a batch that failed: how many, and the first with its reason.
class BatchFailures {
 public:
  void add(std::size_t index, std::int64_t sat_key) {
    if (count_++ == 0) {
      first_index_ = index;
      first_key_ = sat_key;
      reason_ = get_last_error_message();
    }
  }
  std::size_t count() const { return count_; }

  // "87 of 26,389 keys failed at ds50 UTC 27000.5; the first, index 1058,
  // satellite 5103: <its reason>". The reason stays the thread's last
  // error text, as it would after the first key's own call.
  Error error(std::size_t keys, double ds50_utc) const {
    std::string text = grouped(count_) + " of " + grouped(keys) + (keys == 1 ? " key" : " keys") +
                       " failed at ds50 UTC " + shortest(ds50_utc) + "; " +
                       (count_ == 1 ? "" : "the first, ") + "index " + std::to_string(first_index_) +
                       ", " + satellite() + ": " + reason_;
    tracelogerror(reason_.data(), static_cast<int>(reason_.size()));
    return Error{std::move(text)};
  }

 private:
  std::string satellite() const {
    const Result<tle::Arrays> arrays = tle::get_arrays(first_key_);
    if (!arrays.ok()) return "key " + std::to_string(first_key_) + " (no element set)";
    return "satellite " + std::to_string(saturating_int32(arrays.value().xa_tle[XA_TLE_SATNUM]));
  }

  std::size_t count_ = 0;
  std::size_t first_index_ = 0;
  std::int64_t first_key_ = 0;
  std::string reason_;
};

}  // namespace

Result<std::vector<double>> get_positions_velocities(std::span<const std::int64_t> sat_keys,
                                                     double ds50_utc) {
  if (sat_keys.size() > max_batch_keys) throw std::length_error("too many satellite keys");
  std::vector<double> rows(sat_keys.size() * 6);
  if (sat_keys.empty()) return rows;
  const int status = PelorinAllSats(sat_keys.data(), static_cast<std::int32_t>(sat_keys.size()),
                                    ds50_utc, rows.data());
  // A key that fails leaves its row zero (a propagated state never is) and
  // the status tells only of the last key: each key of a zero row is
  // propagated again alone, for the count of the failures and the first
  // one's own message. When every key succeeds this is one pass over rows.
  BatchFailures failures;
  for (std::size_t k = 0; k < sat_keys.size(); ++k) {
    double* row = rows.data() + 6 * k;
    if (std::any_of(row, row + 6, [](double x) { return x != 0.0; })) continue;
    Vector3 position{}, velocity{};
    if (PelorinDs50UtcPosVel(sat_keys[k], ds50_utc, position.data(), velocity.data()) != 0) {
      failures.add(k, sat_keys[k]);
      continue;
    }
    std::copy(position.begin(), position.end(), row);
    std::copy(velocity.begin(), velocity.end(), row + 3);
  }
  if (failures.count() > 0) return failures.error(sat_keys.size(), ds50_utc);
  if (status != 0) return last_error();
  return rows;
}

Result<tle::Lines> reepoch_tle(std::int64_t sat_key, double re_epoch_ds50_utc) {
  GetSetString line_1, line_2;
  if (Sgp4ReepochTLE(sat_key, re_epoch_ds50_utc, line_1.data(), line_2.data()) != 0) {
    return last_error();
  }
  return tle::Lines{trim_white_space(line_1.value()), trim_white_space(line_2.value())};
}

namespace {

Result<tle::ElsetArray> fit(const State6& posvel, tle::ElsetArray xa_tle) {
  const Vector3 position{posvel[0], posvel[1], posvel[2]};
  const Vector3 velocity{posvel[3], posvel[4], posvel[5]};
  return checked(Sgp4PosVelToTleArr(position.data(), velocity.data(), xa_tle.data()), xa_tle);
}

}  // namespace

Result<tle::ElsetArray> fit_sgp4_array(double epoch, const State6& posvel, double b_star) {
  tle::ElsetArray xa_tle{};
  xa_tle[XA_TLE_EPOCH] = epoch;
  xa_tle[XA_TLE_BSTAR] = b_star;
  xa_tle[XA_TLE_EPHTYPE] = TLETYPE_SGP4;
  return fit(posvel, xa_tle);
}

Result<tle::ElsetArray> fit_xp_array(double epoch, const State6& posvel,
                                     double ballistic_coefficient, double srp_coefficient) {
  tle::ElsetArray xa_tle{};
  xa_tle[XA_TLE_EPOCH] = epoch;
  xa_tle[XA_TLE_EPHTYPE] = TLETYPE_XP;
  xa_tle[XA_TLE_BTERM] = ballistic_coefficient;
  xa_tle[XA_TLE_AGOMGP] = srp_coefficient;
  return fit(posvel, xa_tle);
}

}  // namespace tevra::sgp4
