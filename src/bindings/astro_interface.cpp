// AstroInterface: the astrodynamics-function library libcorvane.
#include "astro/astro_client.hpp"
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;
using astro::State6;
using astro::Vector3;

// The text before "\n--\n\n" is the text signature CPython shows for the class; make_type appends
// the stub description after it. The empty parameter list gives the constructor no arguments.
constexpr Text class_doc = "AstroInterface()\n--\n\n";
// Each entry becomes an int class attribute of AstroInterface through set_constants, at the end of
// registration.
constexpr Constant constants[] = {{"XF_CONV_SGP42SGP", 101}};

// The parameter name that goes with the value is passed along for conversion errors. Index i
// covers both positional and keyword arguments, because Arguments binds each keyword into its
// parameter's slot.
State6 state_arg(const Arguments& args, std::size_t i) { return to_array<6>(args[i], args.name(i)); }
Vector3 vector_arg(const Arguments& args, std::size_t i) {
  return to_array<3>(args[i], args.name(i));
}

// One six-item array in, six out.
template <State6 (*Convert)(const State6&)>
Ref six(PyObject*, const Arguments& args) {
  // Convert is a template argument, so each registered method is its own function. The six results
  // come back as a new list of floats that the cycle collector does not track.
  return py_list(Convert(state_arg(args, 0)));
}

// A time and a state in, a state out.
template <State6 (*Convert)(double, const State6&)>
Ref timed_state(PyObject*, const Arguments& args) {
  // Arguments are converted in parameter order, so a bad time is reported before a bad state
  // vector is looked at.
  const double ds50_utc = args.f64(0);
  const State6 posvel = state_arg(args, 1);
  return py_list(Convert(ds50_utc, posvel));
}

// f64 takes an exact float directly and otherwise goes through PyFloat_AsDouble, so ints and
// objects with __float__ are also accepted.
template <double (*Convert)(double)>
Ref scalar(PyObject*, const Arguments& args) {
  return py_float(Convert(args.f64(0)));
}

// Shared by kozai_to_brouwer and brouwer_to_kozai. Both return Result<double>, so the value is
// unwrapped before it is boxed. The header says a refused conversion (no ellipse, a value that is
// not a number) carries the library's message.
template <Result<double> (*Convert)(double, double, double)>
Ref mean_motion(PyObject*, const Arguments& args) {
  const double eccentricity = args.f64(0);
  const double inclination = args.f64(1);
  const double n = args.f64(2);
  return py_float(unwrap(Convert(eccentricity, inclination, n)));
}

// Written out by hand because the extra mu argument fits none of the templates.
Ref position_velocity_mu_to_equinoctial(PyObject*, const Arguments& args) {
  const State6 posvel = state_arg(args, 0);
  const double mu = args.f64(1);
  return py_list(astro::position_velocity_mu_to_equinoctial(posvel, mu));
}

// args.path requires a str and refuses an embedded null byte with ValueError before the library is
// called. A path that is too long for the native buffer is refused by the client itself. The call
// returns None.
Ref set_jpl_ephemeris_file_path(PyObject*, const Arguments& args) {
  unwrap(unlocked(astro::set_jpl_ephemeris_file_path, args.path(0)));
  return none();
}

// A number and a position in, a position out.
template <Vector3 (*Convert)(double, const Vector3&)>
Ref scalar_and_vector(PyObject*, const Arguments& args) {
  // The leading number is a time (ds50_utc) for lla_to_teme and time_teme_to_lla, and a Greenwich
  // sidereal angle for gst_teme_to_lla.
  const double value = args.f64(0);
  const Vector3 position = vector_arg(args, 1);
  return py_list(Convert(value, position));
}

// This conversion needs no time, so it does not use scalar_and_vector.
Ref lla_to_efg(PyObject*, const Arguments& args) {
  return py_list(astro::lla_to_efg(vector_arg(args, 0)));
}

// A zero input vector is refused without a native call, and an all-zero result fails with the last
// error message. Both reach Python through unwrap.
Ref efg_to_lla(PyObject*, const Arguments& args) {
  return py_list(unwrap(astro::efg_to_lla(vector_arg(args, 0))));
}

// The equinox year goes through to_int32, which refuses floats and raises OverflowError outside
// the 32-bit range. The rotation's status is not checked, so a refused rotation comes back as
// (0.0, 0.0) rather than as an error.
template <astro::RaDec (*Rotate)(int, double, double, double)>
Ref ra_dec(PyObject*, const Arguments& args) {
  const std::int32_t yr_of_equinox = args.i32(0);
  const double ds50_utc = args.f64(1);
  const double ra = args.f64(2);
  const double dec = args.f64(3);
  const astro::RaDec out = Rotate(yr_of_equinox, ds50_utc, ra, dec);
  return py_tuple(py_float(out.ra), py_float(out.dec));
}

// The matrix must be a sequence of six rows of six numbers. It is flattened row by row into 36
// doubles; for example, row 2, column 3 lands at 6*2+3 = 15. The result is rebuilt by py_matrix6
// as six lists of six.
template <astro::Matrix6 (*Transform)(const State6&, const astro::Matrix6&)>
Ref covariance(PyObject*, const Arguments& args) {
  const State6 posvel = state_arg(args, 0);
  const auto matrix = to_matrix6(args[1], args.name(1));
  return py_matrix6(Transform(posvel, matrix));
}

// angle_or_time is the sidereal angle for gst_ra_dec_to_az_el and the UTC time for
// time_ra_dec_to_az_el; all other arguments are the same.
template <astro::AzEl (*Convert)(double, const Vector3&, double, double)>
Ref az_el(PyObject*, const Arguments& args) {
  const double angle_or_time = args.f64(0);
  const Vector3 lla = vector_arg(args, 1);
  const double ra = args.f64(2);
  const double dec = args.f64(3);
  return py_list(Convert(angle_or_time, lla, ra, dec));
}

// An all-zero result from the client fails with the last error message instead of being returned.
Ref horizon_to_teme(PyObject*, const Arguments& args) {
  const double lst = args.f64(0);
  const double lat = args.f64(1);
  const Vector3 sensor_teme = vector_arg(args, 2);
  const State6 xa_rae = state_arg(args, 3);
  return py_list(unwrap(astro::horizon_to_teme(lst, lat, sensor_teme, xa_rae)));
}

// The sensor takes three values and the satellite six; ten topocentric values come back as a list,
// and an all-zero result fails.
Ref teme_to_topo(PyObject*, const Arguments& args) {
  const double lst = args.f64(0);
  const double lat = args.f64(1);
  const Vector3 sen_teme_pos = vector_arg(args, 2);
  const State6 sat_teme_posvel = state_arg(args, 3);
  return py_list(unwrap(astro::teme_to_topo(lst, lat, sen_teme_pos, sat_teme_posvel)));
}

// Returns a tuple of two three-element lists, sun first and then moon. The ephemeris used is the
// one named by set_jpl_ephemeris_file_path.
Ref get_jpl_sun_and_moon_position(PyObject*, const Arguments& args) {
  const astro::SunMoon out = unlocked(astro::get_jpl_sun_and_moon_position, args.f64(0));
  return py_tuple(py_list(out.sun), py_list(out.moon));
}

// The time here is TT, unlike the UTC times the other methods take. A time or position the library
// cannot judge fails with its message.
Ref point_is_sunlit(PyObject*, const Arguments& args) {
  const double ds50_tt = args.f64(0);
  const Vector3 teme_pos = vector_arg(args, 1);
  return py_bool(unwrap(astro::point_is_sunlit(ds50_tt, teme_pos)));
}

// The three angles come back in this order: limb (taken on the ellipsoid at 0 km height),
// satellite, separation.
Ref get_earth_obstruction_angles(PyObject*, const Arguments& args) {
  const Vector3 sat_teme_pos = vector_arg(args, 0);
  const Vector3 sensor_teme_pos = vector_arg(args, 1);
  const astro::ObstructionAngles out =
      astro::get_earth_obstruction_angles(sat_teme_pos, sensor_teme_pos);
  return py_tuple(py_float(out.limb), py_float(out.satellite), py_float(out.separation));
}

}  // namespace

// The tables are static because the type keeps pointers into them. make_type writes descriptions
// into ml_doc, and method_doc's ends_with check stops a second registration from appending the
// same text twice. Each table ends with a null entry, where describe_members and CPython stop
// reading.
void register_astro_interface(PyObject* module) {
  static PyMethodDef methods[] = {
      method<"keplerian_to_equinoctial($self, kep)\n--\n\n",
             six<astro::keplerian_to_equinoctial>>(),
      method<"equinoctial_to_keplerian($self, eqnx)\n--\n\n",
             six<astro::equinoctial_to_keplerian>>(),
      method<"keplerian_to_cartesian($self, kep)\n--\n\n", six<astro::keplerian_to_cartesian>>(),
      method<"cartesian_to_keplerian($self, posvel)\n--\n\n",
             six<astro::cartesian_to_keplerian>>(),
      method<"mean_motion_to_sma($self, mean_motion)\n--\n\n",
             scalar<astro::mean_motion_to_sma>>(),
      method<"sma_to_mean_motion($self, semi_major_axis)\n--\n\n",
             scalar<astro::sma_to_mean_motion>>(),
      method<"kozai_to_brouwer($self, eccentricity, inclination, mean_motion)\n--\n\n",
             mean_motion<astro::kozai_to_brouwer>>(),
      method<"brouwer_to_kozai($self, eccentricity, inclination, mean_motion)\n--\n\n",
             mean_motion<astro::brouwer_to_kozai>>(),
      method<"osculating_to_mean($self, osc)\n--\n\n", six<astro::osculating_to_mean>>(),
      method<"position_velocity_to_equinoctial($self, posvel)\n--\n\n",
             six<astro::position_velocity_to_equinoctial>>(),
      method<"position_velocity_mu_to_equinoctial($self, posvel, mu)\n--\n\n",
             position_velocity_mu_to_equinoctial>(),
      method<"set_jpl_ephemeris_file_path($self, file_path)\n--\n\n",
             set_jpl_ephemeris_file_path>(),
      method<"j2000_to_teme($self, ds50_utc, j2000_posvel)\n--\n\n",
             timed_state<astro::j2000_to_teme>>(),
      method<"j2000_to_efg($self, ds50_utc, j2000_posvel)\n--\n\n",
             timed_state<astro::j2000_to_efg>>(),
      method<"j2000_to_ecr($self, ds50_utc, j2000_posvel)\n--\n\n",
             timed_state<astro::j2000_to_ecr>>(),
      method<"teme_to_j2000($self, ds50_utc, teme_posvel)\n--\n\n",
             timed_state<astro::teme_to_j2000>>(),
      method<"teme_to_efg($self, ds50_utc, teme_posvel)\n--\n\n",
             timed_state<astro::teme_to_efg>>(),
      method<"teme_to_ecr($self, ds50_utc, teme_posvel)\n--\n\n",
             timed_state<astro::teme_to_ecr>>(),
      method<"efg_to_teme($self, ds50_utc, efg_posvel)\n--\n\n",
             timed_state<astro::efg_to_teme>>(),
      method<"efg_to_ecr($self, ds50_utc, efg_posvel)\n--\n\n", timed_state<astro::efg_to_ecr>>(),
      method<"efg_to_j2000($self, ds50_utc, efg_posvel)\n--\n\n",
             timed_state<astro::efg_to_j2000>>(),
      method<"ecr_to_efg($self, ds50_utc, ecr_posvel)\n--\n\n", timed_state<astro::ecr_to_efg>>(),
      method<"ecr_to_teme($self, ds50_utc, ecr_posvel)\n--\n\n",
             timed_state<astro::ecr_to_teme>>(),
      method<"ecr_to_j2000($self, ds50_utc, ecr_posvel)\n--\n\n",
             timed_state<astro::ecr_to_j2000>>(),
      method<"lla_to_teme($self, ds50_utc, pos_lla)\n--\n\n",
             scalar_and_vector<astro::lla_to_teme>>(),
      method<"lla_to_efg($self, pos_lla)\n--\n\n", lla_to_efg>(),
      method<"efg_to_lla($self, efg_pos)\n--\n\n", efg_to_lla>(),
      method<"gst_teme_to_lla($self, gst, teme_pos)\n--\n\n",
             scalar_and_vector<astro::gst_teme_to_lla>>(),
      method<"time_teme_to_lla($self, ds50_utc, teme_pos)\n--\n\n",
             scalar_and_vector<astro::time_teme_to_lla>>(),
      method<"topo_meme_to_teme($self, yr_of_equinox, ds50_utc, ra, dec)\n--\n\n",
             ra_dec<astro::topo_meme_to_teme>>(),
      method<"topo_teme_to_meme($self, yr_of_equinox, ds50_utc, ra, dec)\n--\n\n",
             ra_dec<astro::topo_teme_to_meme>>(),
      method<"covariance_equinoctial_to_uvw($self, teme_posvel, cov_eqnx)\n--\n\n",
             covariance<astro::covariance_equinoctial_to_uvw>>(),
      method<"covariance_uvw_to_teme($self, teme_posvel, cov_uvw)\n--\n\n",
             covariance<astro::covariance_uvw_to_teme>>(),
      method<"gst_ra_dec_to_az_el($self, gst, lla, ra, dec)\n--\n\n",
             az_el<astro::gst_ra_dec_to_az_el>>(),
      method<"time_ra_dec_to_az_el($self, ds50_utc, lla, ra, dec)\n--\n\n",
             az_el<astro::time_ra_dec_to_az_el>>(),
      method<"horizon_to_teme($self, lst, lat, sensor_teme, xa_rae)\n--\n\n", horizon_to_teme>(),
      method<"teme_to_topo($self, lst, lat, sen_teme_pos, sat_teme_posvel)\n--\n\n",
             teme_to_topo>(),
      method<"get_jpl_sun_and_moon_position($self, ds50utc)\n--\n\n",
             get_jpl_sun_and_moon_position>(),
      method<"point_is_sunlit($self, ds50_tt, teme_pos)\n--\n\n", point_is_sunlit>(),
      method<"get_earth_obstruction_angles($self, sat_teme_pos, sensor_teme_pos)\n--\n\n",
             get_earth_obstruction_angles>(),
      {nullptr, nullptr, 0, nullptr},
  };
  // info is read-only and returns the Facade's info text, decoded as UTF-8 with bad bytes
  // replaced.
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  // make_type finds the stub descriptions under the part of the name after the last dot,
  // "AstroInterface". Because a constructor is given, the type can be instantiated.
  add_class(module, "AstroInterface",
            make_type(type_spec<Facade>(
                "_wendrel.AstroInterface", doc<class_doc>(),
                &construct<class_doc, construct_facade<astro::get_dll_info>>, methods,
                properties)));
  // The constants are set on the class object fetched back from the module, so this must run after
  // add_class.
  set_constants(module_class(module, "AstroInterface").get(), constants);
}

}  // namespace tevra::bindings
