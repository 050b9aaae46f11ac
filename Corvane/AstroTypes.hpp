// Records shared by the function library and the propagator library, the
// canonical/metric unit conversions and the time arguments of the series.
//
// Canonical units: Earth radii, radians, minutes; velocity in Earth radii per
// 1/ke minutes, so that mu = 1. Metric: km, km/s, degrees, rev/day.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Angles.hpp"
#include "ulmeth.h"
#include "wendrel_export.h"

namespace corvane {

using Vec3 = std::array<double, 3>;

struct Keplerianelts {
  double a = 0, e = 0, incli = 0, ma = 0, node = 0, omega = 0;
};

struct Classicalelts {
  double n = 0, e = 0, incli = 0, ma = 0, node = 0, omega = 0;
};

struct Equinoctialelts {
  double af = 0, ag = 0, chi = 0, psi = 0, meanlon = 0, n = 0;
};

struct Posvelelts {
  Vec3 pos{}, vel{};
};

struct Latlonheight {
  double lat = 0, lon = 0, height = 0;
};

struct Uvwelts {
  Vec3 u{}, v{}, w{};
};

struct Sundata {
  double timearg = 0, sunma = 0, obliq = 0, eccearth = 0;
};

struct Sunmoondata {
  double ds50 = 0;
  Vec3 sunvec{}, sununit{};
  double sundist = 0;
  Vec3 moonvec{}, moonunit{};
  double moondist = 0;
};

// 24 words, written by getderivedterms / pv2derivedterms.
struct Derivedterms {
  double cosnode = 0, cosincli = 0, cosomega = 0;
  double reserved1 = 0, reserved2 = 0, reserved3 = 0;
  double esq = 0, betasq = 0, semilatus = 0, semilatussq = 0, rperigee = 0;
  double r = 0, rdot = 0, sqrta = 0, beta = 0, betabis = 0, sqrtsemilatus = 0;
  double reserved4 = 0;
  double sinincli = 0, sinomega = 0, sinnode = 0;
  double trueanom = 0, arglat = 0, omegama = 0;
};

// 33 words, written by pv2drvdelts.
struct Derivedelts {
  double r = 0, vsq = 0, rdot = 0, hmag = 0, alpha = 0, esine = 0, ecose = 0;
  double chi = 0, psi = 0;
  Vec3 evec{}, rhat{}, that{}, what{}, fhat{}, ghat{}, nhat{}, mhat{};
};

// One propagated state, filled by the propagator. `extras` is absent in a
// new record; absent and empty differ.
struct Satstateout {
  int32_t filled = 0;
  int32_t revnum = 0;
  const GeoConstRecord* geoconst = nullptr;
  Vec3 pos{};            // ER
  Vec3 vel{};            // ER per 1/ke minutes
  double mse = 0;
  double ds50utc = 0;
  double reserved = 0;
  std::array<double, 6> osckep{};   // Keplerianelts words, canonical
  std::array<double, 6> meankep{};
  std::optional<std::vector<double>> extras;
};

void freesatstateout(Satstateout& s);

// ---- unit conversions (an explicit radius / ke / factor replaces the
// current geopotential record's) ----
Keplerianelts tocanonicalkep(const double (&kep)[6]);
Keplerianelts tocanonicalkep(const double (&kep)[6], double radius);
std::array<double, 6> tometrickep(const Keplerianelts& k);
WENDREL_SIBLING_EXPORT std::array<double, 6> tometrickep(const Keplerianelts& k, double radius);
Equinoctialelts tocanonicaleqnx(const double (&eqnx)[6]);
WENDREL_SIBLING_EXPORT std::array<double, 6> tometriceqnx(const Equinoctialelts& q);
Classicalelts tocanonicalclass(const double (&cls)[6]);
std::array<double, 6> tometricclass(const Classicalelts& c);
Latlonheight tocanonicalllh(const double (&llh)[3]);
Latlonheight tocanonicalllh(const double (&llh)[3], double radius);
WENDREL_SIBLING_EXPORT std::array<double, 3> tometricllh(const Latlonheight& l);
WENDREL_SIBLING_EXPORT std::array<double, 3> tometricllh(const Latlonheight& l, double radius);
Vec3 tocanonicalpos(const double (&pos)[3]);
WENDREL_SIBLING_EXPORT Vec3 tocanonicalpos(const double (&pos)[3], double radius);
Vec3 tometricpos(const Vec3& pos);
Vec3 tometricpos(const Vec3& pos, double radius);
Vec3 tocanonicalvel(const double (&vel)[3]);
Vec3 tocanonicalvel(const double (&vel)[3], double factor);
Vec3 tometricvel(const Vec3& vel);
Vec3 tometricvel(const Vec3& vel, double factor);
double kmtoer(double km);
double kmtoer(double km, double radius);
double ertokm(double er);
double ertokm(double er, double radius);
double kmsectoerkem(double kms);
double kmsectoerkem(double kms, double factor);
double degtorad(double deg);
double toradperkemin(double degpersec);
double toradperkemin(double degpersec, double ke);
double todegpersec(double radperkemin);
double todegpersec(double radperkemin, double ke);
double centryj2000(double ds50);
double centryb1950(double ds50);

using angles::kRadToDeg;
using angles::kDegToRad;
constexpr double kRadPerMinToRevPerDay = 229.1831180523293;
constexpr double kRevPerDayToRadPerMin = 0.004363323129985824;
constexpr double kDegPerSecToRadPerMin = 1.0471975511965976;

}  // namespace corvane
