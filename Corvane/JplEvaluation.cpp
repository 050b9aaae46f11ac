// Evaluation of the loaded JPL ephemeris: Chebyshev sums over one item of
// one stored record, and the geocentric Moon and Sun.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

#include "JplProcessing.hpp"
#include "hestal.h"
#include "hestal_internal.hpp"
#include "horvik.h"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace corvane {

namespace {

constexpr double kTtMinusTai = 32.184;  // seconds

bool isblankname(const std::string& name) { return textkit::is_blank_text(name); }

}  // namespace

void chebyshev(double tc, const double* coef, int n, int m, double* values, int nvalues) {
  for (int j = 0; j < nvalues; ++j) values[j] = 0.0;
  if (m > nvalues || n < 1 || m < 1) return;
  double tprev = 1.0;  // T0
  double tcur = tc;    // T1
  for (int j = 0; j < m; ++j) values[j] = coef[j * n];
  if (n < 2) return;
  for (int j = 0; j < m; ++j) values[j] += coef[j * n + 1] * tcur;
  const double twotc = 2.0 * tc;
  for (int i = 2; i < n; ++i) {
    const double tnext = twotc * tcur - tprev;
    tprev = tcur;
    tcur = tnext;
    for (int j = 0; j < m; ++j) values[j] += coef[j * n + i] * tcur;
  }
}

void ephempoint(const SplitTai& t, int item, Vec3& pos) {
  pos = {0.0, 0.0, 0.0};
  if (item < 1 || item > 13 || !jplbuf.coefficients) return;
  const auto& c = *jplbuf.coefficients;
  const auto& e = jplbuf.ipt[item - 1];
  const int s = e[0], n = e[1], q = e[2];
  if (s < 3 || n < 1 || q < 1) return;
  const double length = jplbuf.span[2];

  // The record holding t, clamped to the records stored.
  const double d = minus(t, tosplittai(jplbuf.span[0] - kJdOfDs50));
  double r = std::trunc(d / (length * 86400.0));
  r = std::clamp(r, static_cast<double>(c.first), static_cast<double>(c.last));
  const double* record = c.record(static_cast<int64_t>(r));

  // The sub-interval within the record and the normalised time in it.
  const double delta = minus(t, tosplittai(record[0] - kJdOfDs50)) / 86400.0;
  const double h = length / q;
  double j = std::trunc(delta / length * q) + 1.0;
  j = std::clamp(j, 1.0, static_cast<double>(q));
  const double tc = 2.0 * ((delta - (j - 1.0) * h) / h) - 1.0;

  const double* coef = record + (s - 1) + (static_cast<int>(j) - 1) * n * 3;
  chebyshev(tc, coef, n, 3, pos.data(), 3);
}

hestal::ProcessMutex& jpllock() {
  static hestal::ProcessMutex lock;
  return lock;
}

// Made at load time: a fork waits for a load or evaluation in progress (the
// lock's holder), so that a child finds the buffer whole and the lock free.
[[maybe_unused]] const bool g_jpl_lock_made = (jpllock(), true);

void JplEphem(const SplitTai& t, Vec3& moon, Vec3& sun, int& status) {
  const std::lock_guard held(jpllock());
  status = 0;
  moon = {0.0, 0.0, 0.0};
  sun = {0.0, 0.0, 0.0};
  if (isblankname(jplctrl.filename)) {
    tracelog::error("JplEphem: JPL parameters haven't entered. ");
    status = 2;
    return;
  }
  if (jplctrl.loaded == 0) {
    status = buildjpl();
    if (status != 0) return;
  }
  const SplitTai tt = plus(t, kTtMinusTai);
  if (!jplbuf.coefficients) {
    tracelog::error("JplEphem: No JPL file.");
    status = 2;
    return;
  }
  if (lt(tt, jplbuf.firstloaded) || gt(tt, jplbuf.lastloaded)) {
    tracelog::error("JplEphem: Requested time out of range");
    status = 2;
    return;
  }
  Vec3 emb, sunbary;
  ephempoint(tt, 3, emb);
  ephempoint(tt, 10, moon);
  ephempoint(tt, 11, sunbary);
  const double moonshare = 1.0 / (1.0 + jplbuf.emrat);
  for (int i = 0; i < 3; ++i) sun[i] = sunbary[i] - emb[i] + moon[i] * moonshare;
}

}  // namespace corvane
