// Load-time start-up of the module and the asset directory.
#ifndef TEVRA_STARTUP_HPP
#define TEVRA_STARTUP_HPP

#include <filesystem>
#include <optional>
#include <string>

#include "lib/result.hpp"

namespace tevra {

// Address keys for every store, the time-constants table and the JPL file
// from the asset directory. Runs once, when the loader maps the module file;
// never throws and never ends the process.
void initialize() noexcept;

// The text of the start-up step that failed, if one did; the import of the
// module then fails with it.
const std::optional<std::string>& startup_failure();

// TEVRA_ASSET_DIRECTORY when it is valid UTF-8 and names an existing path
// (exactly as given), else the directory of the running executable as the
// kernel reports it (symbolic links resolved: for a virtual environment's
// interpreter, the folder of the interpreter it links to). Computed afresh
// at every call.
std::optional<std::filesystem::path> get_asset_directory();

// Loads "time_constants.dat" from the asset directory when it is there,
// else the copy shipped in the folder of the time library when that is
// there; with neither, loads nothing and succeeds.
Status initialize_time_constants();

}  // namespace tevra

#endif
