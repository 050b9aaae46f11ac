// Input files of the propagator: every library's cards read from one open
// unit, and the save entry. Each call opens its file on a unit of its own,
// so that calls in several threads do not meet.
#include <cstring>
#include <string>
#include <string_view>

#include "CorvaneCardReading.hpp"
#include "hestal.h"
#include "hestal_internal.hpp"
#include "horvik.h"
#include "pelorin.h"
#include "tessaly_internal.hpp"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace {

// The name of a 512-character text field without surrounding blanks.
std::string filename(const char* field) {
  if (field == nullptr) return {};
  return std::string(textkit::trim(std::string_view(field, strnlen(field, 512)), textkit::is_space));
}

int32_t loadfileall(const char* field) {
  const std::string name = filename(field);
  const std::string info = "Sgp4LoadFile: Reading SGP4-related parameters from file \"" + name + "\".";
  tracelog::info(info);
  tessaly::forget_load_refusal();  // no earlier file's refusal stands for this one
  hestal::OwnUnit unit;
  if (int st = unit.open(name, FILE_MODE_READ); st != 0) return st;
  int st = readhestalfrfileunit(unit.number());
  if (st == 0) st = readtconstfrfileunit(unit.number());
  if (st == 0) st = corvane::ReadCorvaneFrFileUnit(unit.number());
  if (st == 0) st = tessaly::readtlesfrfileunit(unit.number());
  return st;
}

int32_t savefile(const char* field, int32_t saveMode) {
  const std::string name = filename(field);
  const int mode = saveMode == 0 ? FILE_MODE_WRITE : FILE_MODE_APPEND;
  hestal::OwnUnit unit;
  return unit.open(name, mode);
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t Sgp4LoadFileAll(const char sgp4InputFile[513]) {
  try {
    return loadfileall(sgp4InputFile);
  } catch (...) {
    tracelog::error("Sgp4LoadFileAll: Internal failure (out of memory).");
    return 2;
  }
}

WENDREL_EXPORT int32_t Sgp4SaveFile(const char sgp4File[513], int32_t saveMode) {
  try {
    return savefile(sgp4File, saveMode);
  } catch (...) {
    tracelog::error("Sgp4SaveFile: Internal failure (out of memory).");
    return 2;
  }
}

}  // extern "C"
