// Ephemeris exports: a registered satellite by key, or a temporary one built
// from an element-set array.
#include <cmath>
#include <cstring>
#include <string>

#include "EphemGen.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tessaly_internal.hpp"
#include "tracelog.hpp"

namespace {

using pelorin::Sgp4object;

// Checks shared by both entries; 0 or 2 with a message under the entry's name.
int32_t checkrequest(const char* who, double start, double stop, double step, int32_t ephemtype,
                     const double* xa_ephem, const int32_t* numPts) {
  if (numPts == nullptr || xa_ephem == nullptr) {
    tracelog::error(who, "No output array given");
    return 2;
  }
  if (!pelorin::isvalidephemstep(step)) {
    tracelog::error(who, "Invalid input step size");
    return 2;
  }
  if (ephemtype != pelorin::EPHEM_ECI && ephemtype != pelorin::EPHEM_J2000) {
    tracelog::error(who, "Invalid output ephemeris type");
    return 2;
  }
  // A start or stop that is not a finite time would give rows at no
  // defined time, or rows without end.
  if (!std::isfinite(start) || !std::isfinite(stop)) {
    tracelog::error(who, "Invalid input start or stop time");
    return 2;
  }
  return 0;
}

int32_t rungen(Sgp4object& obj, double start, double stop, double step, int32_t ephemtype, int32_t arrSize,
               double* xa_ephem, int32_t* numPts) {
  const int32_t dynamic = pelorin::isdynamicephemstep(step) ? 1 : 0;
  int32_t err = 0;
  pelorin::genephemsgp(obj, dynamic, start, stop, step, ephemtype, arrSize, xa_ephem, *numPts, err);
  return err;
}

int32_t genephems(int64_t satKey, double start, double stop, double step, int32_t ephemtype, int32_t arrSize,
                  double* xa_ephem, int32_t* numPts) {
  if (numPts != nullptr) *numPts = 0;
  if (int32_t st = checkrequest("Sgp4GenEphems", start, stop, step, ephemtype, xa_ephem, numPts); st != 0)
    return st;
  char msg[129] = {};
  // the satellite and its read share, held for the whole run
  const pelorin::SatRef sat = pelorin::gpfindrecptr(satKey, msg);
  if (!sat) {
    tracelog::error(msg);
    return 2;
  }
  sat.narrow();  // the run reads the satellite alone
  return rungen(*sat, start, stop, step, ephemtype, arrSize, xa_ephem, numPts);
}

int32_t genephems_os(const double* xa_tle, double start, double stop, double step, int32_t ephemtype,
                     int32_t arrSize, double* xa_ephem, int32_t* numPts) {
  const char* who = "Sgp4GenEphems_OS";
  if (numPts != nullptr) *numPts = 0;
  if (xa_tle == nullptr) {
    tracelog::error(who, "No element-set array given");
    return 2;
  }
  if (int32_t st = checkrequest(who, start, stop, step, ephemtype, xa_ephem, numPts); st != 0) return st;
  // The element-set store's own check: the array is refused as the store
  // refuses it.
  if (int32_t st = tessaly::checkelsetarray(who, xa_tle); st != 0) return st;
  const tessaly::Tlerecord rec = tessaly::arrayrecord(xa_tle);
  const int32_t type = rec.ephtype;
  if (type != 0 && type != 2 && type != 3 && type != 4) {
    tracelog::error(who, "Element set of type " + std::to_string(type) + " is not of GP type.");
    return 2;
  }
  Sgp4object obj;  // private to this call; its records go with it
  int32_t err = 0;
  pelorin::inittlegp(rec, obj, err);
  if (err != 0) return err;
  return rungen(obj, start, stop, step, ephemtype, arrSize, xa_ephem, numPts);
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t Sgp4GenEphems(int64_t satKey, double startDs50UTC, double stopDs50UTC, double stepMin,
                                     int32_t ephemType, int32_t arrSize, double* xa_ephem, int32_t* numPts) {
  try {
    return genephems(satKey, startDs50UTC, stopDs50UTC, stepMin, ephemType, arrSize, xa_ephem, numPts);
  } catch (...) {
    tracelog::error("Sgp4GenEphems: Internal failure (out of memory).");
    return 2;
  }
}

WENDREL_EXPORT int32_t Sgp4GenEphems_OS(const double xa_tle[64], double startDs50UTC, double stopDs50UTC,
                                        double stepMin, int32_t ephemType, int32_t arrSize, double* xa_ephem,
                                        int32_t* numPts) {
  try {
    return genephems_os(xa_tle, startDs50UTC, stopDs50UTC, stepMin, ephemType, arrSize, xa_ephem, numPts);
  } catch (...) {
    tracelog::error("Sgp4GenEphems_OS: Internal failure (out of memory).");
    return 2;
  }
}

}  // extern "C"
