// TimeInterface: the time library libhorvik.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "horvik.h"
#include "time/time_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;

// The signature shows an optional file_name, which construct_time reads as an optional path.
constexpr Text class_doc = "TimeInterface(file_name=None)\n--\n\n";

// The order of steps is: read the argument, fetch the library's info string, pass it through
// check_version, and only then read a constants file. Without a file_name, no constants are
// loaded.
Ref construct_time(PyTypeObject* type, const Arguments& args) {
  const std::optional<std::string> file_name = args.optional_path(0);
  std::string info = time::get_dll_info();
  check_version(info);
  // The load runs through unlocked, and its result goes through unwrap before the object is built.
  if (file_name) unwrap(unlocked(time::load_constants, *file_name));
  return make(type, Facade{std::move(info)});
}

// Wraps any double(double) library function, such as UTCToET, as a one-argument method. The call
// stays under the interpreter lock and has no error result to unwrap.
template <double (*Convert)(double)>
Ref convert(PyObject*, const Arguments& args) {
  return py_float(Convert(args.f64(0)));
}

// Wraps each ds50-to-text formatter, so the four ds50_to_dtg methods differ only in the formatter
// passed in.
template <std::string (*Format)(double)>
Ref dtg(PyObject*, const Arguments& args) {
  return py_text(Format(args.f64(0)));
}

Ref dtg_to_ds50(PyObject*, const Arguments& args) {
  return py_float(time::dtg_to_ds50(args.text(0)));
}

// Calls the library's YrDaysToUTC directly, with the year as a 32-bit int and the day of year as a
// double.
Ref year_doy_to_ds50(PyObject*, const Arguments& args) {
  const std::int32_t year = args.i32(0);
  const double doy = args.f64(1);
  return py_float(YrDaysToUTC(year, doy));
}

Ref ds50_to_year_doy(PyObject*, const Arguments& args) {
  // Returns a pair: the year as an int and the day of year as a float.
  const time::YearDay out = time::ds50_to_year_doy(args.f64(0));
  return py_tuple(py_int(out.year), py_float(out.day));
}

Ref ds50_to_ymd_components(PyObject*, const Arguments& args) {
  // Returns a six-tuple in which only the seconds are a float.
  const time::Components c = time::ds50_to_ymd_components(args.f64(0));
  return py_tuple(py_int(c.year), py_int(c.month), py_int(c.day), py_int(c.hour),
                  py_int(c.minute), py_float(c.second));
}

Ref ymd_components_to_ds50(PyObject*, const Arguments& args) {
  const std::int32_t year = args.i32(0);
  const std::int32_t month = args.i32(1);
  const std::int32_t day = args.i32(2);
  const std::int32_t hour = args.i32(3);
  const std::int32_t minute = args.i32(4);
  const double second = args.f64(5);
  // Calls TimeComps2ToUTC directly with the six components in the order the signature lists.
  return py_float(TimeComps2ToUTC(year, month, day, hour, minute, second));
}

Ref load_constants(PyObject*, const Arguments& args) {
  // Registered under both load_constants and load_time_constants; the file is read through
  // unlocked.
  unwrap(unlocked(time::load_constants, args.path(0)));
  return none();
}

Ref clear_constants(PyObject*, const Arguments&) {
  unwrap(time::clear_constants());
  return none();
}

// The getter behind the constants_loaded property; it takes no arguments, unlike the method form
// below.
Ref constants_loaded(PyObject*) { return py_bool(time::constants_loaded()); }

// The method form of the same check as the constants_loaded property.
Ref time_constants_loaded(PyObject*, const Arguments&) {
  return py_bool(time::constants_loaded());
}

}  // namespace

// Returns the type instead of adding it, and register_bindings passes it to add_class itself.
Ref make_time_interface_type() {
  static PyMethodDef methods[] = {
      method<"utc_to_tt($self, ds50_utc)\n--\n\n", convert<UTCToET>>(),
      method<"utc_to_tai($self, ds50_utc)\n--\n\n", convert<UTCToTAI>>(),
      method<"tai_to_utc($self, ds50_tai)\n--\n\n", convert<TAIToUTC>>(),
      method<"utc_to_ut1($self, ds50_utc)\n--\n\n", convert<UTCToUT1>>(),
      method<"tai_to_ut1($self, ds50_tai)\n--\n\n", convert<TAIToUT1>>(),
      method<"dtg_to_ds50($self, dtg)\n--\n\n", dtg_to_ds50>(),
      method<"ds50_to_dtg15($self, ds50_utc)\n--\n\n", dtg<time::ds50_to_dtg15>>(),
      method<"ds50_to_dtg17($self, ds50_utc)\n--\n\n", dtg<time::ds50_to_dtg17>>(),
      method<"ds50_to_dtg19($self, ds50_utc)\n--\n\n", dtg<time::ds50_to_dtg19>>(),
      method<"ds50_to_dtg20($self, ds50_utc)\n--\n\n", dtg<time::ds50_to_dtg20>>(),
      method<"year_doy_to_ds50($self, year, doy)\n--\n\n", year_doy_to_ds50>(),
      method<"ds50_to_year_doy($self, ds50_utc)\n--\n\n", ds50_to_year_doy>(),
      method<"ds50_to_ymd_components($self, ds50_utc)\n--\n\n", ds50_to_ymd_components>(),
      method<"ymd_components_to_ds50($self, year, month, day, hour, minute, second)\n--\n\n",
             ymd_components_to_ds50>(),
      method<"get_fk4_greenwich_angle($self, ds50_ut1)\n--\n\n", convert<ThetaGrnwchFK4>>(),
      method<"get_fk5_greenwich_angle($self, ds50_ut1)\n--\n\n", convert<ThetaGrnwchFK5>>(),
      method<"load_constants($self, path)\n--\n\n", load_constants>(),
      method<"load_time_constants($self, path)\n--\n\n", load_constants>(),
      method<"clear_constants($self)\n--\n\n", clear_constants>(),
      method<"time_constants_loaded($self)\n--\n\n", time_constants_loaded>(),
      {nullptr, nullptr, 0, nullptr},
  };
  // constants_loaded appears both as this read-only property and as the time_constants_loaded
  // method.
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      readonly<constants_loaded>("constants_loaded"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  // Uses construct_time in place of construct_facade, so constructing a TimeInterface can load a
  // constants file.
  return make_type(type_spec<Facade>("_wendrel.TimeInterface", doc<class_doc>(),
                                     &construct<class_doc, construct_time>, methods, properties));
}

}  // namespace tevra::bindings
