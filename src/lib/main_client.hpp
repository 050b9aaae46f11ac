// Client of the main library libhestal (namespace tevra): messages, its
// information text, main input cards and the key modes.
#ifndef TEVRA_MAIN_CLIENT_HPP
#define TEVRA_MAIN_CLIENT_HPP

#include <string>

#include "lib/result.hpp"

namespace tevra {

std::string get_last_error_message();
std::string get_last_info_message();
std::string get_dll_info();

// The failure of the call just made, carrying the last error message.
Error last_error();

// A name longer than a native text carries is refused, not cut.
Status load_from_file(const std::string& file_name);

// Key modes: a reading other than 0 or 1 fails with the last error message.
Result<int> get_key_mode();
Result<int> get_elset_key_mode();
Result<int> get_duplicate_key_mode();
Status set_key_mode(int mode);
Status set_elset_key_mode(int mode);
Status set_duplicate_key_mode(int mode);
void reset_key_mode();

}  // namespace tevra

#endif
