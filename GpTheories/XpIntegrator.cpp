// SGP4-XP integrator: right-hand side, Runge-Kutta step and the cached
// driver.
#include "XpIntegrator.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "ElsetConversion.hpp"
#include "Sgp4Types.hpp"
#include "XpPartials.hpp"
#include "XpPredict.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tracelog.hpp"
#include "ulmeth.h"

namespace pelorin {

namespace {

// Runge-Kutta coefficients (three stages, third order).
constexpr double kC2 = 3.0 / 8.0;
constexpr double kC3 = 25.0 / 32.0;
constexpr double kA31 = -125.0 / 672.0;
constexpr double kA32 = 325.0 / 336.0;
constexpr double kB1 = 37.0 / 225.0;
constexpr double kB2 = 44.0 / 117.0;
constexpr double kB3 = 448.0 / 975.0;

bool allfinite(const Srpelts& s) {
  for (double w : s)
    if (!std::isfinite(w)) return false;
  return true;
}

void add(Xprates& z, const Xprates& r) {
  for (int32_t k = 0; k < 6; ++k) z[k] += r[k];
}

const char* const kStepLimitMessage = "sandu: Error - time needs more than 560000 integration steps from the epoch";
static_assert(kXpMaxSteps == 560000, "the step limit's message names it");
const char* const kSpanMessage = "sandu: Error - time is more than 36525 days from the epoch";
static_assert(kXpMaxSpanDays == 36525, "the span limit's message names it");

double magnitude(const Srpelts& s) { return std::fabs(s[SRP_TIME]); }

// One direction of the step cache: the last column of its array, the array
// and what is kept past it.
struct Direction {
  int32_t& count;
  Stepcolumns& array;
  Farsteps& far;
};

// W and S of the stored step that brackets T (|W| < T <= |S|) past the
// cache array: a step of the window or the farthest one. False when neither
// holds T.
bool storedstep(const Farsteps& far, double T, Srpelts& W, Srpelts& S) {
  const auto& win = far.window;
  if (win.size() >= 2 && magnitude(win.front()) < T && T <= magnitude(win.back())) {
    const auto k = std::partition_point(win.begin(), win.end(), [T](const Srpelts& s) { return magnitude(s) < T; });
    W = *(k - 1);
    S = *k;
    return true;
  }
  if (far.reached > 0 && magnitude(far.from) < T && T <= magnitude(far.to)) {
    W = far.from;
    S = far.to;
    return true;
  }
  return false;
}

// Where an integration towards T starts: the stored state nearest before T
// and its steps from the epoch.
struct Start {
  const Srpelts* state;
  int32_t steps;
  bool windowend;  // the window's last state: the window goes on
};

// end: the array's last column (count steps from the epoch), which lies
// before T.
Start nearestbefore(const Farsteps& far, int32_t count, const Srpelts& end, double T) {
  Start best{&end, count, false};
  const auto mark = std::partition_point(far.marks.begin(), far.marks.end(),
                                         [T](const Srpelts& s) { return magnitude(s) < T; });
  if (mark != far.marks.begin()) {
    const auto j = static_cast<int32_t>(mark - far.marks.begin()) - 1;
    best = {&*(mark - 1), kXpCacheSteps + (j + 1) * kXpMarkSteps, false};
  }
  if (!far.window.empty()) {
    const int32_t steps = far.windowstart + static_cast<int32_t>(far.window.size()) - 1;
    if (steps >= best.steps && magnitude(far.window.back()) < T) best = {&far.window.back(), steps, true};
  }
  if (far.reached > best.steps && magnitude(far.to) < T) best = {&far.to, far.reached, false};
  return best;
}

double steplength(const Sgp4object& obj, const Srpelts& s) {
  return obj.initblock.mode == MODE_XPLONG ? kXpLongStep : calcsandestep(s);
}

// Keeps the state S reached after `steps` steps (W the state before it):
// in the cache array while it has room, past it as a mark, in the window
// and as the farthest step. False with a message when storage fails.
bool keep(Direction& dir, int32_t steps, const Srpelts& W, const Srpelts& S) {
  if (steps <= kXpCacheSteps) {
    if (!saveintegdata(S, steps, dir.array)) {
      tracelog::error("sandu: Error - step cache cannot grow");
      return false;
    }
    dir.count = steps;
    if (steps < kXpCacheSteps) return true;
  }
  Farsteps& far = dir.far;
  try {
    const int32_t past = steps - kXpCacheSteps;
    if (past % kXpMarkSteps == 0) {
      if (past / kXpMarkSteps > static_cast<int32_t>(far.marks.size())) far.marks.push_back(S);
      far.window.clear();
      far.windowstart = steps;
    }
    far.window.push_back(S);
  } catch (const std::bad_alloc&) {
    tracelog::error("sandu: Error - step cache cannot grow");
    return false;
  }
  if (steps > far.reached && steps > kXpCacheSteps) {
    far.reached = steps;
    far.from = W;
    far.to = S;
  }
  return true;
}

// Integrates from `start` until a step ends at or beyond t, keeping the
// states reached (keep). On return W and S are the states at the two ends
// of the step that brackets t and h its length. False with err set (and a
// message) on failure; the states kept before it stay.
bool integrate(Sgp4object& obj, double t, Direction& dir, Start start, Srpelts& W, Srpelts& S, double& h,
               int32_t& err, const Xpmodels& m) {
  const double T = std::fabs(t);
  const double d = t >= 0.0 ? 1.0 : -1.0;
  int32_t steps = start.steps;
  S = *start.state;  // a copy: the window may move while the steps are kept
  if (!((T - magnitude(S)) / steplength(obj, S) < kXpMaxSteps - steps)) {
    tracelog::error(kStepLimitMessage);
    err = GP_ERR_FAILED;
    return false;
  }
  if (!start.windowend && steps >= kXpCacheSteps) {
    // A window of the stretch integrated now, from its start on.
    Farsteps& far = dir.far;
    far.window.clear();
    far.windowstart = steps;
    try {
      far.window.push_back(S);
    } catch (const std::bad_alloc&) {
      tracelog::error("sandu: Error - step cache cannot grow");
      err = GP_ERR_FAILED;
      return false;
    }
  }
  while (magnitude(S) < T) {
    if (steps >= kXpMaxSteps) {
      tracelog::error(kStepLimitMessage);
      err = GP_ERR_FAILED;
      return false;
    }
    W = S;
    h = d * steplength(obj, W);
    std::array<double, 6> y{};
    int32_t status = 0;
    double u = 0;
    Keplerianelts meankep;
    corvane::Posvelelts posvel;
    sandpred(obj, obj.xpn, y, t, h, W, SANDPRED_STEP, S, err, status, u, meankep, posvel, m);
    if (err != 0) return false;
    S[SRP_TIME] = W[SRP_TIME] + h;
    std::copy(y.begin(), y.end(), S.begin() + SRP_ELTS);
    if (!allfinite(S)) {
      tracelog::error("sandu: Error - integration state is not valid - NaN");
      err = GP_ERR_FAILED;
      return false;
    }
    ++steps;
    if (!keep(dir, steps, W, S)) {
      err = GP_ERR_FAILED;
      return false;
    }
  }
  // The interpolation interval exactly as a later lookup recomputes it.
  h = S[SRP_TIME] - W[SRP_TIME];
  return true;
}

// True when the request at T (time magnitude) lies past the stored span
// that ends at `end`, beyond the tolerance of the time comparisons.
bool pastend(const Srpelts& end, double T) { return magnitude(end) < T && neqr(T, magnitude(end)); }

}  // namespace

double calcsandestep(const Srpelts& state) { return 12.566370614359172 / state[SRP_ELTS + EQ_N]; }

void Derivs(const Sgp4object& obj, double t, int32_t save, std::span<const double, 6> elements,
            std::span<double, 6> rates, double& nout, std::span<double, 7> dragblock, std::span<double, 7> rpblock,
            int32_t& err, const Xpmodels& m) {
  err = 0;
  const Xpdata& xp = *obj.xprec;
  Lsdata ls;
  getlsdata(ls, obj.epoch + t / 1440.0, obj.geoconst->radius);

  const double n = elements[EQ_N];
  nout = n;
  const Keplerianelts K = kepofelements(elements);

  // A state that is not an ellipse (or not a number) has no rates.
  if (!(K.e < 1.0)) {
    tracelog::error("Derivs: corrected eccentricity hyperbolic");
    err = GP_ERR_EHYPERPOLIC;
    return;
  }
  if (!(n > 0.0)) {
    tracelog::error("Derivs: corrected mean-motion negative");
    err = GP_ERR_NNEGATIVE;
    return;
  }

  Xprates Z{};
  if (m.gdotz != nullptr) m.gdotz(Z, K, n);
  if (xp.restype != RES_NONE && m.tesral != nullptr) {
    Xprates R{};
    m.tesral(R, K, xp.gstepoch + kXpEarthRate * t, xp.resonance);
    add(Z, R);
  }

  const double ci = std::cos(K.incli), si = std::sin(K.incli);
  const double cO = std::cos(K.node), sO = std::sin(K.node);
  const double varpi = K.omega + K.node;
  const double cw = std::cos(varpi), sw = std::sin(varpi);

  Forceblock D{};
  if (neqr(obj.xpbterm, 0.0) && m.sdrag != nullptr) {
    std::array<double, 6> d{};
    int32_t derr = 0;
    m.sdrag(K, n, obj.xpbterm, obj.epoch, t, ls.sununit, d, derr);
    if (derr != 0) {
      err = derr;
      return;
    }
    D[FB_L] = d[4] + d[5];
    D[FB_N] = d[0];
    D[FB_CHI] = (sO * d[2] + cO * si * d[4]) / (1.0 + ci);
    D[FB_PSI] = (cO * d[2] - sO * si * d[4]) / (1.0 + ci);
    D[FB_AF] = cw * d[1] - sw * (K.e * d[4] + d[3]);
    D[FB_AG] = sw * d[1] + cw * (K.e * d[4] + d[3]);
    D[FB_E] = d[1];
    if (save != 0) std::copy(D.begin(), D.end(), dragblock.begin());
  }

  Xprates L{};
  const bool longperiod = obj.initblock.mode == MODE_XPLONG;
  if (longperiod && m.lsrate != nullptr) m.lsrate(L, K, n, ls);
  if (!longperiod && m.lsdotz != nullptr) m.lsdotz(L, K, n, ls);
  add(Z, L);

  Forceblock P{};
  if (neqr(obj.xpagom, 0.0) && m.rpdotz != nullptr) {
    m.rpdotz(P, obj.xpagom, K, ls);
    if (save != 0) std::copy(P.begin(), P.end(), rpblock.begin());
  }

  rates[EQ_N] = Z[XPR_NDOT] + D[FB_N] + P[FB_N];
  rates[EQ_CHI] = (sO * Z[XPR_IDOT] + cO * Z[XPR_SINODE]) / (1.0 + ci) + D[FB_CHI] + P[FB_CHI];
  rates[EQ_PSI] = (cO * Z[XPR_IDOT] - sO * Z[XPR_SINODE]) / (1.0 + ci) + D[FB_PSI] + P[FB_PSI];
  rates[EQ_AF] = cw * Z[XPR_EDOT] - sw * Z[XPR_EVARPI] + D[FB_AF] + P[FB_AF];
  rates[EQ_AG] = sw * Z[XPR_EDOT] + cw * Z[XPR_EVARPI] + D[FB_AG] + P[FB_AG];
  rates[EQ_L] = n + Z[XPR_LDOT] + D[FB_L] + P[FB_L];
}

void newrk4(const Sgp4object& obj, double& h, double& n, const Srpelts& state, std::array<double, 6>& out,
            int32_t& err, const Xpmodels& m) {
  const double t0 = state[SRP_TIME];
  const double* y = state.data() + SRP_ELTS;
  const double* k1 = state.data() + SRP_RATES;
  std::array<double, 7> unused{};
  for (;;) {
    err = 0;
    std::array<double, 6> ys{}, k2{}, k3{};
    for (int32_t k = 0; k < 6; ++k) ys[k] = y[k] + kC2 * h * k1[k];
    Derivs(obj, t0 + kC2 * h, 0, ys, k2, n, unused, unused, err, m);
    if (err == 0) {
      for (int32_t k = 0; k < 6; ++k) ys[k] = y[k] + h * (kA31 * k1[k] + kA32 * k2[k]);
      Derivs(obj, t0 + kC3 * h, 0, ys, k3, n, unused, unused, err, m);
    }
    if (err == 0) {
      for (int32_t k = 0; k < 6; ++k) out[k] = y[k] + h * (kB1 * k1[k] + kB2 * k2[k] + kB3 * k3[k]);
      return;
    }
    if (!(std::fabs(h) > kXpCutStep)) return;
    h = std::copysign(kXpCutStep, h);
  }
}

void sandu(Sgp4object& obj, double t, double& u, Keplerianelts& meankep, corvane::Posvelelts& posvel, int32_t& err,
           const Xpmodels& m) {
  Xpdata& xp = *obj.xprec;
  meankep = Keplerianelts{};
  posvel = corvane::Posvelelts{};
  xp.dragpartials.fill(0.0);
  xp.rppartials.fill(0.0);
  err = 0;

  // A time that is not a number or infinite, or one beyond the span a
  // request may reach, changes nothing.
  if (!std::isfinite(t)) {
    tracelog::error(std::isnan(t) ? "sandu: Error - time is not valid - NaN"
                                  : "sandu: Error - time is not valid - infinite");
    err = GP_ERR_FAILED;
    return;
  }
  if (std::fabs(t) > kXpMaxSpan) {
    tracelog::error(kSpanMessage);
    err = GP_ERR_FAILED;
    return;
  }

  Srpeltsbuf& cache = xp.stepcache;
  Srpelts& W = xp.workstate;
  Srpelts& S = xp.epochstate;
  if (cache.initialised == 0) {
    if (!cache.fwd.create(Stepcolumns::kGrowth) || !cache.bwd.create(Stepcolumns::kGrowth)) {
      freesrpeltsbuf(cache);
      tracelog::error("sandu: Error - step cache cannot be created");
      err = GP_ERR_FAILED;
      return;
    }
    cache.fwdcount = 0;
    cache.bwdcount = 0;
    saveintegdata(S, 0, cache.fwd);
    saveintegdata(S, 0, cache.bwd);
    cache.initialised = 1;
  }

  const bool forward = t >= 0.0;
  Direction dir{forward ? cache.fwdcount : cache.bwdcount, forward ? cache.fwd : cache.bwd,
                forward ? cache.fwdfar : cache.bwdfar};
  const double T = std::fabs(t);
  retrieveintegdata(S, dir.count, dir.array);

  double h = 0.0;
  // A request at the end of the cached span, within the tolerance of the
  // time comparisons, is answered from the cache.
  if (pastend(S, T)) {
    if (storedstep(dir.far, T, W, S)) {
      h = S[SRP_TIME] - W[SRP_TIME];
    } else {
      const Srpelts end = S;
      if (!integrate(obj, t, dir, nearestbefore(dir.far, dir.count, end, T), W, S, h, err, m)) return;
    }
  } else if (neqr(t, 0.0) && dir.count > 0) {
    const int32_t k = std::max(findidx(dir.count, T, dir.array), 1);
    retrieveintegdata(W, k - 1, dir.array);
    retrieveintegdata(S, k, dir.array);
    h = S[SRP_TIME] - W[SRP_TIME];
  } else {
    retrieveintegdata(W, 0, cache.fwd);
    S = W;
    h = 0.0;
  }

  std::array<double, 6> y{};
  int32_t status = 0;
  sandpred(obj, obj.xpn, y, t, h, W, SANDPRED_PREDICT, S, err, status, u, meankep, posvel, m);
  // status 2 (perigee below the surface) is not an error.

  if (obj.partials != 0) {
    const double f = eqr(h, 0.0) ? 0.0 : (t - W[SRP_TIME]) / h;
    g2sandintp(f, W, S, xp.dragpartials, xp.rppartials);
  }
}

int32_t xprequeststeps(const Sgp4object& obj, double t) {
  if (!obj.xprec || !std::isfinite(t) || std::fabs(t) > kXpMaxSpan) return 0;
  const Xpdata& xp = *obj.xprec;
  const Srpeltsbuf& cache = xp.stepcache;
  const bool forward = t >= 0.0;
  const double T = std::fabs(t);
  Srpelts end = xp.epochstate;  // before the first request, the epoch state
  int32_t count = 0;
  if (cache.initialised != 0) {
    count = forward ? cache.fwdcount : cache.bwdcount;
    retrieveintegdata(end, count, forward ? cache.fwd : cache.bwd);
  }
  if (!pastend(end, T)) return 0;
  const Farsteps& far = forward ? cache.fwdfar : cache.bwdfar;
  Srpelts W, S;
  if (storedstep(far, T, W, S)) return 0;
  const Start start = nearestbefore(far, count, end, T);
  const double steps = std::ceil((T - magnitude(*start.state)) / steplength(obj, *start.state));
  return steps < kXpMaxSteps ? std::max(static_cast<int32_t>(steps), 1) : kXpMaxSteps;
}

void xprestartfromepoch(Xpdata& xp) {
  Srpeltsbuf& cache = xp.stepcache;
  if (cache.initialised == 0 || cache.fwd.column(0) == nullptr) return;
  cache.fwdcount = 0;
  cache.bwdcount = 0;
  // What is kept past the arrays starts again as well. Its vectors are
  // abandoned, not freed: the cut request may have been growing one.
  std::construct_at(&cache.fwdfar);
  std::construct_at(&cache.bwdfar);
  retrieveintegdata(xp.epochstate, 0, cache.fwd);
  xp.workstate = xp.epochstate;
}

}  // namespace pelorin
