// Ephemeris generation.
#include "EphemGen.hpp"

#include <cmath>
#include <cstddef>
#include <mutex>

#include "Frames.hpp"
#include "Sgp4Packed.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Vector.hpp"
#include "hestal.h"
#include "tracelog.hpp"

namespace pelorin {

namespace {

constexpr double kDynStepFactor = 2.31097068208356e-07;  // s per km^2
constexpr double kDynStepMin = 10.0;                      // s
constexpr double kDynStepMax = 60.0;                      // s

// Row i of the state, rotated to J2000 when asked.
void writerow(double* row, double t, const Posveltime& pvt, int32_t ephemtype) {
  corvane::Posvelelts pv{pvt.pos, pvt.vel};
  if (ephemtype == EPHEM_J2000) {
    corvane::Posvelelts j2k;
    corvane::rotdate2j2k(j2k, 0, 4, t, pv);
    pv = j2k;
  }
  row[0] = t;
  for (int k = 0; k < 3; ++k) {
    row[1 + k] = pv.pos[k];
    row[4 + k] = pv.vel[k];
  }
}

// Row i of the run at time t, or status 1 with its message when the array
// holds no row i; false when the run ends there.
bool storerow(int64_t i, double t, const Posveltime& pvt, int32_t ephemtype, int64_t capacity, double* xa_ephem,
              int32_t& numPts, int32_t& err) {
  if (i + 1 > capacity) {
    err = 1;
    tracelog::error("Sgp4GenEphems: Number of actual ephemeris points has reached the input arrSize.");
    return false;
  }
  writerow(xa_ephem + static_cast<std::size_t>(i) * kEphemRowLen, t, pvt, ephemtype);
  numPts = static_cast<int32_t>(i + 1);
  return true;
}

// The fixed-step run of a near-Earth satellite, a block of vector lanes of
// times at a time; a lane the vector path gives up on is propagated again on
// the scalar path. Rows, statuses and messages as the scalar run gives them.
void genephemnear(Sgp4object& obj, double start, double stop, double step, int32_t ephemtype, int64_t capacity,
                  double* xa_ephem, int32_t& numPts, int32_t& err) {
  vec::NearBlock block;
  Sathot& hot = hotof(obj);
  // A registered satellite's terms from the packed table (its caller holds
  // the read share that keeps the satellite); a temporary one's (no slot)
  // from its record.
  const vec::PackedTable& table = vec::packedtable();
  if (const int32_t slot = table.slotof(obj); slot >= 0) {
    block.setall(table.block(slot).terms, slot % vec::kBlock);
  } else {
    for (int lane = 0; lane < vec::kBlock; ++lane) block.setsatellite(lane, obj);
  }
  // two blocks of times a step
  constexpr int kLanes = 2 * vec::kBlock;
  double times[kLanes];
  for (int64_t i = 0;; i += kLanes) {
    // the times of the step (at most capacity + 1 rows are propagated)
    int lanes = 0;
    for (; lanes < kLanes && i + lanes <= capacity; ++lanes) {
      const int64_t j = i + lanes;
      const double t = j == 0 ? start : start + static_cast<double>(j) * step / 1440.0;
      if (t > stop) break;
      times[lanes] = t;
      block.settime(lanes, (t - obj.epoch) * 1440.0);
    }
    const uint32_t ok = lanes > 0 ? block.propagatetwo(lanes) : 0u;
    for (int lane = 0; lane < lanes; ++lane) {
      const int64_t j = i + lane;
      const double t = times[lane];
      const double mse = (t - obj.epoch) * 1440.0;
      Posveltime pvt;
      if ((ok >> lane) & 1u) {
        hot.lastmse = mse;
        pvt.mse = mse;
        pvt.ds50utc = obj.epoch + mse / 1440.0;
        for (int k = 0; k < 3; ++k) {
          pvt.pos[k] = block.pos(lane, k);
          pvt.vel[k] = block.vel(lane, k);
        }
      } else {
        int32_t uerr = 0;
        Sgp4Update(obj, mse, uerr, &pvt);
        if (uerr != 0) {
          err = uerr;
          return;
        }
      }
      if (!storerow(j, t, pvt, ephemtype, capacity, xa_ephem, numPts, err)) return;
    }
    if (lanes < kLanes) return;
  }
}

}  // namespace

double getdynamicstepsize(const corvane::Vec3& pos) {
  const double r2 = pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2];
  const double s = r2 * kDynStepFactor;
  if (!(s > kDynStepMin)) return kDynStepMin;  // also for not a number
  return s < kDynStepMax ? s : kDynStepMax;
}

bool isdynamicephemstep(double step) { return step <= -1.0 && step > -2.0; }

bool isvalidephemstep(double step) { return step > 0.0 || isdynamicephemstep(step); }

void genephemsgp(Sgp4object& obj, int32_t dynamic, double start, double stop, double step, int32_t ephemtype,
                 int32_t arrSize, double* xa_ephem, int32_t& numPts, int32_t& err) {
  numPts = 0;
  err = 0;
  const bool dyn = (dynamic & 1) != 0;
  // The loop stores at most arrSize rows and stops at the first row beyond
  // it, so it runs at most arrSize + 1 times whatever the times and step.
  const int64_t capacity = arrSize > 0 ? arrSize : 0;
  std::lock_guard<Satlock> guard(hotof(obj).lock);
  if (!dyn && vec::isnear(obj) && vec::available()) {
    genephemnear(obj, start, stop, step, ephemtype, capacity, xa_ephem, numPts, err);
    return;
  }
  double t = start;
  corvane::Vec3 prevpos{};
  for (int64_t i = 0;; ++i) {
    if (i > 0) t = dyn ? t + getdynamicstepsize(prevpos) / 86400.0 : start + static_cast<double>(i) * step / 1440.0;
    if (t > stop) break;
    Posveltime pvt;
    int32_t uerr = 0;
    Sgp4Update(obj, (t - obj.epoch) * 1440.0, uerr, &pvt);
    if (uerr != 0) {
      err = uerr;
      break;
    }
    if (!storerow(i, t, pvt, ephemtype, capacity, xa_ephem, numPts, err)) break;
    prevpos = pvt.pos;
  }
}

}  // namespace pelorin
