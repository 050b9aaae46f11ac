// Satellite initialisation from the element-set store and the propagation
// driver: find the satellite of a key under a read share of the registry,
// take its lock, run the update dispatcher, release both.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Geodesy.hpp"
#include "GpTheories.hpp"
#include "Sgp4Packed.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "hestal.h"
#include "horvik.h"
#include "tracelog.hpp"

namespace pelorin {

namespace {

using tracelog::padded;

// Holds a satellite's lock for one scope.
class SatGuard {
 public:
  explicit SatGuard(Sgp4object& obj) : lock_(hotof(obj).lock) { lock_.lock(); }
  ~SatGuard() { lock_.unlock(); }
  SatGuard(const SatGuard&) = delete;
  SatGuard& operator=(const SatGuard&) = delete;

 private:
  Satlock& lock_;
};

}  // namespace

int32_t GpSatInit(int64_t satkey) {
  // The key's kind as it stands before its set is read: a block freed after
  // this makes the set-up fail rather than enter the key as a registry key.
  const bool seenasdma = isdma(satkey) != 0;
  tessaly::Tlerecord rec;
  tessaly::tlefindrec(satkey, rec);
  if (rec.satnum == tessaly::kNotStored) {
    tracelog::error(padded("GpSatInit:  Unable to locate satKey " + keytext19(satkey) + " in the TLE tree."));
    return 2;
  }
  const int32_t type = rec.ephtype;
  if (type != 0 && type != 2 && type != 3 && type != 4) {
    tracelog::error(padded("GpSatInit: satKey " + keytext19(satkey) + " is not of GP type."));
    return 2;
  }
  Sgp4object work;
  int32_t err = 0;
  inittlegp(rec, work, err);
  if (err != 0) {
    // The key keeps no satellite when its new one cannot be set up.
    if (static_cast<bool>(gpfindrecptr(satkey))) gpremovenode(satkey);
    return err;
  }
  std::unique_ptr<Sgp4object> sat;
  try {
    // deep-space satellites are kept together (Sgp4Arena.hpp)
    sat.reset(work.dsrec ? new (arena::deepspace) Sgp4object(work) : new Sgp4object(work));
  } catch (const std::bad_alloc&) {
    tracelog::error(padded("GpSatInit:  Unable to allocate memory for this satellite = " + keytext19(satkey)));
  }
  const bool allocated = static_cast<bool>(sat);
  const char* refusal = nullptr;
  // Replaces a satellite the key has in one step, so that a propagation of
  // the key meanwhile finds the old satellite or the new one.
  const int32_t status = gpinstall(satkey, std::move(sat), seenasdma, refusal);
  if (status != 0 && allocated) {
    const std::string reason = refusal != nullptr ? refusal : "was refused";
    tracelog::error(padded("GpSatInit: satKey " + keytext19(satkey) + " " + reason + "."));
  }
  return status;
}

namespace {

// The key's satellite with its read share; when there is none, the
// lookup's message is recorded and err = 2.
SatRef findlogged(int64_t satkey, int32_t& err) {
  char msg[129];
  SatRef obj = gpfindrecptr(satkey, msg);
  if (!obj) {
    tracelog::error(msg);
    err = 2;
  }
  return obj;
}

}  // namespace

void pelorin(int64_t satkey, double time, int32_t timetype, int32_t& err, Posveltime* pvt, Pelorindata* pd,
             double* nodal, const int32_t* reepoch) {
  if (pd != nullptr) *pd = Pelorindata{};
  err = 0;
  const SatRef obj = findlogged(satkey, err);
  if (!obj) return;
  SatGuard guard(*obj);
  double mse;
  if (timetype != DRIVERTIME_DS50UTC) {
    mse = time;
  } else if (eqr(time, 0.0)) {
    mse = hotof(*obj).lastmse;
  } else {
    mse = (time - obj->epoch) * 1440.0;
  }
  Sgp4Update(*obj, mse, err, pvt, pd, nodal, reepoch);
}

void pelorinfast(int64_t satkey, double ds50, double* pos, int32_t& err, double* vel) {
  err = 0;
  if (pos != nullptr) std::memset(pos, 0, 3 * sizeof(double));
  if (vel != nullptr) std::memset(vel, 0, 3 * sizeof(double));
  const SatRef obj = findlogged(satkey, err);
  if (!obj) return;
  Posveltime pvt;
  {
    SatGuard guard(*obj);
    Sgp4Update(*obj, (ds50 - obj->epoch) * 1440.0, err, &pvt);
  }
  if (err != 0) return;
  if (pos != nullptr) std::memcpy(pos, pvt.pos.data(), 3 * sizeof(double));
  if (vel != nullptr) std::memcpy(vel, pvt.vel.data(), 3 * sizeof(double));
}

void Pelorin_Obj(Sgp4object& obj, double time, int32_t timetype, corvane::Satstateout& state, int32_t& err) {
  state.extras.reset();
  err = 0;
  double mse, ds50;
  if (timetype == DRIVERTIME_MSE) {
    mse = time;
    ds50 = obj.epoch + mse / 1440.0;
  } else if (timetype == DRIVERTIME_DS50TAI) {
    ds50 = tai2utc(time);
    mse = (ds50 - obj.epoch) * 1440.0;
  } else {
    tracelog::error(padded("Pelorin_Obj: Invalid time type " + std::to_string(timetype) + "."));
    err = 2;
    return;
  }
  state.geoconst = obj.theory == THEORY_XP ? &egm96 : &wgs72;
  auto fill = [&state](const Pelorindata& pd) {
    state.filled = 1;
    state.revnum = pd.revnum;
    state.pos = pd.pos;
    state.vel = pd.vel;
    state.mse = pd.mse;
    state.ds50utc = pd.ds50utc;
    state.osckep = {pd.osckep.a, pd.osckep.e, pd.osckep.incli, pd.osckep.ma, pd.osckep.node, pd.osckep.omega};
    state.meankep = {pd.meankep.a, pd.meankep.e, pd.meankep.incli, pd.meankep.ma, pd.meankep.node,
                     pd.meankep.omega};
  };
  SatGuard guard(obj);
  if (ds50 >= obj.epoch && ds50 >= obj.lasterrtime) {
    char num[16];
    std::snprintf(num, sizeof num, "%9d", obj.satnum);
    tracelog::error(padded(std::string("Pelorin_Obj: Cannot propagate satellite ") + num + " passed its last error time"));
    err = 2;
    Pelorindata zero;
    zero.mse = mse;
    zero.ds50utc = ds50;
    fill(zero);
    return;
  }
  Pelorindata pd;
  Sgp4Update(obj, mse, err, nullptr, &pd);
  if (err != 0) return;
  corvane::Latlonheight llh;
  const double theta = getthgr(pd.ds50utc, genvfk);
  corvane::xyz2llh(llh, theta, pd.pos);
  const auto metric = corvane::tometricllh(llh);
  if (metric[2] < 0.0) {
    if (obj.lasterrtime > ds50 && mse >= 0.0) obj.lasterrtime = ds50;
    tracelog::error(padded("Pelorin_Obj: Satellite " + keytext19(obj.satnum) + " has decayed (height < 0)"));
    err = 2;
  }
  fill(pd);
}

void pelorin_key(int64_t satkey, double time, int32_t timetype, corvane::Satstateout& state, int32_t& err) {
  state.extras.reset();
  err = 0;
  const SatRef obj = gpfindrecptr(satkey);
  if (!obj) {
    err = 2;
    return;
  }
  Pelorin_Obj(*obj, time, timetype, state, err);
}

void getnodalapper(const Pelorindata& pd, double& apogee, double& perigee) {
  const double re = pd.geoconst != nullptr ? pd.geoconst->radius : wgs72.radius;
  apogee = (1.0 + pd.meankep.e) * pd.meankep.a * re;
  perigee = (1.0 - pd.meankep.e) * pd.meankep.a * re;
}

}  // namespace pelorin
