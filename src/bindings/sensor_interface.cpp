// SensorInterface and ParsedSensor: the sensor store libdunmar.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "sensor/sensor_client.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;
using sensor::ParsedSensor;

// There is no record docstring, because ParsedSensor is registered without a constructor.
constexpr Text class_doc = "SensorInterface()\n--\n\n";
// Attached to the SensorInterface class at the end of registration. BADSENKEY is -1, and DUPSENKEY
// shares 0 with SEN_KEYMODE_NODUP.
constexpr Constant constants[] = {
    {"SEN_KEYMODE_NODUP", 0}, {"SEN_KEYMODE_DMA", 1},  {"BADSENKEY", -1},
    {"DUPSENKEY", 0},         {"SENLOC_TYPE_ECR", 1},  {"SENLOC_TYPE_EFG", 2},
    {"SENLOC_TYPE_LLH", 3},   {"SENLOC_TYPE_ECI", 4},
};

// Null until register_sensor_interface sets it; py_record, and so parse_key, parse_all and
// from_number, all depend on it.
PyTypeObject* parsed_sensor_type = nullptr;  // set once at registration

// The native record moves into the new Python object, so no copy stays with the caller.
Ref py_record(ParsedSensor record) { return make(parsed_sensor_type, std::move(record)); }

// ---- SensorInterface --------------------------------------------------------

Ref load_card(PyObject*, const Arguments& args) {
  // Takes one card as text and loads it into the store; a failed result surfaces through unwrap.
  unwrap(sensor::load_card(args.text(0)));
  return none();
}

Ref load_file(PyObject*, const Arguments& args) {
  // The path is read through unlocked, as file loads are in the other interfaces.
  unwrap(unlocked(sensor::load_file, args.path(0)));
  return none();
}

Ref remove(PyObject*, const Arguments& args) {
  // The key is read as a 64-bit integer; a failed removal is reported through unwrap.
  unwrap(sensor::remove(args.i64(0)));
  return none();
}

Ref clear(PyObject*, const Arguments&) {
  unwrap(sensor::clear());
  return none();
}

Ref get_count(PyObject*, const Arguments&) { return py_int(sensor::get_count()); }

Ref get_keys(PyObject*, const Arguments& args) {
  // The order is passed through as a 32-bit int, and the keys come back as a Python list.
  return py_key_list(unwrap(sensor::get_keys(args.i32(0))));
}

Ref get_arrays(PyObject*, const Arguments& args) {
  const sensor::Arrays arrays = unwrap(sensor::get_arrays(args.i64(0)));
  // Returns a pair: the numeric array as a list and the text array as a string.
  return py_tuple(py_list(arrays.xa_sen), py_text(arrays.xs_sen));
}

Ref get_lla(PyObject*, const Arguments& args) {
  // A sensor with no location gives None instead of a list.
  const std::optional<sensor::Location> lla = unwrap(sensor::get_lla(args.i64(0)));
  return lla ? py_list(*lla) : none();
}

Ref get_astronomical_ll(PyObject*, const Arguments& args) {
  return py_list(unwrap(sensor::get_astronomical_ll(args.i64(0))));
}

Ref parse_key(PyObject*, const Arguments& args) {
  // Builds a fresh record from the store entry under that key; each call returns a new object.
  return py_record(unwrap(ParsedSensor::from_key(args.i64(0))));
}

Ref parse_all(PyObject*, const Arguments&) {
  std::vector<ParsedSensor> records = unwrap(sensor::parse_all());
  // Every slot of the new list starts empty and must be filled before the list is returned.
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(records.size())));
  for (std::size_t i = 0; i < records.size(); ++i) {
    // PyList_SET_ITEM takes over the reference, hence release().
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                    py_record(std::move(records[i])).release());
  }
  return list;
}

Ref prune_missing_locations(PyObject*, const Arguments&) {
  // Changes the store in place and returns None.
  unwrap(sensor::prune_missing_locations());
  return none();
}

// ---- ParsedSensor -------------------------------------------------------------

Ref from_number(PyObject*, const Arguments& args) {
  // Registered as a static method, so it is called on the class itself, e.g.
  // ParsedSensor.from_number(n), with the number read as a 32-bit int.
  return py_record(unwrap(ParsedSensor::from_number(args.i32(0))));
}

// A const reference: every ParsedSensor property is read-only, so nothing here writes to the
// record.
const ParsedSensor& record(PyObject* self) { return unbox<ParsedSensor>(self); }

// The branches compare exact types, so the optional kinds, bool and double are matched first. Any
// member type that matches none of them is handed to py_int.
template <auto Field>
Ref get_field(PyObject* self) {
  const auto& value = record(self).*Field;
  using Value = std::remove_cvref_t<decltype(value)>;
  if constexpr (std::is_same_v<Value, std::optional<double>>) {
    return value ? py_float(*value) : none();
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    return value ? py_text(*value) : none();
  } else if constexpr (std::is_same_v<Value, bool>) {
    return py_bool(value);
  } else if constexpr (std::is_same_v<Value, double>) {
    return py_float(value);
  } else {
    return py_int(value);
  }
}

// Builds a getter-only entry; there is no setter to convert values.
template <auto Field>
PyGetSetDef field(const char* name) {
  return readonly<get_field<Field>>(name);
}

}  // namespace

void register_sensor_interface(PyObject* module) {
  // Static because the type keeps pointers into these tables for its whole life; each table ends
  // with an all-null sentinel.
  static PyMethodDef methods[] = {
      method<"load_card($self, card)\n--\n\n", load_card>(),
      method<"load_file($self, file_path)\n--\n\n", load_file>(),
      method<"remove($self, sen_key)\n--\n\n", remove>(),
      method<"clear($self)\n--\n\n", clear>(),
      method<"get_count($self)\n--\n\n", get_count>(),
      method<"get_keys($self, order)\n--\n\n", get_keys>(),
      method<"get_arrays($self, sen_key)\n--\n\n", get_arrays>(),
      method<"get_lla($self, sen_key)\n--\n\n", get_lla>(),
      method<"get_astronomical_ll($self, sen_key)\n--\n\n", get_astronomical_ll>(),
      method<"parse_key($self, sen_key)\n--\n\n", parse_key>(),
      method<"parse_all($self)\n--\n\n", parse_all>(),
      method<"prune_missing_locations($self)\n--\n\n", prune_missing_locations>(),
      {nullptr, nullptr, 0, nullptr},
  };
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyMethodDef record_methods[] = {
      static_method<"from_number(number)\n--\n\n", from_number>(),
      {nullptr, nullptr, 0, nullptr},
  };
  // Every entry comes from field, so each sensor property is read-only.
  static PyGetSetDef record_properties[] = {
      field<&ParsedSensor::key>("key"),
      field<&ParsedSensor::number>("number"),
      field<&ParsedSensor::minimum_range>("minimum_range"),
      field<&ParsedSensor::maximum_range>("maximum_range"),
      field<&ParsedSensor::range_rate_limit>("range_rate_limit"),
      field<&ParsedSensor::apply_range_limits>("apply_range_limits"),
      field<&ParsedSensor::mobile>("mobile"),
      field<&ParsedSensor::latitude>("latitude"),
      field<&ParsedSensor::longitude>("longitude"),
      field<&ParsedSensor::altitude>("altitude"),
      field<&ParsedSensor::astronomical_latitude>("astronomical_latitude"),
      field<&ParsedSensor::astronomical_longitude>("astronomical_longitude"),
      field<&ParsedSensor::azimuth_noise>("azimuth_noise"),
      field<&ParsedSensor::elevation_noise>("elevation_noise"),
      field<&ParsedSensor::range_noise>("range_noise"),
      field<&ParsedSensor::range_rate_noise>("range_rate_noise"),
      field<&ParsedSensor::azimuth_rate_noise>("azimuth_rate_noise"),
      field<&ParsedSensor::elevation_rate_noise>("elevation_rate_noise"),
      field<&ParsedSensor::description>("description"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  // The facade's info string comes from sensor::get_dll_info when SensorInterface() is called.
  add_class(module, "SensorInterface",
            make_type(type_spec<Facade>(
                "_wendrel.SensorInterface", doc<class_doc>(),
                &construct<class_doc, construct_facade<sensor::get_dll_info>>, methods,
                properties)));
  // Made only by the sensor operations: no constructor, no text signature.
  Ref record_type = make_type(type_spec<ParsedSensor>("_wendrel.ParsedSensor", nullptr, nullptr,
                                                      record_methods, record_properties));
  // Taken before the move; the module's reference from add_class keeps the type alive behind this
  // raw pointer.
  parsed_sensor_type = reinterpret_cast<PyTypeObject*>(record_type.get());
  add_class(module, "ParsedSensor", std::move(record_type));
  // Runs after add_class, because module_class reads the class back from the module.
  set_constants(module_class(module, "SensorInterface").get(), constants);
}

}  // namespace tevra::bindings
