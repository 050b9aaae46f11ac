// Time constants at a date and the UTC, TAI, UT1 and TT scales.
#include <cmath>

#include "horvik.h"
#include "horvik_internal.hpp"
#include "tconst_table.hpp"

namespace horvik {
namespace {

constexpr double kTTMinusTAI = 32.184;  // s

// Index of the row at or before a UTC time, clamped to the table; below
// tells whether the time lies before the first row.
std::size_t rowat(const Tconrows& t, double u, bool& below) {
  const std::size_t n = t.size();
  below = !(u >= t.day[0]);  // NaN counts as before the table
  if (below) return 0;
  if (u >= t.day[n - 1]) return n - 1;
  if (t.daily) {
    std::size_t i = static_cast<std::size_t>(u - t.day[0]);
    // guard against rounding at a row boundary
    if (i >= n - 1) i = n - 2;
    if (t.day[i] > u) --i;
    else if (t.day[i + 1] <= u) ++i;
    return i;
  }
  std::size_t lo = 0, hi = n - 1;  // day[lo] <= u < day[hi]
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (t.day[mid] <= u) lo = mid;
    else hi = mid;
  }
  return lo;
}

// TAI - UTC (s) of row i at a UTC time: the row's value and its drift.
double taiutcof(const Tconrows& t, std::size_t i, bool below, double u) {
  return below ? t.taiutc[0] : t.taiutc[i] + t.rate[i] * (u - t.day[i]);
}

double taiutcat(const Tconrows& t, double u) {
  bool below;
  const std::size_t i = rowat(t, u, below);
  return taiutcof(t, i, below, u);
}

// UT1 - TAI (s) at a UTC time, interpolated between the rows (it has no
// leap-second steps) and held at the ends of the table.
double ut1taiat(const Tconrows& t, std::size_t i, bool below, double u) {
  if (below) return t.ut1tai[0];
  if (i + 1 >= t.size()) return t.ut1tai[i];
  const double f = (u - t.day[i]) / (t.day[i + 1] - t.day[i]);
  return t.ut1tai[i] + f * (t.ut1tai[i + 1] - t.ut1tai[i]);
}

// UTC of a TAI time, solved in one row at a time: the row's UTC span is
// [day[i], day[i + 1]). A TAI time inside an inserted leap second has no
// UTC of its own and gives the start of the next day; a TAI time that two
// rows reach (UTC set forward) gives the reading after the step.
double utcoftai(const Tconrows& t, double tai) {
  const std::size_t n = t.size();
  auto solve = [&](std::size_t i, bool below) {
    double u = tai - taiutcof(t, i, below, tai) / kSecPerDay;
    for (int k = 0; k < 2; ++k) u = tai - taiutcof(t, i, below, u) / kSecPerDay;
    return u;
  };
  bool below;
  std::size_t i = rowat(t, tai - taiutcat(t, tai) / kSecPerDay, below);
  if (below) {
    const double u = solve(0, true);
    if (u < t.day[0]) return u;
    i = 0;
  }
  for (int step = 0; step < 4; ++step) {
    const double u = solve(i, false);
    if (u < t.day[i]) {
      if (i == 0) return solve(0, true);
      // row i - 1 ends at day[i]; when it maps past day[i] as well, the time
      // falls between the two rows' spans: an inserted second
      if (solve(i - 1, false) >= t.day[i]) return t.day[i];
      --i;
      continue;
    }
    if (i + 1 < n && u >= t.day[i + 1]) {
      if (solve(i + 1, false) < t.day[i + 1]) return t.day[i + 1];
      ++i;
      continue;
    }
    // When UTC was set forward (a negative step) the last readings of the
    // row never occurred: a time that the next row also reaches belongs to it.
    if (i + 1 < n && (t.day[i + 1] - u) * kSecPerDay < 2.0) {
      const double ua = solve(i + 1, false);
      if (ua >= t.day[i + 1]) return ua;
    }
    return u;
  }
  return solve(i, false);
}

}  // namespace
}  // namespace horvik

using namespace horvik;

WENDREL_API TimeConstRecord gettconst(double ds50utc) {
  TimeConstRecord r{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  const Tableref t;
  if (!t || !std::isfinite(ds50utc)) return r;
  bool below;
  const std::size_t i = rowat(*t, ds50utc, below);
  const std::size_t n = t->size();
  r.taiminusutc = taiutcof(*t, i, below, ds50utc);
  r.ut1minusutc = ut1taiat(*t, i, below, ds50utc) + r.taiminusutc;
  r.rowds50 = t->day[i];
  const bool inside = !below && (i + 1 < n || ds50utc == t->day[n - 1]);
  if (inside) {
    if (i + 1 < n) {
      const double span = t->day[i + 1] - t->day[i];
      const double f = (ds50utc - t->day[i]) / span;
      r.ut1rate = ((t->ut1tai[i + 1] - t->ut1tai[i]) / span + t->rate[i]) * 1000.0;
      r.polarx = t->px[i] + f * (t->px[i + 1] - t->px[i]);
      r.polary = t->py[i] + f * (t->py[i + 1] - t->py[i]);
    } else {
      r.polarx = t->px[i];
      r.polary = t->py[i];
    }
  }
  return r;
}

WENDREL_API double utc2tai(double ds50utc) {
  const Tableref t;
  if (!t || !std::isfinite(ds50utc)) return ds50utc;
  return ds50utc + taiutcat(*t, ds50utc) / kSecPerDay;
}

WENDREL_API double tai2utc(double ds50tai) {
  const Tableref t;
  if (!t || !std::isfinite(ds50tai)) return ds50tai;
  return utcoftai(*t, ds50tai);
}

WENDREL_API double utc2ut1(double ds50utc) {
  const Tableref t;
  if (!t || !std::isfinite(ds50utc)) return ds50utc;
  bool below;
  const std::size_t i = rowat(*t, ds50utc, below);
  const double ut1utc = ut1taiat(*t, i, below, ds50utc) + taiutcof(*t, i, below, ds50utc);
  return ds50utc + ut1utc / kSecPerDay;
}

WENDREL_API double UTCToTAI(double ds50utc) { return utc2tai(ds50utc); }
WENDREL_API double TAIToUTC(double ds50tai) { return tai2utc(ds50tai); }
WENDREL_API double UTCToUT1(double ds50utc) { return utc2ut1(ds50utc); }
WENDREL_API double TAIToUT1(double ds50tai) { return utc2ut1(tai2utc(ds50tai)); }
WENDREL_API double UTCToET(double ds50utc) {
  return utc2tai(ds50utc) + kTTMinusTAI / kSecPerDay;
}
