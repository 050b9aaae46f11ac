/*
 * Wraps the main library's calls. Its texts are read through GetSetString, and its nonzero
 * statuses become Errors that carry its last error message.
 */
#include "lib/main_client.hpp"

#include "get_set_string/get_set_string.hpp"
#include "hestal.h"

namespace tevra {

using get_set_string::GetSetString;

std::string get_last_error_message() {
  GetSetString text;
  GetLastErrMsg(text.data());
  return text.value();
}

std::string get_last_info_message() {
  GetSetString text;
  GetLastInfoMsg(text.data());
  return text.value();
}

std::string get_dll_info() {
  GetSetString text;
  HestalGetInfo(text.data());
  return text.value();
}

Error last_error() { return Error{get_last_error_message()}; }

Status load_from_file(const std::string& file_name) {
  const Result<GetSetString> name = GetSetString::whole(file_name, "File path");
  if (!name.ok()) return Error{name.error()};
  // The failure carries the library's message alone, without the path.
  if (HestalLoadFile(name.value().data()) != 0) return last_error();
  return success();
}

namespace {

Result<int> checked_mode(int mode) {
  // The unsigned cast turns negative readings into huge values, so only 0 and 1 pass: -1 fails
  // with the last error message.
  if (static_cast<unsigned>(mode) < 2u) return mode;
  return last_error();
}

Status checked_status(int status) {
  // Any nonzero status, not only a negative one, fails with the message of the call just made.
  if (status != 0) return last_error();
  return success();
}

}  // namespace

Result<int> get_key_mode() { return checked_mode(GetAllKeyMode()); }
Result<int> get_elset_key_mode() { return checked_mode(GetElsetKeyMode()); }
Result<int> get_duplicate_key_mode() { return checked_mode(GetDupKeyMode()); }
Status set_key_mode(int mode) { return checked_status(SetAllKeyMode(mode)); }
Status set_elset_key_mode(int mode) { return checked_status(SetElsetKeyMode(mode)); }
Status set_duplicate_key_mode(int mode) { return checked_status(SetDupKeyMode(mode)); }
void reset_key_mode() { ResetAllKeyMode(); }

}  // namespace tevra
