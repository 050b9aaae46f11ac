// The element-set array xa_tle (64 doubles) and its text part xs_tle: the
// checks a stored set needs, and the record to and from the array.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "codec.hpp"
#include "codec_text.hpp"
#include "tessaly.h"

namespace tessaly::codec {

namespace {

// Saturating double to 32-bit integer: NaN 0, clamped, truncated to zero.
int32_t to_int32(double x) {
  // Every range test comes before the cast, which is defined only for values that fit; e.g. 3.9
  // gives 3, -3.9 gives -3 and 1e12 gives the largest int32.
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

}  // namespace

bool check_array(const double* xa, std::string& error) {
  if (xa == nullptr) {
    error = "no element-set array given.";
    return false;
  }
  // Only these slots are tested; every other slot of the 64 may hold anything.
  static constexpr int kSlots[] = {XA_TLE_SATNUM, XA_TLE_EPOCH,  XA_TLE_NDOT,   XA_TLE_NDOTDOT, XA_TLE_BSTAR,
                                   XA_TLE_EPHTYPE, XA_TLE_INCLI, XA_TLE_NODE,   XA_TLE_ECCEN,   XA_TLE_OMEGA,
                                   XA_TLE_MNANOM, XA_TLE_MNMOTN, XA_TLE_REVNUM, XA_TLE_ELSETNUM, XA_TLE_BTERM,
                                   XA_TLE_AGOMGP};
  for (int k : kSlots) {
    if (!std::isfinite(xa[k])) {
      error = "xa_tle[" + std::to_string(k) + "] is not a finite number.";
      return false;
    }
  }
  // A fractional satellite number passes this test and is truncated by from_array.
  if (xa[XA_TLE_SATNUM] < 0.0 || xa[XA_TLE_SATNUM] > 2147483647.0) {
    error = "xa_tle[0], the satellite number " + fixed(xa[XA_TLE_SATNUM], 1) + ", is out of range.";
    return false;
  }
  if (std::fabs(xa[XA_TLE_EPOCH]) > kMaxEpochDs50) {
    error = "xa_tle[1], the epoch " + fixed(xa[XA_TLE_EPOCH], 8) + ", is out of range.";
    return false;
  }
  return true;
}

// Only the first nine characters, class and designator, are tested; characters after them are not
// looked at.
bool check_text_part(const char* xs, std::string& error) {
  const std::string_view text = bounded(xs);
  for (size_t k = 0; k < text.size() && k < 9; ++k) {
    if (!is_printable(text[k])) {
      error = "xs_tle character " + std::to_string(k) + " is not printable ASCII.";
      return false;
    }
  }
  return true;
}

// Nothing is checked here: the array and text should pass check_array and check_text_part first.
// The record is built in a local copy and assigned at the end.
void from_array(Tlerecord& rec, const double* xa, const char* xs) {
  Tlerecord r;
  r.satnum = to_int32(xa[XA_TLE_SATNUM]);
  ds50_to_yrdays(xa[XA_TLE_EPOCH], r.epochyr, r.epochdays);
  r.ndot = xa[XA_TLE_NDOT];
  r.ndotdot = xa[XA_TLE_NDOTDOT];
  r.bstar = xa[XA_TLE_BSTAR];
  r.ephtype = to_int32(xa[XA_TLE_EPHTYPE]);
  r.incli = xa[XA_TLE_INCLI];
  r.node = xa[XA_TLE_NODE];
  r.eccen = xa[XA_TLE_ECCEN];
  r.omega = xa[XA_TLE_OMEGA];
  r.mnanom = xa[XA_TLE_MNANOM];
  r.mnmotn = xa[XA_TLE_MNMOTN];
  r.revnum = to_int32(xa[XA_TLE_REVNUM]);
  r.elsetnum = to_int32(xa[XA_TLE_ELSETNUM]);
  r.bterm = xa[XA_TLE_BTERM];
  r.agomgp = xa[XA_TLE_AGOMGP];
  std::string_view text = bounded(xs);
  if (!text.empty()) {
    // An unprintable class or designator character becomes a blank rather than a failure; an empty
    // text leaves class and designator as a default record has them.
    r.secclass = is_printable(text[0]) ? text[0] : ' ';
    for (size_t k = 0; k < r.satname.size() && k + 1 < text.size(); ++k) {
      char c = text[k + 1];
      r.satname[k] = is_printable(c) ? c : ' ';
    }
  }
  rec = r;
}

void to_array(const Tlerecord& rec, double* xa, char* xs) {
  if (xa == nullptr) {
    // With no array but a text buffer, a zeroed temporary array takes the numbers, so only the
    // text part reaches the caller.
    if (xs != nullptr) to_array(rec, std::array<double, XA_TLE_SIZE>{}.data(), xs);
    return;
  }
  // All slots are zeroed first, so slots the record does not fill never keep the caller's earlier
  // values.
  std::fill(xa, xa + XA_TLE_SIZE, 0.0);
  xa[XA_TLE_SATNUM] = rec.satnum;
  xa[XA_TLE_EPOCH] = yrdays_to_ds50(rec.epochyr, rec.epochdays);
  xa[XA_TLE_NDOT] = rec.ndot;
  xa[XA_TLE_NDOTDOT] = rec.ndotdot;
  xa[XA_TLE_BSTAR] = rec.bstar;
  xa[XA_TLE_EPHTYPE] = rec.ephtype;
  xa[XA_TLE_INCLI] = rec.incli;
  xa[XA_TLE_NODE] = rec.node;
  xa[XA_TLE_ECCEN] = rec.eccen;
  xa[XA_TLE_OMEGA] = rec.omega;
  xa[XA_TLE_MNANOM] = rec.mnanom;
  xa[XA_TLE_MNMOTN] = rec.mnmotn;
  xa[XA_TLE_REVNUM] = rec.revnum;
  xa[XA_TLE_ELSETNUM] = rec.elsetnum;
  xa[XA_TLE_BTERM] = rec.bterm;
  xa[XA_TLE_AGOMGP] = rec.agomgp;
  if (xs != nullptr) {
    // Exactly nine characters, class then designator, the layout from_array reads back.
    char text[9];
    text[0] = rec.secclass;
    std::copy(rec.satname.begin(), rec.satname.end(), text + 1);
    put_text(xs, std::string_view(text, 9));
  }
}

}  // namespace tessaly::codec
