// MainInterface: the main library libhestal.
#include "bindings/kit.hpp"
#include "bindings/registration.hpp"
#include "lib/main_client.hpp"
#include "lib/startup.hpp"

namespace tevra::bindings {

namespace {

using namespace kit;

// The class documentation is only this text signature, and construct parses arguments by it, so
// file_name is parameter 0 with default None.
constexpr Text class_doc = "MainInterface(file_name=None)\n--\n\n";

// The information text's version is checked before any file is loaded, so a refused library loads
// nothing; None skips loading, and a failed load raises, making no object.
Ref construct_main(PyTypeObject* type, const Arguments& args) {
  const std::optional<std::string> file_name = args.optional_path(0);
  std::string info = tevra::get_dll_info();
  check_version(info);
  // The path is converted first because the unlocked work may not touch a Python object.
  if (file_name) unwrap(unlocked(tevra::load_from_file, *file_name));
  return make(type, Facade{std::move(info)});
}

Ref load_from_file(PyObject*, const Arguments& args) {
  // args.path(0) reads a Python object, so it is evaluated before unlocked gives up the lock; a
  // zero byte in the name is refused.
  unwrap(unlocked(tevra::load_from_file, args.path(0)));
  return none();
}

Ref initialize_time_constants(PyObject*, const Arguments&) {
  unwrap(unlocked(tevra::initialize_time_constants));
  return none();
}

Ref reset_key_mode(PyObject*, const Arguments&) {
  tevra::reset_key_mode();
  return none();
}

// Read from the library at each access; nothing is kept in the Facade.
Ref last_error_message(PyObject*) { return py_text(get_last_error_message()); }
Ref last_info_message(PyObject*) { return py_text(get_last_info_message()); }

// A failed Result raises instead of returning a number.
Ref key_mode(PyObject*) { return py_int(unwrap(get_key_mode())); }
Ref elset_key_mode(PyObject*) { return py_int(unwrap(get_elset_key_mode())); }
Ref duplicate_key_mode(PyObject*) { return py_int(unwrap(get_duplicate_key_mode())); }

// A wrong type raises TypeError naming "mode"; the library's refusal then raises its error text.
void set_key_mode(PyObject*, PyObject* value) {
  unwrap(tevra::set_key_mode(to_int32(value, "mode")));
}
void set_elset_key_mode(PyObject*, PyObject* value) {
  unwrap(tevra::set_elset_key_mode(to_int32(value, "mode")));
}
void set_duplicate_key_mode(PyObject*, PyObject* value) {
  unwrap(tevra::set_duplicate_key_mode(to_int32(value, "mode")));
}

// Values repeat across prefixes (0 and 1 appear several times), so each group is read by its own
// prefix.
constexpr Constant constants[] = {
    {"ALL_KEYMODE_NODUP", 0}, {"ALL_KEYMODE_DMA", 1}, {"ELSET_KEYMODE_NODUP", 0},
    {"ELSET_KEYMODE_DMA", 1}, {"DUPKEY_ZERO", 0},     {"DUPKEY_ACTUAL", 1},
    {"IDX_ORDER_ASC", 0},     {"IDX_ORDER_DES", 1},   {"IDX_ORDER_READ", 2},
    {"IDX_ORDER_QUICK", 9},   {"TIME_IS_MSE", 1},     {"TIME_IS_TAI", 2},
    {"TIME_IS_UTC", 3},
};

}  // namespace

void register_main_interface(PyObject* module) {
  // Static because the type keeps pointers into these tables; each ends with an all-null entry.
  static PyMethodDef methods[] = {
      method<"load_from_file($self, file_name)\n--\n\n", load_from_file>(),
      method<"initialize_time_constants($self)\n--\n\n", initialize_time_constants>(),
      method<"reset_key_mode($self)\n--\n\n", reset_key_mode>(),
      {nullptr, nullptr, 0, nullptr},
  };
  static PyGetSetDef properties[] = {
      readonly<facade_info>("info"),
      readonly<last_error_message>("last_error_message"),
      readonly<last_info_message>("last_info_message"),
      readwrite<key_mode, set_key_mode>("key_mode"),
      readwrite<elset_key_mode, set_elset_key_mode>("elset_key_mode"),
      readwrite<duplicate_key_mode, set_duplicate_key_mode>("duplicate_key_mode"),
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  Ref type = make_type(type_spec<Facade>("_wendrel.MainInterface", doc<class_doc>(),
                                         &construct<class_doc, construct_main>, methods,
                                         properties));
  Ref version = py_text("9.6");
  // Set on the type before add_class, so the class is complete when the module exposes it.
  check_status(PyObject_SetAttrString(type.get(), "DLL_VERSION", version.get()));
  add_class(module, "MainInterface", std::move(type));
  // The class is read back from the module by name after registration.
  set_constants(module_class(module, "MainInterface").get(), constants);
}

}  // namespace tevra::bindings
