// Client of the propagator library libpelorin (namespace tevra::sgp4).
#ifndef TEVRA_SGP4_CLIENT_HPP
#define TEVRA_SGP4_CLIENT_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/result.hpp"
#include "tle/tle_client.hpp"

namespace tevra::sgp4 {

using Vector3 = std::array<double, 3>;
using State6 = std::array<double, 6>;

struct PositionVelocity {
  Vector3 position;
  Vector3 velocity;
};

struct PositionVelocityLla {
  double mse;
  Vector3 position;
  Vector3 velocity;
  Vector3 lla;
};

std::string get_dll_info();

Status load(std::int64_t sat_key);
Status remove(std::int64_t sat_key);
Status clear();
int get_count();

Result<Vector3> get_position(std::int64_t sat_key, double ds50_utc);
Result<Vector3> get_lla(std::int64_t sat_key, double ds50_utc);
Result<PositionVelocity> get_position_velocity(std::int64_t sat_key, double ds50_utc);
Result<PositionVelocityLla> get_position_velocity_lla(std::int64_t sat_key, double ds50_utc);
Result<tle::ElsetArray> get_full_state(std::int64_t sat_key, double ds50_utc);
// The native equinoctial elements of an SGP4-XP satellite (rates dropped).
Result<State6> get_equinoctial(std::int64_t sat_key, double ds50_utc);

// Whether a propagation of the key to the time may run for long: an SGP4-XP
// request more than long_request_steps steps (about a millisecond) past the
// states its satellite keeps, or one that would first wait for another
// thread's work on the satellite (a request, an ephemeris, a batch row).
// Any other request, of any theory, is a few microseconds at most.
constexpr std::int32_t long_request_steps = 64;
bool long_request(std::int64_t sat_key, double ds50_utc);

// A read share of the propagator's registry taken without waiting, for
// calls that keep the interpreter lock: held unless a writer holds or
// waits for the registry, where the call's own share would wait behind it
// (and every thread that wants the lock behind the call). While it is held
// the calls' own shares nest in it and wait for no writer.
class RegistryShare {
 public:
  RegistryShare() noexcept;
  ~RegistryShare() { end(); }
  RegistryShare(const RegistryShare&) = delete;
  RegistryShare& operator=(const RegistryShare&) = delete;

  bool held() const noexcept { return share_ != nullptr; }
  void end() noexcept;

 private:
  void* share_;
};

// Ephemeris rows of 7 doubles (ds50 UTC, position km, velocity km/s), flat,
// in zero-filled memory of their own taken without exceptions (the first C++
// exception of a thread itself needs memory, which may be what ran out).
class EphemerisRows {
 public:
  static constexpr std::size_t row_size = 7;
  // Room for `rows` rows; none (ok() false) when the memory cannot be had.
  explicit EphemerisRows(std::size_t rows) noexcept;
  bool ok() const noexcept { return rows_ == 0 || buffer_ != nullptr; }
  // Never null: the propagator takes a missing array for a caller's fault
  // even when no row is asked for.
  double* data() noexcept { return buffer_ ? buffer_.get() : empty_; }
  std::int32_t capacity() const noexcept { return static_cast<std::int32_t>(rows_); }
  // Keeps the first `count` rows (those the propagator wrote).
  void keep(std::int32_t count) noexcept;
  std::span<const double> values() const noexcept;

 private:
  struct Free {
    void operator()(double* rows) const noexcept;
  };
  std::size_t rows_ = 0;
  std::size_t kept_ = 0;
  std::unique_ptr<double[], Free> buffer_;
  double empty_[row_size] = {};
};

// The rows reserved for the propagator: none for a step it refuses or a
// start or stop that is not a finite time (so its own message is raised),
// enough for 10 s steps for the dynamic step (-2 < step <= -1),
// ceil(span / step) + 1 for a positive step; nothing when that is more than
// max_ephemeris_rows. Rows that cannot be had (no text), or more than that
// (a text with the count), are a failure that is out_of_memory(), reported
// without throwing.
constexpr std::size_t max_ephemeris_rows = 2147483647 / 7;
std::optional<std::size_t> ephemeris_rows(double start, double stop, double step);
Result<EphemerisRows> get_ephemeris(std::int64_t sat_key, double start, double stop, double step,
                                    int frame);
Result<EphemerisRows> array_to_ephemeris(const tle::ElsetArray& xa_tle, double start, double stop,
                                         double step, int frame);

// Rows of 6 doubles (position, velocity), one per key in order. Any key
// that fails fails the whole call, with the count of the keys that failed
// and the first one's index, satellite number and own message. At most
// max_batch_keys keys.
constexpr std::size_t max_batch_keys = 2147483647;
Result<std::vector<double>> get_positions_velocities(std::span<const std::int64_t> sat_keys,
                                                     double ds50_utc);

Result<tle::Lines> reepoch_tle(std::int64_t sat_key, double re_epoch_ds50_utc);

// Element-set arrays fitted to a state (position km, velocity km/s, TEME).
Result<tle::ElsetArray> fit_sgp4_array(double epoch, const State6& posvel, double b_star);
Result<tle::ElsetArray> fit_xp_array(double epoch, const State6& posvel,
                                     double ballistic_coefficient, double srp_coefficient);

}  // namespace tevra::sgp4

#endif
