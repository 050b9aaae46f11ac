#include "lib/startup.hpp"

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

// Follows symbolic links; any kind of file counts.
bool file_status_ok(const std::filesystem::path& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

bool is_valid_utf8(std::string_view text) {
  return get_set_string::to_valid_utf8(text) == text;
}

std::optional<std::filesystem::path> executable_directory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) return std::nullopt;
  return executable.parent_path();
}

std::optional<std::string>& failure_slot() {
  static std::optional<std::string> failure;
  return failure;
}

void record_failure(const char* step, const std::string& text) {
  if (failure_slot()) return;
  failure_slot() = text.empty() ? std::string(step) : text;
}

void load_jpl_file() {
  const auto directory = get_asset_directory();
  if (!directory) return;
  const std::filesystem::path path = *directory / jpl_file;
  if (file_status_ok(path)) astro::set_jpl_ephemeris_file_path(path.native());
}

}  // namespace

std::optional<std::filesystem::path> get_asset_directory() {
  if (const char* value = std::getenv(asset_variable.data())) {
    const std::string_view text(value);
    if (is_valid_utf8(text) && file_status_ok(std::filesystem::path(text))) {
      return std::filesystem::path(text);
    }
  }
  return executable_directory();
}

Status initialize_time_constants() {
  const auto directory = get_asset_directory();
  if (!directory) return success();
  const std::filesystem::path path = *directory / time_constants_file;
  if (!file_status_ok(path)) return success();
  return time::load_constants(path.native());
}

void initialize() noexcept {
  try {
    if (SetAllKeyMode(ALL_KEYMODE_DMA) != 0) {
      record_failure("Setting address keys for all stores failed", get_last_error_message());
    }
    const Status loaded = initialize_time_constants();
    if (!loaded.ok()) record_failure("Loading the time-constants table failed", loaded.error());
    load_jpl_file();
  } catch (...) {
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
