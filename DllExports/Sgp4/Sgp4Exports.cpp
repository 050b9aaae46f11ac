// Exported entries of libpelorin: satellites by key, propagation to a time
// in several output shapes.
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "AstroTypes.hpp"
#include "Geodesy.hpp"
#include "Sgp4Processing.hpp"
#include "Sgp4Registry.hpp"
#include "hestal.h"
#include "horvik.h"
#include "pelorin.h"
#include "tracelog.hpp"

using namespace pelorin;

namespace {

// Exposes the C entry points that set up, remove, count and propagate satellites by key, each
// wrapped in guarded so that an escaping exception becomes status 2 and a logged message. The
// propagating entries share propagate, which clears the caller's outputs, runs pelorin::pelorin,
// then copies position and velocity and derives geodetic coordinates through geodetic. The
// position-only entries go through pelorinfast instead. PelorinAll and Sgp4GetPropOut read the
// Pelorindata record that pelorin fills, scaling its canonical units by the geopotential record's
// radius and kmps2canon.
template <class F>
int32_t guarded(const char* who, F&& body) {
  // The body's own status passes through unchanged; only an exception is turned into status 2,
  // after its text is logged under the entry's name.
  try {
    return body();
  } catch (const std::exception& e) {
    tracelog::error(who, e.what());
  } catch (...) {
    tracelog::error(who, "unexpected failure");
  }
  // Reached only after a caught exception; 2 is the GP_ERR_FAILED value of pelorin.h.
  return 2;
}

// Clears n doubles; a null pointer is skipped, so a caller may omit any output array.
void zero(double* p, int n) {
  if (p != nullptr) std::memset(p, 0, static_cast<size_t>(n) * sizeof(double));
}

void copy3(double* out, const corvane::Vec3& v) {
  if (out != nullptr) std::memcpy(out, v.data(), 3 * sizeof(double));
}

// Geodetic position (deg, deg, km) of an ECI position in km at a UTC time,
// with the current geopotential and catalogue records.
void geodetic(const corvane::Vec3& poskm, double ds50utc, double* llh) {
  if (llh == nullptr) return;
  // The position is scaled to Earth radii of the current geopotential before conversion: with a
  // radius of 6378.135 km, a component of 7015.9485 km becomes 1.1.
  const double re = genvgeo->radius;
  const corvane::Vec3 er{poskm[0] / re, poskm[1] / re, poskm[2] / re};
  corvane::Latlonheight g;
  // The result depends on the time through getthgr(ds50utc, genvfk); tometricllh then gives the
  // degrees and km that pelorin.h specifies.
  corvane::xyz2llh(g, getthgr(ds50utc, genvfk), er);
  const auto m = corvane::tometricllh(g);
  std::memcpy(llh, m.data(), 3 * sizeof(double));
}

int32_t propagate(int64_t satKey, double time, int32_t timetype, double* mseOut, double* ds50Out, double* pos,
                  double* vel, double* llh) {
  // Every output is cleared first, so a failed propagation leaves zeros in position, velocity and
  // llh.
  if (mseOut) *mseOut = 0.0;
  if (ds50Out) *ds50Out = 0.0;
  zero(pos, 3);
  zero(vel, 3);
  zero(llh, 3);
  Posveltime pvt;
  int32_t err = 0;
  pelorin::pelorin(satKey, time, timetype, err, &pvt);
  // Both times are written before the error check, so they are set even when err is nonzero.
  if (mseOut) *mseOut = pvt.mse;
  if (ds50Out) *ds50Out = pvt.ds50utc;
  if (err != 0) return err;
  copy3(pos, pvt.pos);
  copy3(vel, pvt.vel);
  // llh is derived from the km position at the propagated UTC time, which for a
  // minutes-since-epoch request is pvt.ds50utc rather than the input.
  geodetic(pvt.pos, pvt.ds50utc, llh);
  return 0;
}

// The driver's time type of one of PelorinAll's: the two number minutes
// since epoch and ds50 UTC the other way round. False for any other type.
bool drivertimetype(int32_t timeType, int32_t& drivertype) {
  // Any other value, such as 2, leaves drivertype unchanged, and PelorinAll rejects the call.
  switch (timeType) {
    case SGP4_TIMETYPE_MSE: drivertype = DRIVERTIME_MSE; return true;
    case SGP4_TIMETYPE_DS50UTC: drivertype = DRIVERTIME_DS50UTC; return true;
    default: return false;
  }
}

}  // namespace

extern "C" {

// Constant result with no guard and no registry access.
WENDREL_EXPORT int32_t Sgp4Init(int64_t) { return 0; }

WENDREL_EXPORT int64_t Sgp4GetSatPtr(int64_t) { return 0; }

WENDREL_EXPORT int32_t Sgp4InitSat(int64_t satKey) {
  return guarded("Sgp4InitSat", [&] { return GpSatInit(satKey); });
}

WENDREL_EXPORT int32_t Sgp4RemoveSat(int64_t satKey) {
  return guarded("Sgp4RemoveSat", [&] { return gpremovenode(satKey); });
}

WENDREL_EXPORT int32_t Sgp4RemoveAllSats(void) {
  return guarded("Sgp4RemoveAllSats", [&] { return gpemptytree(); });
}

WENDREL_EXPORT int32_t Sgp4GetCount(void) {
  return guarded("Sgp4GetCount", [&] { return gpgetnumoftreenodes(); });
}

// Minutes since epoch in; the state's UTC time comes back through ds50UTC, and no mse output is
// requested.
WENDREL_EXPORT int32_t PelorinMse(int64_t satKey, double mse, double* ds50UTC, double pos[3], double vel[3],
                                  double llh[3]) {
  return guarded("PelorinMse",
                 [&] { return propagate(satKey, mse, DRIVERTIME_MSE, nullptr, ds50UTC, pos, vel, llh); });
}

// Ignores its inputs; only pos and vel are cleared, and the ds50 pointer is left untouched.
WENDREL_EXPORT int32_t PelorinMseQuick(int64_t, double, double*, double pos[3], double vel[3]) {
  zero(pos, 3);
  zero(vel, 3);
  tracelog::error("PelorinMseQuick: This function is no longer supported.");
  return 2;
}

// The counterpart of PelorinMse: a UTC time in, minutes since epoch out through mse.
WENDREL_EXPORT int32_t PelorinDs50UTC(int64_t satKey, double ds50UTC, double* mse, double pos[3], double vel[3],
                                      double llh[3]) {
  return guarded("PelorinDs50UTC",
                 [&] { return propagate(satKey, ds50UTC, DRIVERTIME_DS50UTC, mse, nullptr, pos, vel, llh); });
}

WENDREL_EXPORT int32_t PelorinDs50UtcPosVel(int64_t satKey, double ds50UTC, double pos[3], double vel[3]) {
  return guarded("PelorinDs50UtcPosVel", [&] {
    // Nothing is cleared beforehand; each non-null array receives the local buffers after
    // pelorinfast returns, and its status is passed back.
    int32_t err = 0;
    double p[3], v[3];
    pelorinfast(satKey, ds50UTC, p, err, v);
    if (pos) std::memcpy(pos, p, sizeof p);
    if (vel) std::memcpy(vel, v, sizeof v);
    return err;
  });
}

WENDREL_EXPORT int32_t PelorinDs50UtcPos(int64_t satKey, double ds50UTC, double pos[3]) {
  return guarded("PelorinDs50UtcPos", [&] {
    int32_t err = 0;
    double p[3];
    // pelorinfast is called here without a velocity buffer.
    pelorinfast(satKey, ds50UTC, p, err);
    if (pos) std::memcpy(pos, p, sizeof p);
    return err;
  });
}

WENDREL_EXPORT int32_t PelorinDs50UtcLLH(int64_t satKey, double ds50UTC, double llh[3]) {
  return guarded("PelorinDs50UtcLLH", [&] {
    // llh is cleared first and written only when err is 0; the position is already in km, so
    // geodetic takes it at the requested ds50UTC directly.
    zero(llh, 3);
    int32_t err = 0;
    corvane::Vec3 p{};
    pelorinfast(satKey, ds50UTC, p.data(), err);
    if (err == 0) geodetic(p, ds50UTC, llh);
    return err;
  });
}

WENDREL_EXPORT int32_t PelorinAll(int64_t satKey, int32_t timeType, double timeIn, double xa_fullstate[64]) {
  return guarded("PelorinAll", [&] {
    // All 64 slots are cleared before the time type is checked, so a rejected call still returns
    // zeros; slots 27 to 63 are never written afterwards.
    zero(xa_fullstate, XA_FULLSTATE_SIZE);
    int32_t drivertype = DRIVERTIME_DS50UTC;
    if (!drivertimetype(timeType, drivertype)) {
      tracelog::error("PelorinAll: The user entered an invalid time type");
      return 2;
    }
    Pelorindata pd;
    Posveltime pvt;
    double nodal = 0.0;
    int32_t err = 0;
    // pd and nodal receive the extra outputs read below; a null xa_fullstate still runs the
    // propagation and returns its status.
    pelorin::pelorin(satKey, timeIn, drivertype, err, &pvt, &pd, &nodal);
    if (err != 0 || xa_fullstate == nullptr) return err;
    double* x = xa_fullstate;
    const GeoConstRecord& g = *pd.geoconst;
    x[XA_FULLSTATE_DS50UTC] = pd.ds50utc;
    x[XA_FULLSTATE_MSE] = pd.mse;
    corvane::Vec3 km;
    for (int j = 0; j < 3; ++j) {
      // Canonical position times radius gives km, and velocity is divided by kmps2canon. Example:
      // pd.pos[0] = 1.1 with a radius of 6378.135 gives 7015.9485 km.
      km[j] = pd.pos[j] * g.radius;
      x[XA_FULLSTATE_POS + j] = km[j];
      x[XA_FULLSTATE_VEL + j] = pd.vel[j] / g.kmps2canon;
    }
    // The geodetic slots are derived from the km vector just built, at the state's own ds50 UTC.
    geodetic(km, pd.ds50utc, x + XA_FULLSTATE_LLH);
    x[XA_FULLSTATE_REVNUM] = pd.revnum;
    x[XA_FULLSTATE_NODALPER] = nodal;
    // getnodalapper writes apogee and perigee directly into their slots.
    getnodalapper(pd, x[XA_FULLSTATE_APOGEE], x[XA_FULLSTATE_PERIGEE]);
    // tometrickep takes the radius to turn the canonical semi-major axis into km.
    const auto mean = corvane::tometrickep(pd.meankep, g.radius);
    const auto osc = corvane::tometrickep(pd.osckep, g.radius);
    std::memcpy(x + XA_FULLSTATE_MEANKEP, mean.data(), 6 * sizeof(double));
    std::memcpy(x + XA_FULLSTATE_OSCKEP, osc.data(), 6 * sizeof(double));
    return 0;
  });
}

WENDREL_EXPORT int32_t Sgp4GetPropOut(int64_t satKey, int32_t xf_Sgp4Out, double destArr[]) {
  return guarded("Sgp4GetPropOut", [&] {
    // Slots per selector: 1 gives 1, 2 gives 3, and 3 or 4 give 6. Any other value gives 0, so
    // nothing is cleared or written, and the call returns the propagation status or 0.
    const int nout = xf_Sgp4Out == 1 ? 1 : xf_Sgp4Out == 2 ? 3 : (xf_Sgp4Out == 3 || xf_Sgp4Out == 4) ? 6 : 0;
    zero(destArr, nout);
    Pelorindata pd;
    double nodal = 0.0;
    int32_t err = 0;
    // Per pelorin.h, a ds50 UTC of 0.0 asks for the last time, so these outputs describe the
    // satellite's most recent state; the nodal period is requested only for selector 2.
    pelorin::pelorin(satKey, 0.0, DRIVERTIME_DS50UTC, err, nullptr, &pd, xf_Sgp4Out == 2 ? &nodal : nullptr);
    if (err != 0 || destArr == nullptr) return err;
    const double re = pd.geoconst->radius;
    switch (xf_Sgp4Out) {
      case 1: destArr[0] = pd.revnum; break;
      case 2:
        destArr[0] = nodal;
        getnodalapper(pd, destArr[1], destArr[2]);
        break;
      case 3: {
        const auto m = corvane::tometrickep(pd.meankep, re);
        std::memcpy(destArr, m.data(), 6 * sizeof(double));
        break;
      }
      case 4: {
        const auto m = corvane::tometrickep(pd.osckep, re);
        std::memcpy(destArr, m.data(), 6 * sizeof(double));
        break;
      }
      default: break;
    }
    return 0;
  });
}

}  // extern "C"
