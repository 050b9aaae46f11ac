// The exported JPL functions of the library: the control record and the
// geocentric Sun and Moon of date.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "AstroTypes.hpp"
#include "Frames.hpp"
#include "JplProcessing.hpp"
#include "corvane.h"
#include "hestal.h"
#include "horvik.h"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace {

using corvane::Vec3;

// Column-major 3x3 matrix times a vector.
Vec3 rotate(const corvane::Mat3& m, const Vec3& v) {
  Vec3 r{};
  // Column j of m is stored contiguously at m[3j..3j+2], so row i reads m[i], m[3+i], m[6+i]; for
  // example, m[3] is row 0, column 1.
  for (int i = 0; i < 3; ++i) r[i] = m[i] * v[0] + m[3 + i] * v[1] + m[6 + i] * v[2];
  return r;
}

// Geocentric Sun and Moon rotated to the true equator and mean equinox of
// date; false (outputs zero) on failure.
bool sunmoonofdate(double ds50utc, Vec3& sun, Vec3& moon) {
  // The outputs are zeroed first, so every false return below leaves zero vectors.
  sun = {0.0, 0.0, 0.0};
  moon = {0.0, 0.0, 0.0};
  const double ds50tai = utc2tai(ds50utc);
  if (!std::isfinite(ds50tai)) {  // no time at all: never within the loaded range
    tracelog::error("JplEphem: Requested time out of range");
    return false;
  }
  int status = 0;
  Vec3 moonj2k, sunj2k;
  // JplEphem takes the JPL lock itself and loads the file on first use; on any nonzero status the
  // rotation is skipped and the zeros stand.
  corvane::JplEphem(tosplittai(ds50tai), moonj2k, sunj2k, status);
  if (status != 0) return false;
  // J2000 to the true equator and mean equinox of date: nutation (106
  // terms) times precession at the TAI time.
  corvane::Mat3 pn{};
  corvane::getpnmatrix(pn, 0, corvane::kNutationTerms, corvane::centryj2000(ds50tai));
  sun = rotate(pn, sunj2k);
  moon = rotate(pn, moonj2k);
  return true;
}

void putvec(double* out, const Vec3& v) {
  if (out != nullptr) std::copy(v.begin(), v.end(), out);
}

void zero3(double* out) {
  if (out != nullptr) std::fill(out, out + 3, 0.0);
}

void logfailure(const char* where) { tracelog::error(where, "unexpected failure."); }

}  // namespace

// The name is copied into a blank-padded 512-character array, converted by chararrtostr, stripped
// of leading blanks and padded back to 512 blanks. A null file gives a blank name, which JplEphem
// reports as parameters not entered.
WENDREL_API void JplSetParameters(const char file[513], double start, double stop) {
  try {
    const std::lock_guard held(corvane::jpllock());
    char text[513];
    std::memset(text, 0, sizeof text);
    if (file != nullptr) {
      char arr[512];
      const std::size_t n = strnlen(file, 512);
      std::memset(arr, ' ', sizeof arr);
      std::memcpy(arr, file, n);
      chararrtostr(arr, text);
    }
    std::string name(textkit::trim_front(std::string_view(text, strnlen(text, 512)), textkit::is_space));
    // The stored name is kept at a fixed 512 characters; JplGetParameters strips the trailing
    // blanks again.
    name.resize(512, ' ');
    corvane::jplctrl.filename = std::move(name);
    corvane::jplctrl.start = start;
    corvane::jplctrl.stop = stop;
  } catch (...) {
    logfailure("JplSetParameters");
  }
}

WENDREL_API void JplGetParameters(char file[513], double* start, double* stop) {
  try {
    const std::lock_guard held(corvane::jpllock());
    if (file != nullptr) {
      const std::string name(textkit::trim_back(corvane::jplctrl.filename, textkit::is_space));
      strtochararr(name.c_str(), file);
      // Terminates the 513-byte buffer explicitly at its last position.
      file[512] = '\0';
    }
    if (start != nullptr) *start = corvane::jplctrl.start;
    if (stop != nullptr) *stop = corvane::jplctrl.stop;
  } catch (...) {
    logfailure("JplGetParameters");
  }
}

WENDREL_API void JplReset(void) {
  try {
    const std::lock_guard held(corvane::jpllock());
    // Drops the loaded records and closes the unit, then clears the file name and window as well.
    corvane::resetjplbuf();
    corvane::jplctrl = corvane::Jplcontrol{};
  } catch (...) {
    logfailure("JplReset");
  }
}

WENDREL_API void RemoveJpl(void) {
  try {
    const std::lock_guard held(corvane::jpllock());
    // Unlike JplReset, the file name and window in jplctrl are kept.
    corvane::resetjplbuf();
  } catch (...) {
    logfailure("RemoveJpl");
  }
}

WENDREL_API void JplCompSunMoonPos(double ds50utc, double sun[3], double moon[3]) {
  // The outputs are zeroed before the try, so a failed lookup or an exception leaves zeros; null
  // pointers are skipped throughout.
  zero3(sun);
  zero3(moon);
  try {
    Vec3 s, m;
    if (sunmoonofdate(ds50utc, s, m)) {
      putvec(sun, s);
      putvec(moon, m);
    }
  } catch (...) {
    // Zeroed again because putvec may already have written the Sun before a throw.
    zero3(sun);
    zero3(moon);
    logfailure("JplCompSunMoonPos");
  }
}

WENDREL_API void JplCompSunMoonVec(double ds50utc, double sunvec[3], double* sundist,
                                   double moonvec[3], double* moondist) {
  zero3(sunvec);
  zero3(moonvec);
  if (sundist != nullptr) *sundist = 0.0;
  if (moondist != nullptr) *moondist = 0.0;
  try {
    Vec3 s, m;
    if (!sunmoonofdate(ds50utc, s, m)) return;
    const double sd = mag(s.data());
    const double md = mag(m.data());
    // The vectors become unit directions with their lengths returned separately; a zero length
    // gives a zero vector rather than a division by zero.
    for (auto& x : s) x = sd > 0.0 ? x / sd : 0.0;
    for (auto& x : m) x = md > 0.0 ? x / md : 0.0;
    putvec(sunvec, s);
    putvec(moonvec, m);
    if (sundist != nullptr) *sundist = sd;
    if (moondist != nullptr) *moondist = md;
  } catch (...) {
    zero3(sunvec);
    zero3(moonvec);
    if (sundist != nullptr) *sundist = 0.0;
    if (moondist != nullptr) *moondist = 0.0;
    logfailure("JplCompSunMoonVec");
  }
}
