// Exported analytic sun and moon positions and the sunlight test. The series
// follow the current fundamental catalogue: the 1900 set under FK4, the
// J2000 set otherwise. Times are used as given. A null array leaves the
// outputs untouched.
#include <algorithm>
#include <cmath>
#include <string>

#include "AstroTypes.hpp"
#include "LunarSolar.hpp"
#include "corvane.h"
#include "tracelog.hpp"
#include "ulmeth.h"

using namespace corvane;

namespace {

int seriesmode() { return getenvfk() == FK4 ? 1 : 0; }

// The sun data of the series mode at a time.
Sundata sundataat(int mode, double ds50) {
  Sundata sd;
  getsundata(sd, mode, ds50);
  return sd;
}

void sunpos(const Sundata& sd, int mode, double* sunvec, double* sundist) {
  Vec3 u;
  double dist;
  solar(mode, sd, u, dist);
  std::copy(u.begin(), u.end(), sunvec);
  *sundist = dist * genvgeo->radius;
}

void moonpos(const Sundata& sd, int mode, double* moonvec, double* moondist) {
  Vec3 v, u;
  double dist;
  lunar(mode, sd, v, u, dist);
  std::copy(u.begin(), u.end(), moonvec);
  *moondist = dist * genvgeo->radius;
}

}  // namespace

WENDREL_API void CompSunPos(double ds50, double sunvec[3], double* sundist) {
  if (!sunvec || !sundist) return;
  const int mode = seriesmode();
  const Sundata sd = sundataat(mode, ds50);
  sunpos(sd, mode, sunvec, sundist);
}

WENDREL_API void CompMoonPos(double ds50, double moonvec[3], double* moondist) {
  if (!moonvec || !moondist) return;
  const int mode = seriesmode();
  const Sundata sd = sundataat(mode, ds50);
  moonpos(sd, mode, moonvec, moondist);
}

WENDREL_API void CompSunMoonPos(double ds50, double sunvec[3], double* sundist, double moonvec[3],
                                double* moondist) {
  if (!sunvec || !sundist || !moonvec || !moondist) return;
  const int mode = seriesmode();
  const Sundata sd = sundataat(mode, ds50);
  sunpos(sd, mode, sunvec, sundist);
  moonpos(sd, mode, moonvec, moondist);
}

namespace {

// Why a sunlight test has no answer, or empty when it has one: a time or a
// position that is not a number, or a point inside the Earth (nearer its
// centre than the polar radius, so below the surface at every latitude).
std::string sunlitrefusal(double ds50, const double pos[3]) {
  if (!std::isfinite(ds50)) return "the time " + tracelog::number(ds50) + " is not a finite number.";
  if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2]))
    return "the position is not a finite vector.";
  const double r = std::hypot(pos[0], pos[1], pos[2]);
  const double polar = genvgeo->radius * (1.0 - genvgeo->flattening);
  if (r < polar)
    return "the position lies inside the Earth, " + tracelog::number(r) + " km from its centre.";
  return {};
}

}  // namespace

WENDREL_API int IsPointSunlit(double ds50, const double pos[3]) {
  if (!pos) return 0;
  if (const std::string why = sunlitrefusal(ds50, pos); !why.empty()) {
    tracelog::error("IsPointSunlit", why);
    return -1;
  }
  const int mode = seriesmode();
  const Sundata sd = sundataat(mode, ds50);
  Vec3 u;
  double dist;
  solar(mode, sd, u, dist);
  double p[3];
  std::copy_n(pos, 3, p);
  return issunlit(u, tocanonicalpos(p)) ? 1 : 0;
}
