/*
 * Runs the module's start-up when the loader maps the file. It sets every store's key mode, loads
 * the time-constants table and names the JPL ephemeris file, keeping the first failure so that the
 * import can report it later. The asset directory comes from an environment variable or from the
 * executable's folder. The time table falls back to the time library's folder.
 */
#include "lib/startup.hpp"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "astro/astro_client.hpp"
#include "get_set_string/get_set_string.hpp"
#include "hestal.h"
#include "lib/main_client.hpp"
#include "time/time_client.hpp"

namespace tevra {

namespace {

constexpr std::string_view asset_variable = "TEVRA_ASSET_DIRECTORY";
constexpr std::string_view time_constants_file = "time_constants.dat";
constexpr std::string_view jpl_file = "JPLcon_1950_2050.405";
constexpr const char* time_library = "libhorvik.so";

// Follows symbolic links; any kind of file counts.
bool file_status_ok(const std::filesystem::path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// Text is valid exactly when repairing it changes nothing.
bool is_valid_utf8(std::string_view text) {
  return get_set_string::to_valid_utf8(text) == text;
}

std::optional<std::filesystem::path> executable_directory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) return std::nullopt;
  return executable.parent_path();
}

// Folder of the time library this module is linked with, as the loader
// found it (an installed package keeps its table there).
std::optional<std::filesystem::path> time_library_directory() {
  // RTLD_NOLOAD only finds a library that is already loaded and never loads one; the dlclose below
  // balances this handle's reference.
  void* handle = ::dlopen(time_library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return std::nullopt;
  link_map* map = nullptr;
  std::optional<std::filesystem::path> directory;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
    const std::filesystem::path library(map->l_name);
    if (library.has_parent_path()) directory = library.parent_path();
  }
  ::dlclose(handle);
  return directory;
}

std::optional<std::filesystem::path> existing_table_in(
    const std::optional<std::filesystem::path>& directory) {
  if (!directory) return std::nullopt;
  std::filesystem::path path = *directory / time_constants_file;
  if (!file_status_ok(path)) return std::nullopt;
  return path;
}

// Built on first use, so record_failure works whatever order static start-up takes.
std::optional<std::string>& failure_slot() {
  static std::optional<std::string> failure;
  return failure;
}

void record_failure(const char* step, const std::string& text) {
  // Only the first failure is kept; an empty message falls back to the step's name.
  if (failure_slot()) return;
  failure_slot() = text.empty() ? std::string(step) : text;
}

void load_jpl_file() {
  const auto directory = get_asset_directory();
  // With no directory or no file, the JPL path stays unset and no failure is recorded.
  if (!directory) return;
  const std::filesystem::path path = *directory / jpl_file;
  if (!file_status_ok(path)) return;
  // A path the native text cannot carry whole is refused, not cut to the
  // name of another file.
  const Status named = astro::set_jpl_ephemeris_file_path(path.native());
  if (!named.ok()) record_failure("Naming the JPL ephemeris file failed", named.error());
}

}  // namespace

std::optional<std::filesystem::path> get_asset_directory() {
  if (const char* value = std::getenv(asset_variable.data())) {
    const std::string_view text(value);
    // A variable that names a missing path or holds invalid UTF-8 is ignored, not reported.
    if (is_valid_utf8(text) && file_status_ok(std::filesystem::path(text))) {
      return std::filesystem::path(text);
    }
  }
  return executable_directory();
}

Status initialize_time_constants() {
  auto path = existing_table_in(get_asset_directory());
  // When both directories hold the table, the asset directory wins.
  if (!path) path = existing_table_in(time_library_directory());
  if (!path) return success();
  return time::load_constants(path->native());
}

void initialize() noexcept {
  try {
    // A failure here is recorded, but the remaining steps still run.
    if (SetAllKeyMode(ALL_KEYMODE_DMA) != 0) {
      record_failure("Setting address keys for all stores failed", get_last_error_message());
    }
    const Status loaded = initialize_time_constants();
    if (!loaded.ok()) record_failure("Loading the time-constants table failed", loaded.error());
    load_jpl_file();
  } catch (...) {
    // Recording may itself throw while building the string; the inner catch keeps noexcept from
    // ending the process.
    try {
      record_failure("Start-up of the module failed", "");
    } catch (...) {
    }
  }
}

const std::optional<std::string>& startup_failure() { return failure_slot(); }

}  // namespace tevra

namespace {

// Run by the loader after the run-time's own initialisation of this file and
// before the interpreter calls the module entry.
__attribute__((constructor)) void run_startup() { tevra::initialize(); }

}  // namespace
