// SGP4 set-up and propagation, the update dispatcher and the driver that
// connects satellite keys to satellite objects. The theory's published
// sources and the names of its terms: Sgp4Processing.cpp; the texts of its
// messages (writeupdateerrmsg, keytext19): Sgp4Messages.hpp.
#pragma once

#include <cstdint>

#include "Sgp4Messages.hpp"
#include "Sgp4Types.hpp"
#include "tessaly_internal.hpp"

namespace pelorin {

// ---- set-up ----
Keplerianelts tle2kep(const tessaly::Tlerecord& rec);
void inittlegp(const tessaly::Tlerecord& rec, Sgp4object& obj, int32_t& err);
void fillinitblock(const corvane::Derivedterms& dterms, Sgp4object& obj, int32_t& err);
void getc2(const GeoConstRecord& geo, const Keplerianelts& kep, double cos2i, Initblock& ib,
           double& psisq, double& coef, double& psipow);

// ---- SGP4 propagation ----
// Start of a propagation request at t minutes from epoch: the extra data
// emptied, both outputs given stamped with t and its time in days since
// 1950, which is returned.
inline double stamprequest(const Sgp4object& obj, double t, Posveltime* pvt, Pelorindata* pd) {
  const double ds50 = obj.epoch + t / 1440.0;
  if (pd != nullptr) {
    *pd = Pelorindata{};
    pd->mse = t;
    pd->ds50utc = ds50;
  }
  if (pvt != nullptr) {
    pvt->mse = t;
    pvt->ds50utc = ds50;
  }
  return ds50;
}

void propsgp4(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt, Pelorindata* pd);
void updateandcheckerror(double t, double n, double templ, const Sgp4object& obj,
                         Keplerianelts& kep, int32_t& err);
void solvekeplereqnt(double u, double axn, double ayn, double& esine, double& ecose,
                     double& cose, double& sine);
void recoveroscelts(double r, double rdot, double rfdot, double u, Keplerianelts& kep,
                    int32_t& err);

// ---- dispatcher ----
void Sgp4Update(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt = nullptr,
                Pelorindata* pd = nullptr, double* nodal = nullptr,
                const int32_t* reepoch = nullptr);
// Whether the current catalogue lets SGP4 run (FK5), which Sgp4Update
// checks on each call; and Sgp4Update for callers that checked it once for
// many propagations.
bool Sgp4CatalogueOk();
void Sgp4UpdateFk5(Sgp4object& obj, double t, int32_t& err, Posveltime* pvt = nullptr,
                   Pelorindata* pd = nullptr, double* nodal = nullptr,
                   const int32_t* reepoch = nullptr);
double getnodalperiod(double omegarate, double n);

// ---- restart after a cut ----
// A propagation of obj that never finished (its thread is gone: the child
// of a fork) may have left what its theory keeps between propagations half
// written: each theory puts its own back (the deep-space resonance
// integrator, deepspace::restartfromepoch; the further theories,
// gptheoryrestart), so that the next propagation gives what an
// uninterrupted run gives, bit for bit. Near-Earth SGP4 keeps nothing of
// its own between propagations. What every request writes (the satellite's
// lock, its last time and the time of its last decay) is the caller's.
void restartaftercut(Sgp4object& obj);

// ---- driver ----
int32_t GpSatInit(int64_t satkey);
void pelorin(int64_t satkey, double time, int32_t timetype, int32_t& err, Posveltime* pvt,
             Pelorindata* pd = nullptr, double* nodal = nullptr,
             const int32_t* reepoch = nullptr);
void pelorinfast(int64_t satkey, double ds50, double* pos, int32_t& err, double* vel = nullptr);
void pelorin_key(int64_t satkey, double time, int32_t timetype, corvane::Satstateout& state,
                 int32_t& err);
void Pelorin_Obj(Sgp4object& obj, double time, int32_t timetype, corvane::Satstateout& state,
                 int32_t& err);
void getnodalapper(const Pelorindata& pd, double& apogee, double& perigee);

// Time types of the driver (pelorin, pelorin_key, Pelorin_Obj). pelorin
// takes DRIVERTIME_DS50UTC (0.0 meaning the satellite's last propagation
// time) and any other type as minutes since epoch; Pelorin_Obj takes
// DRIVERTIME_MSE and DRIVERTIME_DS50TAI. The exported PelorinAll numbers its
// two types the other way (SGP4_TIMETYPE_*, pelorin.h).
enum : int32_t { DRIVERTIME_DS50UTC = 0, DRIVERTIME_MSE = 1, DRIVERTIME_DS50TAI = 2 };

}  // namespace pelorin
