// ObsInterface and ParsedB3: the observation store libwexla.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "obs/obs_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;
using obs::ParsedB3;

// Docstrings in CPython's text-signature form, "name(args)\n--\n\n", from which inspect reads the
// signature; each is also handed to construct along with its type.
constexpr Text class_doc = "ObsInterface()\n--\n\n";
constexpr Text record_doc = "ParsedB3()\n--\n\n";

// Set as class attributes of ObsInterface at the end of registration. Names from different groups
// share values, so EQUINOX_OBSTIME, OBSFORM_B3 and DUPOBSKEY are all 0.
constexpr Constant constants[] = {
    {"EQUINOX_OBSTIME", 0}, {"EQUINOX_OBSYEAR", 1},   {"EQUINOX_J2K", 2},
    {"EQUINOX_B1950", 3},   {"OBSFORM_B3", 0},        {"OBSFORM_TTY", 1},
    {"OBSFORM_CSV", 2},     {"OBSFORM_RF", 3},        {"BADOBSKEY", -1},
    {"DUPOBSKEY", 0},       {"OBS_KEYMODE_NODUP", 0}, {"OBS_KEYMODE_DMA", 1},
};

// Stays null until register_obs_interface runs. Every py_record call reads it, and the parse
// methods that call py_record exist only on the class registered there.
PyTypeObject* parsed_b3_type = nullptr;  // set once at registration

// Moves the native record into a fresh object of the registered ParsedB3 type, so each returned
// object holds its own fields.
Ref py_record(ParsedB3 record) { return make(parsed_b3_type, std::move(record)); }

// ---- ObsInterface -----------------------------------------------------------

Ref parse_line(PyObject*, const Arguments& args) {
  // The line is parsed into a detached record; nothing here adds it to the store.
  return py_record(unwrap(ParsedB3::from_line(args.text(0))));
}

Ref parse_key(PyObject*, const Arguments& args) {
  // The key is read as a 64-bit integer, and each call returns a new ParsedB3 object.
  return py_record(unwrap(obs::parse_key(args.i64(0))));
}

Ref parse_all(PyObject*, const Arguments&) {
  std::vector<ParsedB3> records = unwrap(obs::parse_all());
  // PyList_New leaves every slot empty, so the loop must fill each one before the list is
  // returned.
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(records.size())));
  for (std::size_t i = 0; i < records.size(); ++i) {
    // PyList_SET_ITEM takes over the reference it is given, hence release(). Moving each record
    // out leaves the vector's entries spent, which does no harm because the vector ends with this
    // call.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                    py_record(std::move(records[i])).release());
  }
  return list;
}

Ref load_file(PyObject*, const Arguments& args) {
  // The file is read through unlocked, the wrapper the propagator bindings use where they give up
  // the interpreter lock.
  unwrap(unlocked(obs::load_file, args.path(0)));
  return none();
}

Ref clear(PyObject*, const Arguments&) {
  obs::clear();
  return none();
}

Ref remove(PyObject*, const Arguments& args) {
  obs::remove(args.i64(0));
  return none();
}

Ref get_count(PyObject*, const Arguments&) { return py_int(obs::get_count()); }

// The order argument is passed through as a 32-bit int, and the keys come back as a Python list.
Ref get_keys(PyObject*, const Arguments& args) { return py_key_list(unwrap(obs::get_keys(args.i32(0)))); }

// ---- ParsedB3 ---------------------------------------------------------------

Ref construct_record(PyTypeObject* type, const Arguments&) { return make(type, ParsedB3{}); }

// A mutable reference into the boxed record; the setters below write straight through it.
ParsedB3& record(PyObject* self) { return unbox<ParsedB3>(self); }

// Picks the conversion at compile time from the member's type. The last branch takes every type
// not named above, returns None when it is empty and a list otherwise; position, whose setter
// fills three values, is such a field.
template <auto Field>
Ref get_field(PyObject* self) {
  const auto& value = record(self).*Field;
  using Value = std::remove_cvref_t<decltype(value)>;
  if constexpr (std::is_same_v<Value, std::string>) {
    return py_text(value);
  } else if constexpr (std::is_same_v<Value, double>) {
    return py_float(value);
  } else if constexpr (std::is_same_v<Value, std::int32_t>) {
    return py_int(value);
  } else if constexpr (std::is_same_v<Value, std::optional<double>>) {
    return value ? py_float(*value) : none();
  } else if constexpr (std::is_same_v<Value, std::optional<std::int32_t>>) {
    return value ? py_int(*value) : none();
  } else {
    return value ? py_list(*value) : none();
  }
}

// The new value is converted in full before the record is touched.
template <Text Name, auto Field>
void set_field(PyObject* self, PyObject* value) {
  using Value = std::remove_cvref_t<decltype(record(self).*Field)>;
  // Starts empty, so for the optional kinds a None that skips conversion leaves it empty and the
  // assignment below clears the field.
  Value converted{};
  if constexpr (std::is_same_v<Value, std::string>) {
    converted = to_text(value, Name.value);
  } else if constexpr (std::is_same_v<Value, double>) {
    converted = to_double(value, Name.value);
  } else if constexpr (std::is_same_v<Value, std::int32_t>) {
    converted = to_int32(value, Name.value);
  } else if constexpr (std::is_same_v<Value, std::optional<double>>) {
    converted = to_optional_double(value, Name.value);
  } else if constexpr (std::is_same_v<Value, std::optional<std::int32_t>>) {
    if (value != Py_None) converted = to_int32(value, Name.value);
  } else {
    if (value != Py_None) converted = to_array<3>(value, Name.value);
  }
  // The only write to the record, made after every conversion has returned.
  record(self).*Field = std::move(converted);
}

// Name goes to each converter, so the error for a bad value names the attribute being set.
template <Text Name, auto Field>
PyGetSetDef field() {
  return readwrite<get_field<Field>, set_field<Name, Field>>(Name.value);
}

// Rebuilds the record's text through get_line; any failure surfaces through unwrap.
Ref get_line(PyObject* self, const Arguments&) { return py_text(unwrap(record(self).get_line())); }

}  // namespace

void register_obs_interface(PyObject* module) {
  // Static storage because the type keeps pointers into these tables for as long as it lives; each
  // table ends with an all-null sentinel entry.
  static PyMethodDef methods[] = {
      method<"parse_line($self, line)\n--\n\n", parse_line>(),
      method<"parse_key($self, obs_key)\n--\n\n", parse_key>(),
      method<"parse_all($self)\n--\n\n", parse_all>(),
      method<"load_file($self, file_path)\n--\n\n", load_file>(),
      method<"clear($self)\n--\n\n", clear>(),
      method<"remove($self, obs_key)\n--\n\n", remove>(),
      method<"get_count($self)\n--\n\n", get_count>(),
      method<"get_keys($self, order)\n--\n\n", get_keys>(),
      {nullptr, nullptr, 0, nullptr},
  };
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyMethodDef record_methods[] = {
      method<"get_line($self)\n--\n\n", get_line>(),
      {nullptr, nullptr, 0, nullptr},
  };
  static PyGetSetDef record_properties[] = {
      field<"classification", &ParsedB3::classification>(),
      field<"norad_id", &ParsedB3::norad_id>(),
      field<"sensor_number", &ParsedB3::sensor_number>(),
      field<"epoch", &ParsedB3::epoch>(),
      field<"elevation", &ParsedB3::elevation>(),
      field<"declination", &ParsedB3::declination>(),
      field<"azimuth", &ParsedB3::azimuth>(),
      field<"right_ascension", &ParsedB3::right_ascension>(),
      field<"range", &ParsedB3::range>(),
      field<"range_rate", &ParsedB3::range_rate>(),
      field<"year_of_equinox", &ParsedB3::year_of_equinox>(),
      field<"elevation_rate", &ParsedB3::elevation_rate>(),
      field<"azimuth_rate", &ParsedB3::azimuth_rate>(),
      field<"range_acceleration", &ParsedB3::range_acceleration>(),
      field<"observation_type", &ParsedB3::observation_type>(),
      field<"track_position", &ParsedB3::track_position>(),
      field<"association_status", &ParsedB3::association_status>(),
      field<"site_tag", &ParsedB3::site_tag>(),
      field<"spadoc_tag", &ParsedB3::spadoc_tag>(),
      field<"position", &ParsedB3::position>(),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  // The facade's constructor gets its info string from obs::get_dll_info; the info property reads
  // it back.
  add_class(module, "ObsInterface",
            make_type(type_spec<Facade>("_wendrel.ObsInterface", doc<class_doc>(),
                                        &construct<class_doc, construct_facade<obs::get_dll_info>>,
                                        methods, properties)));
  // Unlike ParsedSensor, ParsedB3 has a constructor, so Python can build an empty record and fill
  // in its properties.
  Ref record_type = make_type(type_spec<ParsedB3>("_wendrel.ParsedB3", doc<record_doc>(),
                                                  &construct<record_doc, construct_record>,
                                                  record_methods, record_properties));
  // The raw pointer is taken before record_type is moved away. The module holds its own reference
  // from add_class, which keeps the type alive, so the pointer stays valid.
  parsed_b3_type = reinterpret_cast<PyTypeObject*>(record_type.get());
  add_class(module, "ParsedB3", std::move(record_type));
  // Must follow add_class, because module_class reads the class back as a module attribute.
  set_constants(module_class(module, "ObsInterface").get(), constants);
}

}  // namespace tevra::bindings
