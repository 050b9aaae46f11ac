// TLEInterface and ParsedTLE: the element-set store libtessaly.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "tle/tle_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;
using tle::ParsedTLE;
using tle::Term;

constexpr Text class_doc = "TLEInterface()\n--\n\n";
constexpr Text record_doc = "ParsedTLE()\n--\n\n";

// A line pair as a Python tuple (line_1, line_2), shared by every method that returns lines.
Ref py_lines(const tle::Lines& lines) {
  return py_tuple(py_text(lines.line_1), py_text(lines.line_2));
}

// Returns a pair: the numeric array as a list and the text array as a string.
Ref py_arrays(const tle::Arrays& arrays) {
  return py_tuple(py_list(arrays.xa_tle), py_text(arrays.xs_tle));
}

// ---- TLEInterface -----------------------------------------------------------

Ref fix_blank_exponent_sign(PyObject*, const Arguments& args) {
  // Returns the corrected line as text; this call has no error result.
  return py_text(tle::fix_blank_exponent_sign(args.text(0)));
}

// Returns the two lines with their check sums, as a tuple.
Ref add_check_sums(PyObject*, const Arguments& args) {
  const std::string line_1 = args.text(0);
  const std::string line_2 = args.text(1);
  return py_lines(unwrap(tle::add_check_sums(line_1, line_2)));
}

Ref get_check_sums(PyObject*, const Arguments& args) {
  const std::string line_1 = args.text(0);
  const std::string line_2 = args.text(1);
  const tle::CheckSums sums = unwrap(tle::get_check_sums(line_1, line_2));
  // Returns one check sum per line, in line order.
  return py_tuple(py_int(sums.line_1), py_int(sums.line_2));
}

Ref lines_to_arrays(PyObject*, const Arguments& args) {
  const std::string line_1 = args.text(0);
  const std::string line_2 = args.text(1);
  return py_arrays(unwrap(tle::lines_to_arrays(line_1, line_2)));
}

Ref arrays_to_lines(PyObject*, const Arguments& args) {
  // to_array<64> reads exactly 64 values into xa_tle before the lines are built.
  const auto xa_tle = to_array<64>(args[0], args.name(0));
  const std::string xs_tle = args.text(1);
  return py_lines(tle::arrays_to_lines(xa_tle, xs_tle));
}

Ref load_lines(PyObject*, const Arguments& args) {
  const std::string line_1 = args.text(0);
  const std::string line_2 = args.text(1);
  // The int from tle::load_lines is returned as is, without unwrap.
  return py_int(tle::load_lines(line_1, line_2));
}

Ref load_arrays(PyObject*, const Arguments& args) {
  const auto xa_tle = to_array<64>(args[0], args.name(0));
  const std::string xs_tle = args.text(1);
  // Returns the key of the loaded set once unwrap has checked the result.
  return py_int(unwrap(tle::load_arrays(xa_tle, xs_tle)));
}

Ref load_file(PyObject*, const Arguments& args) {
  // The file is read through unlocked, and the int it yields is returned to Python.
  return py_int(unwrap(unlocked(tle::load_file, args.path(0))));
}

Ref clear(PyObject*, const Arguments&) {
  unwrap(tle::clear());
  return none();
}

Ref remove(PyObject*, const Arguments& args) {
  tle::remove(args.i64(0));
  return none();
}

Ref get_count(PyObject*, const Arguments&) { return py_int(tle::get_count()); }

// The order is passed through as a 32-bit int, and the keys come back as a Python list.
Ref get_keys(PyObject*, const Arguments& args) { return py_key_list(unwrap(tle::get_keys(args.i32(0)))); }

Ref get_lines(PyObject*, const Arguments& args) {
  return py_lines(unwrap(tle::get_lines(args.i64(0))));
}

Ref get_arrays(PyObject*, const Arguments& args) {
  return py_arrays(unwrap(tle::get_arrays(args.i64(0))));
}

// Null until register_tle_interface sets it; parse_lines, the only user, is reachable only through
// the registered class.
PyTypeObject* parsed_tle_type = nullptr;  // set once at registration

Ref parse_lines(PyObject*, const Arguments& args) {
  const std::string line_1 = args.text(0);
  const std::string line_2 = args.text(1);
  // The parsed record moves straight into a new ParsedTLE object and is not added to the store.
  return make(parsed_tle_type, unwrap(tle::parse_lines(line_1, line_2)));
}

// ---- ParsedTLE ------------------------------------------------------------

Ref construct_record(PyTypeObject* type, const Arguments&) { return make(type, ParsedTLE{}); }

// A mutable reference into the boxed record, which the setters write through.
ParsedTLE& record(PyObject* self) { return unbox<ParsedTLE>(self); }

// value is a copy declared const auto, so decltype(value) is const double for a double member;
// that is why the test names const double. Every other member, such as norad_id or ephemeris_type,
// goes through py_int.
template <auto Field>
Ref get_number(PyObject* self) {
  const auto value = record(self).*Field;
  if constexpr (std::is_same_v<decltype(value), const double>) {
    return py_float(value);
  } else {
    return py_int(value);
  }
}

template <Text Name, double ParsedTLE::*Field>
void set_double(PyObject* self, PyObject* value) {
  // The value is converted before the record is touched, so a failed conversion leaves the field
  // as it was.
  const double converted = to_double(value, Name.value);
  record(self).*Field = converted;
}

template <Text Name, std::int32_t ParsedTLE::*Field>
void set_int32(PyObject* self, PyObject* value) {
  // Same order as set_double: convert first, then write.
  const std::int32_t converted = to_int32(value, Name.value);
  record(self).*Field = converted;
}

// Unlike the plain int32 setters, this one goes through the record's set_ephemeris_type, whose
// result is checked by unwrap.
void set_ephemeris_type(PyObject* self, PyObject* value) {
  const std::int32_t type = to_int32(value, "ephemeris_type");
  unwrap(record(self).set_ephemeris_type(type));
}

Ref get_designator(PyObject* self) {
  const std::optional<std::string>& designator = record(self).designator;
  // An absent designator reads as None.
  return designator ? py_text(*designator) : none();
}

void set_designator(PyObject* self, PyObject* value) {
  std::optional<std::string> designator;
  // None clears the designator, and any other value must convert to text.
  if (value != Py_None) designator = to_text(value, "designator");
  record(self).designator = std::move(designator);
}

Ref get_classification(PyObject* self) { return py_text(record(self).classification); }

void set_classification(PyObject* self, PyObject* value) {
  // There is no None case here: the value always goes through to_text.
  record(self).classification = to_text(value, "classification");
}

template <Term Which>
Ref get_term(PyObject* self) {
  // term(Which) returns the stored optional, and an empty one reads as None.
  const std::optional<double>& value = record(self).term(Which);
  return value ? py_float(*value) : none();
}

template <Text Name, Term Which>
void set_term(PyObject* self, PyObject* value) {
  const std::optional<double> converted = to_optional_double(value, Name.value);
  // The record's set_term receives the converted value, and unwrap checks the result, so the
  // record decides whether a term may be set.
  unwrap(record(self).set_term(Which, converted));
}

Ref record_get_lines(PyObject* self, const Arguments& args) {
  // remove_nulls is converted with to_bool before the lines are built.
  const bool remove_nulls = to_bool(args[0], args.name(0));
  return py_lines(unwrap(record(self).get_lines(remove_nulls)));
}

// Pairs get_number with set_double under one attribute name.
template <Text Name, double ParsedTLE::*Field>
PyGetSetDef double_property() {
  return readwrite<get_number<Field>, set_double<Name, Field>>(Name.value);
}

// Pairs get_number with set_int32 under one attribute name.
template <Text Name, std::int32_t ParsedTLE::*Field>
PyGetSetDef int32_property() {
  return readwrite<get_number<Field>, set_int32<Name, Field>>(Name.value);
}

// Each Term gets its own getter and setter, instantiated from Which.
template <Text Name, Term Which>
PyGetSetDef term_property() {
  return readwrite<get_term<Which>, set_term<Name, Which>>(Name.value);
}

// Attached to TLEInterface at the end of registration; the values are 0, 2, 4 and 6.
constexpr Constant constants[] = {
    {"TLETYPE_SGP", 0}, {"TLETYPE_SGP4", 2}, {"TLETYPE_XP", 4}, {"TLETYPE_SP", 6}};

}  // namespace

void register_tle_interface(PyObject* module) {
  // Static so that the pointers the type keeps into these tables stay valid; each table ends with
  // an all-null sentinel.
  static PyMethodDef methods[] = {
      method<"fix_blank_exponent_sign($self, line_1)\n--\n\n", fix_blank_exponent_sign>(),
      method<"add_check_sums($self, line_1, line_2)\n--\n\n", add_check_sums>(),
      method<"get_check_sums($self, line_1, line_2)\n--\n\n", get_check_sums>(),
      method<"lines_to_arrays($self, line_1, line_2)\n--\n\n", lines_to_arrays>(),
      method<"arrays_to_lines($self, xa_tle, xs_tle)\n--\n\n", arrays_to_lines>(),
      method<"load_lines($self, line_1, line_2)\n--\n\n", load_lines>(),
      method<"load_arrays($self, xa_tle, xs_tle)\n--\n\n", load_arrays>(),
      method<"load_file($self, file_path)\n--\n\n", load_file>(),
      method<"clear($self)\n--\n\n", clear>(),
      method<"remove($self, sat_key)\n--\n\n", remove>(),
      method<"get_count($self)\n--\n\n", get_count>(),
      method<"get_keys($self, order)\n--\n\n", get_keys>(),
      method<"get_lines($self, sat_key)\n--\n\n", get_lines>(),
      method<"get_arrays($self, sat_key)\n--\n\n", get_arrays>(),
      method<"parse_lines($self, line_1, line_2)\n--\n\n", parse_lines>(),
      {nullptr, nullptr, 0, nullptr},
  };
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyMethodDef record_methods[] = {
      method<"get_lines($self, remove_nulls=False)\n--\n\n", record_get_lines>(),
      {nullptr, nullptr, 0, nullptr},
  };
  // ephemeris_type, designator and classification use hand-written accessors; the other fields use
  // the generic helpers.
  static PyGetSetDef record_properties[] = {
      double_property<"epoch", &ParsedTLE::epoch>(),
      int32_property<"norad_id", &ParsedTLE::norad_id>(),
      double_property<"inclination", &ParsedTLE::inclination>(),
      double_property<"raan", &ParsedTLE::raan>(),
      double_property<"eccentricity", &ParsedTLE::eccentricity>(),
      double_property<"argument_of_perigee", &ParsedTLE::argument_of_perigee>(),
      double_property<"mean_anomaly", &ParsedTLE::mean_anomaly>(),
      double_property<"mean_motion", &ParsedTLE::mean_motion>(),
      readwrite<get_number<&ParsedTLE::ephemeris_type>, set_ephemeris_type>("ephemeris_type"),
      int32_property<"element_set_number", &ParsedTLE::element_set_number>(),
      int32_property<"revolution_number", &ParsedTLE::revolution_number>(),
      readwrite<get_designator, set_designator>("designator"),
      readwrite<get_classification, set_classification>("classification"),
      term_property<"mean_motion_1st_derivative", Term::mean_motion_1st_derivative>(),
      term_property<"mean_motion_2nd_derivative", Term::mean_motion_2nd_derivative>(),
      term_property<"b_star", Term::b_star>(),
      term_property<"ballistic_coefficient", Term::ballistic_coefficient>(),
      term_property<"srp_coefficient", Term::srp_coefficient>(),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  add_class(module, "TLEInterface",
            make_type(type_spec<Facade>("_wendrel.TLEInterface", doc<class_doc>(),
                                        &construct<class_doc, construct_facade<tle::get_dll_info>>,
                                        methods, properties)));
  // ParsedTLE has a constructor, so Python can create an empty record.
  Ref record_type = make_type(type_spec<ParsedTLE>("_wendrel.ParsedTLE", doc<record_doc>(),
                                                   &construct<record_doc, construct_record>,
                                                   record_methods, record_properties));
  // Taken before the move; the module's reference from add_class keeps the type alive behind this
  // raw pointer.
  parsed_tle_type = reinterpret_cast<PyTypeObject*>(record_type.get());
  add_class(module, "ParsedTLE", std::move(record_type));
  // Must come after add_class, because module_class reads the class back from the module.
  set_constants(module_class(module, "TLEInterface").get(), constants);
}

}  // namespace tevra::bindings
