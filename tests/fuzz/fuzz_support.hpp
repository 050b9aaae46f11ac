// Helpers of the fuzz harnesses: the input as a 513-byte text buffer or
// written to a scratch file that a file reader can open, the loading of a
// JPL ephemeris file, the checks of results and the emptying of the stores.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "corvane.h"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tessaly.h"

namespace fuzz {

inline std::string_view bytes(const uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  return {reinterpret_cast<const char*>(data), size};
}

// At most 512 characters, zero-filled after them.
inline std::array<char, 513> text513(std::string_view s) {
  std::array<char, 513> b{};
  if (!s.empty()) std::memcpy(b.data(), s.data(), std::min<std::size_t>(s.size(), 512));
  return b;
}


// One scratch file of this process, removed at exit.
struct Scratch {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("wendrel-fuzz-" + std::to_string(::getpid()) + ".txt"))
                         .string();
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// The input written to the scratch file; its path.
inline const std::string& scratchfile(std::string_view content) {
  static const Scratch scratch;
  std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return scratch.path;
}

// The input written to the scratch file; its path as a 513-byte text.
inline std::array<char, 513> scratchname(const uint8_t* data, std::size_t size) {
  return text513(scratchfile(bytes(data, size)));
}

// A file of the source tree, whole; empty when it cannot be read.
inline std::string sourcefile(const char* relative) {
  std::ifstream in(std::string(WENDREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The coefficient records of the small synthetic ephemeris (everything after
// its GROUP 1070 line).
inline std::string jplrecords() {
  const std::string file = sourcefile("tests/data/jpl_small.405");
  const auto at = file.find("GROUP   1070");
  if (at == std::string::npos) return {};
  const auto nl = file.find('\n', at);
  return nl == std::string::npos ? std::string() : file.substr(nl + 1);
}

// Loads an ephemeris file for a century and evaluates it at times inside the
// synthetic ephemeris and the DE405 cut of the seeds.
inline void loadjpl(const std::string& path) {
  JplReset();
  const auto name = text513(path);
  JplSetParameters(name.data(), 0.0, 36525.0);
  for (const double utc : {3640.25, 18264.0, 18290.5, 1e9}) {
    double sun[3], moon[3], sundist = 0, moondist = 0;
    JplCompSunMoonPos(utc, sun, moon);
    JplCompSunMoonVec(utc, sun, &sundist, moon, &moondist);
  }
  JplReset();
}

// True when the n values are all finite.
inline bool finite(const double* v, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

// A result that no export may give (a success with a value that is not a
// number) ends the run as a finding.
inline void require(bool ok) {
  if (!ok) std::abort();
}

// Every store of the libraries emptied and the key modes back to their
// defaults, as before the first input.
inline void resetstores() {
  Sgp4RemoveAllSats();
  TleRemoveAllSats();
  TConRemoveAll();
  JplReset();
  ResetAllKeyMode();
}

}  // namespace fuzz
