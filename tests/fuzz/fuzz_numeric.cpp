// The numeric C exports: element-set, frame, geodesy, topocentric, sun and
// moon, covariance and mean-motion conversions of libcorvane, and the set-up,
// propagation, ephemeris, re-epoch, fit and SGP4-XP exports of libpelorin on
// a few satellites set up once, all fed with values of the input: NaN,
// infinities, huge, tiny and ordinary numbers, or raw bits. Each input is a
// run of calls, each chosen by one byte. A success reported with an output
// that is not a number, or a result outside what an export may return,
// stops the run (a finding).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "corvane.h"
#include "fuzz_support.hpp"
#include "hestal.h"
#include "pelorin.h"
#include "tessaly.h"

namespace {

using fuzz::finite;
using fuzz::require;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Edge values: NaNs of both signs, infinities, values at and beyond the double limits, signed
// zeros, tiny and huge magnitudes.
constexpr double kSpecial[] = {kNaN,    -kNaN,   kInf,     -kInf,   1e308,    -1e308,  DBL_MAX, -DBL_MAX,
                               DBL_MIN, -DBL_MIN, 5e-324,  -5e-324, 0.0,      -0.0,    1e-300,  1e300,
                               1e-15,   1e15,    2147483648.0, -2147483649.0, 1e20, -1e20, 0.5,   1.0,
                               -1.0,    2.0};
// Values of ordinary size for positions, velocities, angles, times and ratios; case 2 of value()
// also nudges them slightly.
constexpr double kOrdinary[] = {7000.0,  42164.0, 6378.135, -4400.594, 1932.87, 4760.712, 7.5,    -6.072,
                                1.969,   3.0746,  1e-4,     25000.375, 26000.25, 18262.5, 51.6,   98.0,
                                0.001,   0.7,     0.999,    15.5,     1.0027,   2.006,   360.0,  1440.0,
                                -1440.0, 90.0,    -90.0,    180.0,    1e5,      -1e5,    0.0,    45.0};

// Draws one double, with a category chosen first. Once the input is exhausted,
// FuzzedDataProvider's range draws return their minimum, so case 0 and then the first entry of
// kSpecial are chosen: an exhausted input yields NaN.
double value(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return in.PickValueInArray(kSpecial);
    case 1:
      return in.PickValueInArray(kOrdinary);
    case 2:
      // An ordinary value scaled by a factor within 1 ± 0.001, so 7000.0 can become any value from
      // 6993.0 to 7007.0.
      return in.PickValueInArray(kOrdinary) * (1.0 + in.ConsumeFloatingPointInRange<double>(-1e-3, 1e-3));
    case 3:
      return in.ConsumeFloatingPoint<double>();
    default:
      // Raw bits reach every double, NaN payloads and subnormals included.
      return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
  }
}

// Draws the N elements one after another, each by its own call of value(), in index order.
template <std::size_t N>
std::array<double, N> values(FuzzedDataProvider& in) {
  std::array<double, N> a{};
  for (double& v : a) v = value(in);
  return a;
}

// A covariance: mostly a plausible diagonal, sometimes any values.
template <std::size_t N>
std::array<double, N * N> matrix(FuzzedDataProvider& in) {
  // When the diagonal is chosen, the off-diagonal entries stay zero from the initialiser; for N =
  // 6 only indices 0, 7, 14, 21, 28 and 35 get values.
  std::array<double, N * N> m{};
  if (in.ConsumeBool()) return values<N * N>(in);
  for (std::size_t k = 0; k < N; ++k) m[k * N + k] = value(in);
  return m;
}

// ---- satellites of the propagator, set up once ----------------------------------

struct Sat {
  // The store's key from TleAddSatFrArray, positive for every Sat kept by sats().
  int64_t key = 0;
  // The element set's epoch, used by ds50() to keep times near it.
  double epoch = 0.0;
  // True for ephemeris type 4, whose times xpminutes() trims.
  bool xp = false;
};

// Builds an exchange array: the epoch, node, argument of perigee, mean anomaly and revolution
// number are fixed, the caller gives the rest, and every other slot stays zero.
std::array<double, 64> elset(double satnum, double type, double incli, double e, double revday, double bstar,
                             double bterm) {
  std::array<double, 64> xa{};
  xa[XA_TLE_SATNUM] = satnum;
  xa[XA_TLE_EPOCH] = 26000.25;
  xa[XA_TLE_BSTAR] = bstar;
  xa[XA_TLE_EPHTYPE] = type;
  xa[XA_TLE_INCLI] = incli;
  xa[XA_TLE_NODE] = 30.0;
  xa[XA_TLE_ECCEN] = e;
  xa[XA_TLE_OMEGA] = 40.0;
  xa[XA_TLE_MNANOM] = 50.0;
  xa[XA_TLE_MNMOTN] = revday;
  xa[XA_TLE_REVNUM] = 1;
  xa[XA_TLE_BTERM] = bterm;
  return xa;
}

const std::vector<std::array<double, 64>>& elsets() {
  // Built once per process. Callers take copies before changing a set, so this vector stays as
  // built.
  static const std::vector<std::array<double, 64>> sets = {
      elset(90001, 0, 51.6, 0.0008, 15.5, 1e-4, 0.0),      // SGP4
      elset(90002, 2, 0.1, 0.0003, 1.0027, 0.0, 0.0),      // SDP4, geostationary
      elset(90003, 0, 63.4, 0.7, 2.006, 1e-5, 0.0),        // SDP4, Molniya
      elset(90004, 3, 98.0, 0.001, 14.3, 1e-4, 0.0),       // SGP
      elset(90005, 4, 51.6, 0.0008, 15.5, 0.0, 0.01),      // SGP4-XP with drag
      elset(90006, 4, 0.1, 0.0003, 1.0027, 0.0, 0.0),      // SGP4-XP, geostationary
  };
  return sets;
}

const std::vector<Sat>& sats() {
  // Runs once per process: the satellites are loaded and set up a single time and are never
  // removed, so every input propagates the same satellites.
  static const std::vector<Sat> s = [] {
    std::vector<Sat> out;
    // The text part handed to the store with each array is "U".
    const auto blank = fuzz::text513("U");
    for (const auto& xa : elsets()) {
      const int64_t key = TleAddSatFrArray(xa.data(), blank.data());
      // A set is kept only when the store accepts it (key > 0) and Sgp4InitSat returns 0, so fewer
      // than six Sats may result.
      if (key > 0 && Sgp4InitSat(key) == 0) out.push_back({key, xa[XA_TLE_EPOCH], xa[XA_TLE_EPHTYPE] == 4});
    }
    return out;
  }();
  return s;
}

const Sat& sat(FuzzedDataProvider& in) {
  const auto& s = sats();
  // Needs at least one Sat; the entry point returns before any call when there is none.
  return s[in.ConsumeIntegralInRange<std::size_t>(0, s.size() - 1)];
}

// SGP4-XP integrates from the epoch: a finite span costs time in proportion
// to it (a century some seconds). Finite times of such satellites are kept
// within about a year of the epoch so that each input stays well under the
// time limit; times past a century and times that are not numbers pass.
double xpminutes(const Sat& s, double mse) {
  constexpr double kKept = 5.0e5, kCentury = 36525.0 * 1440.0;
  // Times pass unchanged for non-XP satellites, for NaN and infinities, within ±5e5 minutes, and
  // beyond a century (52,596,000 minutes).
  if (!s.xp || !std::isfinite(mse) || std::fabs(mse) <= kKept || std::fabs(mse) > kCentury) return mse;
  // fmod keeps the sign: 1.2e6 becomes 2e5, and -7e5 becomes -2e5.
  return std::fmod(mse, kKept);
}

// Minutes since epoch, trimmed for XP satellites.
double minutes(FuzzedDataProvider& in, const Sat& s) { return xpminutes(s, value(in)); }

// A UTC time in days. For an XP satellite its offset from the epoch is trimmed in minutes and
// converted back.
double ds50(FuzzedDataProvider& in, const Sat& s) {
  const double t = value(in);
  if (!s.xp || !std::isfinite(t)) return t;
  // Example: with epoch 26000.25, t = 27000.25 is 1.44e6 minutes away, trimmed to 4.4e5 minutes,
  // giving about 26305.81.
  return s.epoch + xpminutes(s, (t - s.epoch) * 1440.0) / 1440.0;
}

// ---- the calls ------------------------------------------------------------------

using Call = void (*)(FuzzedDataProvider&);

// Each macro expands to a captureless lambda that converts to Call. Inputs are drawn in the order
// written, and output arrays are only handed to the export, never read.
#define ELSET_6_6(F) [](FuzzedDataProvider& in) { auto a = values<6>(in); double o[6]; F(a.data(), o); }
// Three position values are drawn, then three velocity values.
#define PV_6(F)                                 \
  [](FuzzedDataProvider& in) {                  \
    auto p = values<3>(in), v = values<3>(in);  \
    double o[6];                                \
    F(p.data(), v.data(), o);                   \
  }
// For exports giving three 3-vectors from a position and velocity.
#define PV_333(F)                                          \
  [](FuzzedDataProvider& in) {                             \
    auto p = values<3>(in), v = values<3>(in);             \
    double a[3], b[3], c[3];                               \
    F(p.data(), v.data(), a, b, c);                        \
  }
// A time is drawn first, then position and velocity.
#define T_PV_PV(F)                                        \
  [](FuzzedDataProvider& in) {                            \
    const double t = value(in);                           \
    auto p = values<3>(in), v = values<3>(in);            \
    double po[3], vo[3];                                  \
    F(t, p.data(), v.data(), po, vo);                     \
  }
// Two scalars are drawn before position and velocity.
#define XY_PV_PV(F)                                       \
  [](FuzzedDataProvider& in) {                            \
    const double x = value(in), y = value(in);            \
    auto p = values<3>(in), v = values<3>(in);            \
    double po[3], vo[3];                                  \
    F(x, y, p.data(), v.data(), po, vo);                  \
  }
// The output holds N × N values, the size of the matrix drawn.
#define PV_COV(F, N)                                      \
  [](FuzzedDataProvider& in) {                            \
    auto p = values<3>(in), v = values<3>(in);            \
    auto c = matrix<N>(in);                               \
    double o[N * N];                                      \
    F(p.data(), v.data(), c.data(), o);                   \
  }
// The 6 × 6 case with a leading time.
#define T_COV(F)                                          \
  [](FuzzedDataProvider& in) {                            \
    const double t = value(in);                           \
    auto c = matrix<6>(in);                               \
    double o[36];                                         \
    F(t, c.data(), o);                                    \
  }
// Five scalars are drawn in order and two scalars come back.
#define ANGLES_4(F)                                                             \
  [](FuzzedDataProvider& in) {                                                  \
    const double a = value(in), b = value(in), c = value(in), d = value(in),   \
                 e = value(in);                                                 \
    double x = 0, y = 0;                                                        \
    F(a, b, c, d, e, &x, &y);                                                   \
  }
#define LAD(F)                                            \
  [](FuzzedDataProvider& in) {                            \
    const double a = value(in), b = value(in);            \
    double l[3], la[3], lb[3];                            \
    F(a, b, l, la, lb);                                   \
  }
#define SUN(F)                                            \
  [](FuzzedDataProvider& in) {                            \
    double v[3], d = 0;                                   \
    F(value(in), v, &d);                                  \
  }

// One byte of the input indexes this table, so reordering, inserting or removing entries changes
// what every existing input calls.
const Call kCalls[] = {
    // element sets
    [](FuzzedDataProvider& in) { auto k = values<6>(in); double p[3], v[3]; KepToPosVel(k.data(), p, v); },
    ELSET_6_6(KepToEqnx),
    [](FuzzedDataProvider& in) { auto k = values<6>(in); double u[3], v[3], w[3]; KepToUVW(k.data(), u, v, w); },
    ELSET_6_6(KepOscToMean),
    ELSET_6_6(EqnxToKep),
    ELSET_6_6(EqnxToClass),
    ELSET_6_6(ClassToEqnx),
    [](FuzzedDataProvider& in) { auto q = values<6>(in); double p[3], v[3]; EqnxToPosVel(q.data(), p, v); },
    PV_6(PosVelToKep),
    PV_6(PosVelToEqnx),
    [](FuzzedDataProvider& in) {
      auto p = values<3>(in), v = values<3>(in);
      double o[6];
      // Each of the two calls draws its own third argument.
      PosVelMuToKep(p.data(), v.data(), value(in), o);
      PosVelMuToEqnx(p.data(), v.data(), value(in), o);
    },
    PV_333(PosVelToPTW),
    PV_333(PosVelToUUVW),
    [](FuzzedDataProvider& in) { auto k = values<6>(in); CompTrueAnomaly(k.data()); SolveKepEqtn(k.data()); },
    [](FuzzedDataProvider& in) { AToN(value(in)); NToA(value(in)); },
    [](FuzzedDataProvider& in) {
      const double e = value(in), i = value(in), n = value(in);
      // Each conversion must return 0 or a positive finite number; a negative, NaN or infinite
      // result is a finding.
      for (double r : {KozaiToBrouwer(e, i, n), BrouwerToKozai(e, i, n)}) require(r == 0.0 || (r > 0 && std::isfinite(r)));
    },
    [](FuzzedDataProvider& in) { double nd = 0, bs = 0; GetInitialDrag(value(in), value(in), &nd, &bs); },
    [](FuzzedDataProvider& in) {
      auto a = values<4>(in);
      double o[2];
      // Half the time the code is 101, otherwise any int.
      AstroConvFrTo(in.ConsumeBool() ? 101 : in.ConsumeIntegral<int>(), a.data(), o);
    },
    // frames and geodesy
    T_PV_PV(ECIToEFG),
    T_PV_PV(ECIToEFGTime),
    T_PV_PV(EFGToECI),
    T_PV_PV(EFGToECITime),
    XY_PV_PV(EFGToECR),
    T_PV_PV(EFGToECRTime),
    XY_PV_PV(ECRToEFG),
    T_PV_PV(ECRToEFGTime),
    [](FuzzedDataProvider& in) {
      // mode runs from -1 to 4 and nterms from -5 to 120, so negative values are passed too.
      const int mode = in.ConsumeIntegralInRange<int>(-1, 4), nterms = in.ConsumeIntegralInRange<int>(-5, 120);
      const double t = value(in);
      auto p = values<3>(in), v = values<3>(in);
      double po[3], vo[3];
      RotDateToJ2K(mode, nterms, t, p.data(), v.data(), po, vo);
      RotJ2KToDate(mode, nterms, t, p.data(), v.data(), po, vo);
    },
    [](FuzzedDataProvider& in) {
      const int nterms = in.ConsumeIntegralInRange<int>(-5, 120);
      const double a = value(in), b = value(in);
      auto p = values<3>(in), v = values<3>(in);
      double po[3], vo[3];
      TemeEpochToDate(nterms, a, b, p.data(), v.data(), po, vo);
    },
    [](FuzzedDataProvider& in) {
      const int nterms = in.ConsumeIntegralInRange<int>(-5, 120), yr = in.ConsumeIntegralInRange<int>(-1, 4);
      const double t = value(in), ra = value(in), dec = value(in);
      double r = 0, d = 0;
      RotRADec_DateToEqnx(nterms, yr, t, ra, dec, &r, &d);
      RotRADec_EqnxToDate(nterms, yr, t, ra, dec, &r, &d);
      // A fresh 0–3 integer and a further value are drawn for this call alone.
      RotRADecl(nterms, in.ConsumeIntegralInRange<int>(0, 3), t, ra, dec, value(in), &r, &d);
    },
    [](FuzzedDataProvider& in) {
      auto l = values<3>(in);
      double o[3];
      LLHToEFGPos(l.data(), o);
      EFGPosToLLH(l.data(), o);
      LLHToXYZ(value(in), l.data(), o);
      LLHToXYZTime(value(in), l.data(), o);
      XYZToLLH(value(in), l.data(), o);
      XYZToLLHTime(value(in), l.data(), o);
    },
    // topocentric geometry
    [](FuzzedDataProvider& in) {
      const double th = value(in), lat = value(in);
      auto rae = values<6>(in);
      auto sen = values<3>(in);
      double p[3], v[3];
      RAEToECI(th, lat, rae.data(), sen.data(), p, v);
    },
    [](FuzzedDataProvider& in) {
      const double th = value(in), lat = value(in);
      auto sen = values<3>(in), p = values<3>(in), v = values<3>(in);
      double topo[10];
      ECIToTopoComps(th, lat, sen.data(), p.data(), v.data(), topo);
    },
    ANGLES_4(AzElToRaDec),
    ANGLES_4(AzElToRaDecTime),
    ANGLES_4(RaDecToAzEl),
    ANGLES_4(RaDecToAzElTime),
    LAD(AzElToLAD),
    LAD(RADecToLAD),
    [](FuzzedDataProvider& in) {
      const double limb = value(in);
      auto s = values<3>(in), o = values<3>(in);
      double a = 0, b = 0, c = 0;
      EarthObstructionAngles(limb, s.data(), o.data(), &a, &b, &c);
    },
    [](FuzzedDataProvider& in) {
      const double ra = value(in), dec = value(in), t = value(in);
      auto sen = values<3>(in);
      double a = 0, b = 0;
      AberrationAnnual(ra, dec, t, &a, &b);
      AberrationDiurnal(ra, dec, t, sen.data(), &a, &b);
    },
    // sun and moon
    SUN(CompSunPos),
    SUN(CompMoonPos),
    [](FuzzedDataProvider& in) { double s[3], m[3], a = 0, b = 0; CompSunMoonPos(value(in), s, &a, m, &b); },
    [](FuzzedDataProvider& in) {
      const double t = value(in);
      auto p = values<3>(in);
      const int lit = IsPointSunlit(t, p.data());
      // Only -1, 0 or 1 may come back, whatever the inputs.
      require(lit == -1 || lit == 0 || lit == 1);
    },
    [](FuzzedDataProvider& in) {
      const double t = value(in);
      double s[3], m[3], a = 0, b = 0;
      JplCompSunMoonPos(t, s, m);
      JplCompSunMoonVec(t, s, &a, m, &b);
    },
    // covariances
    PV_COV(CovMtxUVWToECI, 6),
    PV_COV(CovMtxECIToUVW, 6),
    T_COV(CovMtxEFGToECI),
    T_COV(CovMtxECIToEFG),
    PV_COV(CovMtxUVWToEqnx, 6),
    PV_COV(CovMtxEqnxToUVW, 6),
    PV_COV(CovMtxUVWToPTW, 6),
    PV_COV(CovMtxPTWToUVW, 6),
    PV_COV(CovMtxEqnxToUVW9x9, 9),
    PV_COV(CovMtxEqnxToECI9x9, 9),
    PV_COV(CovMtxECIToEqnx, 9),
    [](FuzzedDataProvider& in) {
      auto c = matrix<9>(in);
      auto s = values<54>(in);
      const double scale = value(in), inc = value(in);
      double o[36];
      CovMtxUpdate(c.data(), s.data(), scale, inc, o);
      PropCovFrState(s.data(), c.data(), scale, inc, o);
    },
    [](FuzzedDataProvider& in) {
      // 45 and 21 are the entry counts on and below the diagonal of a 9 × 9 and a 6 × 6 matrix
      // (9·10/2, 6·7/2). Each array is expanded and packed back.
      auto a = values<45>(in);
      double m[81], l[45];
      LTA45ToMtx9x9(a.data(), m);
      Mtx9x9ToLTA45(m, l);
      auto b = values<21>(in);
      double m6[36], l6[21];
      LTA21ToMtx6x6(b.data(), m6);
      Mtx6x6ToLTA21(m6, l6);
    },
    // propagation of the satellites set up once
    [](FuzzedDataProvider& in) {
      const Sat& s = sat(in);
      double t = 0, p[3], v[3], l[3];
      // The outputs are checked only when the export reports success.
      if (PelorinMse(s.key, minutes(in, s), &t, p, v, l) == 0) require(finite(p, 3) && finite(v, 3) && std::isfinite(t));
    },
    [](FuzzedDataProvider& in) {
      const Sat& s = sat(in);
      double t = 0, p[3], v[3];
      // The quick variant takes the satellite's pointer, not its key.
      if (PelorinMseQuick(Sgp4GetSatPtr(s.key), minutes(in, s), &t, p, v) == 0) require(finite(p, 3) && finite(v, 3));
    },
    [](FuzzedDataProvider& in) {
      const Sat& s = sat(in);
      double m = 0, p[3], v[3], l[3];
      if (PelorinDs50UTC(s.key, ds50(in, s), &m, p, v, l) == 0) require(finite(p, 3) && finite(v, 3) && std::isfinite(m));
      if (PelorinDs50UtcPosVel(s.key, ds50(in, s), p, v) == 0) require(finite(p, 3) && finite(v, 3));
      if (PelorinDs50UtcPos(s.key, ds50(in, s), p) == 0) require(finite(p, 3));
      if (PelorinDs50UtcLLH(s.key, ds50(in, s), l) == 0) require(finite(l, 3));
    },
    [](FuzzedDataProvider& in) {
      const Sat& s = sat(in);
      const int32_t type = in.ConsumeIntegralInRange<int32_t>(-1, 3);
      double all[64];
      // Type 0 takes minutes since epoch; the other types take a UTC time in days, each trimmed
      // accordingly.
      const double t = type == 0 ? minutes(in, s) : ds50(in, s);
      if (PelorinAll(s.key, type, t, all) == 0) require(finite(all, 27));
      double out[64];
      // The selector runs from -1 to 8.
      Sgp4GetPropOut(s.key, in.ConsumeIntegralInRange<int32_t>(-1, 8), out);
    },
    [](FuzzedDataProvider& in) {
      // Room for six keys, as many as elsets() holds; sats() never has more.
      int64_t keys[6];
      const auto& s = sats();
      for (std::size_t k = 0; k < s.size(); ++k) keys[k] = s[k].key;
      // The count runs from -1 to the number of Sats, so zero and negative counts are passed too.
      // pv holds six values for each of up to six satellites.
      const int32_t n = in.ConsumeIntegralInRange<int32_t>(-1, static_cast<int32_t>(s.size()));
      double pv[6 * 6];
      PelorinAllSats(keys, n, ds50(in, s[4]), pv);
    },
    [](FuzzedDataProvider& in) {
      const Sat& s = sat(in);
      // rows runs from -1 to 40, and eph has room for 41 rows of seven values.
      const int32_t rows = in.ConsumeIntegralInRange<int32_t>(-1, 40);
      std::vector<double> eph(7 * 41);
      int32_t n = 0;
      const double start = ds50(in, s), stop = ds50(in, s), step = value(in);
      const int32_t rc = Sgp4GenEphems(s.key, start, stop, step, in.ConsumeIntegralInRange<int32_t>(0, 3), rows,
                                       eph.data(), &n);
      // Checked whatever the return code: for rows = -1 the count must be 0, and for rows = 40 at
      // most 40.
      require(n >= 0 && n <= std::max(rows, 0));
      if (rc == 0) require(finite(eph.data(), 7 * static_cast<std::size_t>(n)));
    },
    [](FuzzedDataProvider& in) {
      // A copy of one set with up to four chosen slots overwritten. xp is read after the changes,
      // so a changed type counts.
      auto xa = elsets()[in.ConsumeIntegralInRange<std::size_t>(0, elsets().size() - 1)];
      for (int k = in.ConsumeIntegralInRange<int>(0, 4); k > 0; --k)
        xa[in.PickValueInArray({0, 1, 2, 3, 4, 5, 20, 21, 22, 23, 24, 25, 26, 32, 38})] = value(in);
      const bool xp = xa[XA_TLE_EPHTYPE] == 4;
      // Key 0, used only so that ds50() trims times around this set's own epoch.
      const Sat tmp{0, xa[XA_TLE_EPOCH], xp};
      const int32_t rows = in.ConsumeIntegralInRange<int32_t>(0, 20);
      std::vector<double> eph(7 * 21);
      int32_t n = 0;
      double start = ds50(in, tmp), stop = ds50(in, tmp);
      if (xp && std::isfinite(xa[XA_TLE_EPOCH])) {  // a temporary satellite integrates from its own epoch
        // Example: with epoch 26000.25, a start of 26700.25 is 700 days away, and fmod by 347
        // moves it to 26006.25. NaN and infinite times pass.
        start = std::isfinite(start) ? xa[XA_TLE_EPOCH] + std::fmod(start - xa[XA_TLE_EPOCH], 347.0) : start;
        stop = std::isfinite(stop) ? xa[XA_TLE_EPOCH] + std::fmod(stop - xa[XA_TLE_EPOCH], 347.0) : stop;
      }
      const int32_t rc = Sgp4GenEphems_OS(xa.data(), start, stop, value(in), 1, rows, eph.data(), &n);
      if (rc == 0) require(finite(eph.data(), 7 * static_cast<std::size_t>(n)));
    },
    [](FuzzedDataProvider& in) {
      const Sat& s = sat(in);
      char l1[513], l2[513], csv[513];
      const double t = ds50(in, s);
      Sgp4ReepochTLE(s.key, t, l1, l2);
      Sgp4ReepochCsv(s.key, t, csv);
      double q[6], r[6];
      if (XpGetNativeElts(s.key, ds50(in, s), q, r) == 0) require(finite(q, 6) && finite(r, 6));
      XpReepochGetNativeElts(s.key, ds50(in, s), csv, q, r);
    },
    [](FuzzedDataProvider& in) {
      auto p = values<3>(in), v = values<3>(in);
      double pn[3], vn[3], kep[6];
      // The year runs from 1950 to 2100.
      Sgp4PosVelToKep(in.ConsumeIntegralInRange<int32_t>(1950, 2100), value(in), p.data(), v.data(), pn, vn, kep);
      auto xa = elsets()[in.ConsumeIntegralInRange<std::size_t>(0, elsets().size() - 1)];
      for (int k = in.ConsumeIntegralInRange<int>(0, 3); k > 0; --k)
        xa[in.PickValueInArray({1, 2, 3, 4, 5, 32, 38})] = value(in);
      // Writes into the copied array; elsets() is untouched.
      Sgp4PosVelToTleArr(p.data(), v.data(), xa.data());
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // sat() indexes sats(), so nothing runs when no satellite was set up.
  if (sats().empty()) return 0;
  FuzzedDataProvider in(data, size);
  // At most eight calls per input, each chosen by one draw; the run stops early when the bytes run
  // out.
  for (int k = 0; k < 8 && in.remaining_bytes() > 0; ++k) {
    kCalls[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kCalls) - 1)](in);
  }
  return 0;
}
