// Re-epoch exports: the element set of a key moved to a new epoch, as two
// TLE lines or one comma-separated line, and the native SGP4-XP elements of
// a re-epoched set.
#include <cstdio>
#include <cstring>
#include <string>

#include "ReepochFit.hpp"
#include "Sgp4Processing.hpp"
#include "XpSetup.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tessaly_internal.hpp"
#include "tracelog.hpp"

namespace {

using pelorin::Sgp4object;

// Right-aligns the key in a field of at least 19 characters for error messages; the 32-byte buffer
// holds any 64-bit value with its sign.
std::string key19(int64_t key) {
  char b[32];
  std::snprintf(b, sizeof b, "%19lld", static_cast<long long>(key));
  return b;
}

// Fills a 513-byte output with 512 blanks and a terminator, so the output holds blanks rather than
// stale text when a call returns early; a null output is skipped, so callers can blank first and
// check for null after.
void blank512(char* out) {
  if (out == nullptr) return;
  std::memset(out, ' ', 512);
  out[512] = '\0';
}

// Takes 512 characters into a terminated local before handing them to strtochararr, then ends the
// output at index 512, so the output is a 513-byte C string whatever the source held.
void copyline(const char* line, char* out) {
  char text[513];
  std::memcpy(text, line, 512);
  text[512] = '\0';
  strtochararr(text, out);
  out[512] = '\0';
}

int32_t reepochtle(int64_t satKey, double newepoch, char* line1, char* line2) {
  // Both outputs are blanked before the null check, so a caller who passed only one buffer still
  // gets that one blank on error.
  blank512(line1);
  blank512(line2);
  if (line1 == nullptr || line2 == nullptr) {
    tracelog::error("Sgp4ReepochTLE: No output buffer given");
    return 2;
  }
  tessaly::Tlerecord rec;
  int32_t status = 0;
  pelorin::ReepochTle(satKey, newepoch, rec, status);
  // A nonzero status from the re-epoch is passed back unchanged, with both lines left blank.
  if (status != 0) return status;
  char l1[513] = {}, l2[513] = {};
  tessaly::Tle2Lines(rec, l1, l2);
  // Only the first line is tested; a blank first line is taken as a failed conversion.
  if (isblankornull(l1, 512)) {
    tracelog::error("Sgp4ReepochTLE: Tle2Lines() failed.");
    return 2;
  }
  copyline(l1, line1);
  copyline(l2, line2);
  return 0;
}

int32_t reepochcsv(int64_t satKey, double newepoch, char* csvline) {
  blank512(csvline);
  if (csvline == nullptr) {
    tracelog::error("Sgp4ReepochCsv: No output buffer given");
    return 2;
  }
  tessaly::Tlerecord rec;
  int32_t status = 0;
  pelorin::ReepochTle(satKey, newepoch, rec, status);
  // As with the TLE entry, a failed re-epoch leaves the output blank and returns its status.
  if (status != 0) return status;
  char csv[513] = {};
  tessaly::Tle2Csv(rec, csv);
  if (isblankornull(csv, 512)) {
    tracelog::error("Sgp4ReepochCsv: Tle2Csv() failed.");
    return 2;
  }
  copyline(csv, csvline);
  return 0;
}

// Native elements of a re-epoched record (steps shared by both entries): the
// metric equinoctial elements of the epoch integration state of a temporary
// SGP4-XP satellite set up from it, and their rates.
int32_t nativeelts(const char* who, int64_t satKey, const tessaly::Tlerecord& rec, double* eqnx, double* rates) {
  Sgp4object obj;  // temporary; its records and step cache go with it
  int32_t err = 0;
  pelorin::inittlegp(rec, obj, err);
  if (err != 0) return err;
  // The set-up succeeds for any GP type, so a satellite that is not SGP4-XP is refused only here,
  // after set-up.
  if (obj.theory != pelorin::THEORY_XP) {
    tracelog::error(who, key19(satKey) + " TLE must be XP.");
    return 2;
  }
  if (pelorin::xpnativeelts(obj, eqnx, rates) != 0) {
    tracelog::error(who, "The SGP4-XP record of satKey " + key19(satKey) + " was not set up.");
    return 2;
  }
  return 0;
}

void zero6(double* a) {
  if (a != nullptr) std::memset(a, 0, 6 * sizeof(double));
}

int32_t xpgetnativeelts(int64_t satKey, double ds50UTC, double* eqnx, double* rates) {
  const char* who = "XpGetNativeElts";
  // The outputs are zeroed before any check, so every failure path leaves both arrays at zero.
  zero6(eqnx);
  zero6(rates);
  if (eqnx == nullptr || rates == nullptr) {
    tracelog::error(who, "No output array given");
    return 2;
  }
  tessaly::Tlerecord rec;
  int32_t status = 0;
  pelorin::ReepochTle(satKey, ds50UTC, rec, status);
  if (status != 0) return status;
  // The elements come from the set re-epoched to ds50UTC, so they are the epoch state at that
  // time.
  return nativeelts(who, satKey, rec, eqnx, rates);
}

int32_t xpreepochgetnativeelts(int64_t satKey, double newepoch, char* csvline, double* eqnx, double* rates) {
  const char* who = "XpReEpochGetNativeElts";
  zero6(eqnx);
  zero6(rates);
  if (eqnx == nullptr || rates == nullptr) {
    // The line is blanked here because reepochcsv, which otherwise blanks it, is not reached on
    // this path.
    blank512(csvline);
    tracelog::error(who, "No output array given");
    return 2;
  }
  if (int32_t st = reepochcsv(satKey, newepoch, csvline); st != 0) return st;
  // The native elements are taken from the CSV text parsed back, not from the re-epoch record, so
  // they match exactly the line handed to the caller, at the precision that text keeps.
  char csv[513];
  std::memcpy(csv, csvline, 512);
  csv[512] = '\0';
  tessaly::Tlerecord rec;
  if (int st = tessaly::csvline2tle(csv, rec); st != 0) return st;
  return nativeelts(who, satKey, rec, eqnx, rates);
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t Sgp4ReepochTLE(int64_t satKey, double reEpochDs50UTC, char line1Out[513],
                                      char line2Out[513]) {
  // Any exception is reported as an out-of-memory failure and becomes status 2, so no exception
  // crosses the C boundary.
  try {
    return reepochtle(satKey, reEpochDs50UTC, line1Out, line2Out);
  } catch (...) {
    tracelog::error("Sgp4ReepochTLE: Internal failure (out of memory).");
    return 2;
  }
}

WENDREL_EXPORT int32_t Sgp4ReepochCsv(int64_t satKey, double reEpochDs50UTC, char csvLine[513]) {
  try {
    return reepochcsv(satKey, reEpochDs50UTC, csvLine);
  } catch (...) {
    tracelog::error("Sgp4ReepochCsv: Internal failure (out of memory).");
    return 2;
  }
}

WENDREL_EXPORT int32_t XpGetNativeElts(int64_t satKey, double ds50UTC, double xa_eqnx[6], double xa_eqnxRates[6]) {
  try {
    return xpgetnativeelts(satKey, ds50UTC, xa_eqnx, xa_eqnxRates);
  } catch (...) {
    tracelog::error("XpGetNativeElts: Internal failure (out of memory).");
    return 2;
  }
}

WENDREL_EXPORT int32_t XpReepochGetNativeElts(int64_t satKey, double reEpochDs50UTC, char csvLine[513],
                                              double xa_eqnx[6], double xa_eqnxRates[6]) {
  try {
    return xpreepochgetnativeelts(satKey, reEpochDs50UTC, csvLine, xa_eqnx, xa_eqnxRates);
  } catch (...) {
    tracelog::error("XpReEpochGetNativeElts: Internal failure (out of memory).");
    return 2;
  }
}

}  // extern "C"
