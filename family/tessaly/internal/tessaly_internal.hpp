// By-reference procedures of the element-set store that the propagator
// library calls. C++ linkage; reached through a private include path, and
// only what the propagator calls is exported from libtessaly.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "wendrel_export.h"

namespace tessaly {

// One element set as the store keeps it.
struct Tlerecord {
  int32_t satnum = 0;          // -123 marks a key that is not stored
  char secclass = 'U';
  std::array<char, 8> satname{{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};  // designator
  int32_t epochyr = 0;         // four-digit year
  double epochdays = 0.0;      // day of year, 1.0 = January 1 0 h
  double ndot = 0.0;           // first derivative of mean motion / 2 (rev/day^2)
  double ndotdot = 0.0;        // second derivative / 6 (rev/day^3)
  double agomgp = 0.0;         // SGP4-XP radiation-pressure coefficient
  double bstar = 0.0;          // 1/Earth radii
  int32_t ephtype = 0;         // 0, 2, 3, 4 (6 kept as read)
  double incli = 0.0;          // degrees
  double node = 0.0;
  double eccen = 0.0;
  double omega = 0.0;
  double mnanom = 0.0;
  double mnmotn = 0.0;         // rev/day
  int32_t revnum = 0;
  double bterm = 0.0;          // SGP4-XP ballistic coefficient
  int32_t elsetnum = 0;
};

constexpr int32_t kNotStored = -123;

// The record of a key; satnum = kNotStored when the key is not stored.
WENDREL_SIBLING_EXPORT void tlefindrec(const int64_t& key, Tlerecord& rec);
// Two 512-character lines (blank-padded, zero at [512]); all blank = failure.
WENDREL_SIBLING_EXPORT void Tle2Lines(const Tlerecord& rec, char (&line1)[513], char (&line2)[513]);
// One 512-character comma-separated line; all blank = failure.
WENDREL_SIBLING_EXPORT void Tle2Csv(const Tlerecord& rec, char (&csv)[513]);
// 0 = success, else 2 with a message.
WENDREL_SIBLING_EXPORT int csvline2tle(const char* csv, Tlerecord& rec);
WENDREL_SIBLING_EXPORT void array2tle(Tlerecord& rec, const double (&xa_tle)[64], const char* xs_tle);
void tle2array(const Tlerecord& rec, double (&xa_tle)[64], char (&xs_tle)[513]);
// The store's check of the values of an element-set array (64 doubles)
// before it keeps them: its slots finite, the satellite number and the epoch
// in range. 0, or 2 with the store's message recorded under who.
WENDREL_SIBLING_EXPORT int checkelsetarray(const char* who, const double* xa_tle);
// The record of a caller's element-set array (64 doubles); the text part
// reads as blanks.
inline Tlerecord arrayrecord(const double* xa_tle) {
  double xa[64];
  std::memcpy(xa, xa_tle, sizeof xa);
  char blanks[513];
  std::memset(blanks, ' ', 512);
  blanks[512] = '\0';
  Tlerecord rec;
  array2tle(rec, xa, blanks);
  return rec;
}

// Element sets of an input-card file opened on a unit; 0 = success.
WENDREL_SIBLING_EXPORT int readtlesfrfileunit(const int& unit);

// Clears the calling thread's refusal that TleGetLoadRefusal gives: a load
// of a file whose element sets readtlesfrfileunit reads clears it first,
// also when it fails before it comes to them.
WENDREL_SIBLING_EXPORT void forget_load_refusal();

}  // namespace tessaly
