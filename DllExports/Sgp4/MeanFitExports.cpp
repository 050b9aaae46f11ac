// Fits of SGP4 mean elements to a state: as metric Keplerian elements, or
// written into an element-set array.
#include <cstring>
#include <string>

#include "ElsetConversion.hpp"
#include "ReepochFit.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tessaly_internal.hpp"
#include "tracelog.hpp"

namespace {

void copy3(const double* in, double (&out)[3]) {
  for (int k = 0; k < 3; ++k) out[k] = in[k];
}

int32_t posveltokep(int32_t year, double day, const double* pos, const double* vel, double* posout,
                    double* velout, double* kepout) {
  const char* who = "Sgp4PosVelToKep";
  if (posout != nullptr) std::memset(posout, 0, 3 * sizeof(double));
  if (velout != nullptr) std::memset(velout, 0, 3 * sizeof(double));
  if (kepout != nullptr) std::memset(kepout, 0, 6 * sizeof(double));
  if (pos == nullptr || vel == nullptr || posout == nullptr || velout == nullptr || kepout == nullptr) {
    tracelog::error(who, "No input or output array given");
    return 2;
  }
  const double epoch = yrdays2ds50(year, day);
  double p[3], v[3];
  copy3(pos, p);
  copy3(vel, v);
  pelorin::Keplerianelts kep;
  corvane::Vec3 bp{}, bv{};
  int32_t status = 0;
  pelorin::GetMeanKep(epoch, p, v, kep, status, {}, &bp, &bv);
  // The fit is SGP4 with the WGS-72 record: its units go back to km with
  // that record, whatever the current model is.
  const GeoConstRecord& geo = pelorin::meanfitgeoconst(0);
  for (int k = 0; k < 3; ++k) {
    posout[k] = bp[k] * geo.radius;
    velout[k] = bv[k] / geo.kmps2canon;
  }
  const auto metric = corvane::tometrickep(kep, geo.radius);
  for (int k = 0; k < 6; ++k) kepout[k] = metric[k];
  return status;
}

int32_t posveltotlearr(const double* pos, const double* vel, double* xa_tle) {
  const char* who = "Sgp4PosVelToTleArr";
  if (pos == nullptr || vel == nullptr || xa_tle == nullptr) {
    tracelog::error(who, "No input array given");
    return 2;
  }
  tessaly::Tlerecord rec = tessaly::arrayrecord(xa_tle);
  const int32_t type = rec.ephtype;
  if (type != 0 && type != 2 && type != 3 && type != 4) {
    tracelog::error(who, "Element set of type " + std::to_string(type) + " is not of GP type.");
    return 2;
  }
  const double epoch = yrdays2ds50(rec.epochyr, rec.epochdays);
  double p[3], v[3];
  copy3(pos, p);
  copy3(vel, v);

  pelorin::MeanKepOptions opt;
  if (type == 4) {
    opt.agom = rec.agomgp;
    opt.drag = rec.bterm;
    opt.type = 4;
  } else {
    opt.agom = 0.0;
    opt.drag = rec.bstar;
  }
  const GeoConstRecord& geo = pelorin::meanfitgeoconst(opt.type.value_or(0));
  pelorin::Keplerianelts kep;
  corvane::Vec3 bp{}, bv{};
  int32_t status = 0;
  pelorin::GetMeanKep(epoch, p, v, kep, status, opt, &bp, &bv);

  const bool nofit = bp == corvane::Vec3{} && bv == corvane::Vec3{};
  if (status != 0 && nofit) return status;

  const auto metric = corvane::tometrickep(kep, geo.radius);  // a, e, i, M, node, omega
  double n = corvane::a2n(kep.a, geo.ke);
  // Types 0 and 3 carry a Kozai mean motion, 2 and 4 a Brouwer one.
  if (type == 0 || type == 3) n = corvane::brouwer2kozai(kep.e, kep.incli, n);
  rec.incli = metric[2];
  rec.node = metric[4];
  rec.eccen = metric[1];
  rec.omega = metric[5];
  rec.mnanom = metric[3];
  rec.mnmotn = n * corvane::kRadPerMinToRevPerDay;
  // Only the element slots change: epoch, drag terms, type and every other
  // slot keep the caller's values.
  xa_tle[20] = rec.incli;
  xa_tle[21] = rec.node;
  xa_tle[22] = rec.eccen;
  xa_tle[23] = rec.omega;
  xa_tle[24] = rec.mnanom;
  xa_tle[25] = rec.mnmotn;
  return status;
}

}  // namespace

extern "C" {

WENDREL_EXPORT int32_t Sgp4PosVelToKep(int32_t yr, double day, const double pos[3], const double vel[3],
                                       double posNew[3], double velNew[3], double xa_kep[6]) {
  try {
    return posveltokep(yr, day, pos, vel, posNew, velNew, xa_kep);
  } catch (...) {
    tracelog::error("Sgp4PosVelToKep: Internal failure (out of memory).");
    return 2;
  }
}

WENDREL_EXPORT int32_t Sgp4PosVelToTleArr(const double pos[3], const double vel[3], double xa_tle[64]) {
  try {
    return posveltotlearr(pos, vel, xa_tle);
  } catch (...) {
    tracelog::error("Sgp4PosVelToTleArr: Internal failure (out of memory).");
    return 2;
  }
}

}  // extern "C"
