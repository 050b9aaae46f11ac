// SGP4Interface: the propagator library libpelorin.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "sgp4/sgp4_client.hpp"
#include "pelorin.h"

namespace tevra::bindings {

namespace {

using namespace kit;

constexpr Text class_doc = "SGP4Interface()\n--\n\n";

Ref load(PyObject*, const Arguments& args) {
  unwrap(unlocked(sgp4::load, args.i64(0)));
  return none();
}

Ref remove(PyObject*, const Arguments& args) {
  unwrap(unlocked(sgp4::remove, args.i64(0)));
  return none();
}

Ref clear(PyObject*, const Arguments&) {
  unwrap(unlocked(sgp4::clear));
  return none();
}

// A single state (or the count) keeps the interpreter lock: its native
// work (a few tenths of a microsecond for most sets) is shorter than handing
// the lock to a thread that waits for it, a wake-up through the kernel on
// every call. Threads that loop over single states therefore take turns as
// before, instead of paying that hand-over each call; ephemerides and
// batches, where the native work is long, give the lock up.
//
// With the lock kept, the call waits for no other thread: it runs under a
// registry share taken without waiting, in which its own share nests. It
// gives the lock up instead, the share ended first, when no share can be had
// at once (a writer holds or waits for the registry, maybe behind a long
// ephemeris) and when is_long says the work is long: an SGP4-XP state far
// past the states its satellite keeps, which integrates for milliseconds to
// seconds, or a state of a satellite another thread's request, ephemeris or
// batch holds, which would wait for that thread (sgp4::long_request). The
// satellite can still be taken by another thread between that question and
// the call (a window of a few instructions). The arguments are native
// values, copied first; the results are turned into Python objects after.
template <class IsLong, class Work, class... Args>
decltype(auto) locked_unless_waiting(IsLong&& is_long, Work&& work, const Args&... args) {
  sgp4::RegistryShare share;
  if (share.held() && !(ReleasedLock::other_threads() && is_long(args...))) return work(args...);
  share.end();
  return unlocked(std::forward<Work>(work), args...);
}

constexpr auto never_long = [] { return false; };

Ref get_count(PyObject*, const Arguments&) {
  return py_int(locked_unless_waiting(never_long, sgp4::get_count));
}

template <auto Propagate>
Ref vector_at(PyObject*, const Arguments& args) {
  const std::int64_t sat_key = args.i64(0);
  const double ds50_utc = args.f64(1);
  return py_list(unwrap(locked_unless_waiting(sgp4::long_request, Propagate, sat_key, ds50_utc)));
}

Ref get_position_velocity(PyObject*, const Arguments& args) {
  const std::int64_t sat_key = args.i64(0);
  const double ds50_utc = args.f64(1);
  const sgp4::PositionVelocity out =
      unwrap(locked_unless_waiting(sgp4::long_request, sgp4::get_position_velocity, sat_key, ds50_utc));
  return py_tuple(py_list(out.position), py_list(out.velocity));
}

Ref get_position_velocity_lla(PyObject*, const Arguments& args) {
  const std::int64_t sat_key = args.i64(0);
  const double ds50_utc = args.f64(1);
  const sgp4::PositionVelocityLla out =
      unwrap(locked_unless_waiting(sgp4::long_request, sgp4::get_position_velocity_lla, sat_key, ds50_utc));
  return py_tuple(py_float(out.mse), py_list(out.position), py_list(out.velocity),
                  py_list(out.lla));
}

// The rows as one flat list. Memory that cannot be had, for the rows or the
// list, is a MemoryError raised without a C++ exception: the first one of a
// thread needs memory of its own, and without it the process ends. More rows
// than one call returns is a MemoryError that says so.
Ref ephemeris_list(Result<sgp4::EphemerisRows> rows) {
  if (rows.out_of_memory()) {
    if (rows.error().empty()) {
      PyErr_NoMemory();
    } else {
      PyErr_SetString(PyExc_MemoryError, rows.error().c_str());
    }
    return Ref();
  }
  return try_py_list(unwrap(std::move(rows)).values());
}

Ref get_ephemeris(PyObject*, const Arguments& args) {
  const std::int64_t sat_key = args.i64(0);
  const double start = args.f64(1);
  const double stop = args.f64(2);
  const double step = args.f64(3);
  const std::int32_t frame = args.i32(4);
  return ephemeris_list(unlocked(sgp4::get_ephemeris, sat_key, start, stop, step, frame));
}

Ref array_to_ephemeris(PyObject*, const Arguments& args) {
  const auto xa_tle = to_array<64>(args[0], args.name(0));
  const double start = args.f64(1);
  const double stop = args.f64(2);
  const double step = args.f64(3);
  const std::int32_t frame = args.i32(4);
  return ephemeris_list(unlocked(sgp4::array_to_ephemeris, xa_tle, start, stop, step, frame));
}

Ref get_positions_velocities(PyObject*, const Arguments& args) {
  // More keys than the propagator's 32-bit count can carry is refused
  // before any of them is read.
  if (!PyUnicode_Check(args[0]) && PySequence_Check(args[0])) {
    const Py_ssize_t size = PySequence_Size(args[0]);
    if (size < 0) throw PythonError{};
    if (static_cast<std::size_t>(size) > sgp4::max_batch_keys) {
      raise(PyExc_OverflowError, "more satellite keys than a 32-bit count holds");
    }
  }
  const std::vector<std::int64_t> sat_keys = to_key_list(args[0], args.name(0));
  const double ds50_utc = args.f64(1);
  return py_list(unwrap(unlocked(sgp4::get_positions_velocities, sat_keys, ds50_utc)));
}

Ref reepoch_tle(PyObject*, const Arguments& args) {
  const std::int64_t sat_key = args.i64(0);
  const double re_epoch = args.f64(1);
  const tle::Lines lines = unwrap(unlocked(sgp4::reepoch_tle, sat_key, re_epoch));
  return py_tuple(py_text(lines.line_1), py_text(lines.line_2));
}

double optional_or_zero(const Arguments& args, std::size_t i) {
  return to_optional_double(args[i], args.name(i)).value_or(0.0);
}

Ref fit_sgp4_array(PyObject*, const Arguments& args) {
  const double epoch = args.f64(0);
  const auto posvel = to_array<6>(args[1], args.name(1));
  const double b_star = optional_or_zero(args, 2);
  return py_list(unwrap(unlocked(sgp4::fit_sgp4_array, epoch, posvel, b_star)));
}

Ref fit_xp_array(PyObject*, const Arguments& args) {
  const double epoch = args.f64(0);
  const auto posvel = to_array<6>(args[1], args.name(1));
  const double ballistic_coefficient = optional_or_zero(args, 2);
  const double srp_coefficient = optional_or_zero(args, 3);
  return py_list(
      unwrap(unlocked(sgp4::fit_xp_array, epoch, posvel, ballistic_coefficient, srp_coefficient)));
}

constexpr Constant constants[] = {
    {"SGP4_EPHEM_ECI", 1},
    {"SGP4_EPHEM_J2K", 2},
    {"SGP4_TIMETYPE_MSE", SGP4_TIMETYPE_MSE},
    {"SGP4_TIMETYPE_DS50UTC", SGP4_TIMETYPE_DS50UTC},
    {"DYN_SS_BASIC", -1},
    {"GP_ERR_NONE", GP_ERR_NONE},
    {"GP_ERR_BADFK", GP_ERR_BADFK},
    {"GP_ERR_ANEGATIVE", GP_ERR_ANEGATIVE},
    {"GP_ERR_ATOOLARGE", GP_ERR_ATOOLARGE},
    {"GP_ERR_EHYPERPOLIC", GP_ERR_EHYPERPOLIC},
    {"GP_ERR_ENEGATIVE", GP_ERR_ENEGATIVE},
    {"GP_ERR_MATOOLARGE", GP_ERR_MATOOLARGE},
    {"GP_ERR_E2TOOLARGE", GP_ERR_E2TOOLARGE},
};

}  // namespace

void register_sgp4_interface(PyObject* module) {
  static PyMethodDef methods[] = {
      method<"load($self, sat_key)\n--\n\n", load>(),
      method<"remove($self, sat_key)\n--\n\n", remove>(),
      method<"clear($self)\n--\n\n", clear>(),
      method<"get_count($self)\n--\n\n", get_count>(),
      method<"get_position($self, sat_key, ds50_utc)\n--\n\n", vector_at<sgp4::get_position>>(),
      method<"get_lla($self, sat_key, ds50_utc)\n--\n\n", vector_at<sgp4::get_lla>>(),
      method<"get_position_velocity($self, sat_key, ds50_utc)\n--\n\n", get_position_velocity>(),
      method<"get_position_velocity_lla($self, sat_key, ds50_utc)\n--\n\n",
             get_position_velocity_lla>(),
      method<"get_full_state($self, sat_key, ds50_utc)\n--\n\n",
             vector_at<sgp4::get_full_state>>(),
      method<"get_equinoctial($self, sat_key, ds50_utc)\n--\n\n",
             vector_at<sgp4::get_equinoctial>>(),
      method<"get_ephemeris($self, sat_key, start, stop, step, frame)\n--\n\n", get_ephemeris>(),
      method<"array_to_ephemeris($self, xa_tle, start, stop, step, frame)\n--\n\n",
             array_to_ephemeris>(),
      method<"get_positions_velocities($self, sat_keys, ds50_utc)\n--\n\n",
             get_positions_velocities>(),
      method<"reepoch_tle($self, sat_key, re_epoch_ds50_utc)\n--\n\n", reepoch_tle>(),
      method<"fit_sgp4_array($self, epoch, posvel, b_star)\n--\n\n", fit_sgp4_array>(),
      method<"fit_xp_array($self, epoch, posvel, ballistic_coefficient, srp_coefficient)\n--\n\n",
             fit_xp_array>(),
      {nullptr, nullptr, 0, nullptr},
  };
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "SGP4Interface",
            make_type(type_spec<Facade>("_wendrel.SGP4Interface", doc<class_doc>(),
                                        &construct<class_doc, construct_facade<sgp4::get_dll_info>>,
                                        methods, properties)));
  set_constants(module_class(module, "SGP4Interface").get(), constants);
}

}  // namespace tevra::bindings
