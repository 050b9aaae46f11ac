#ifndef PELORIN_H
#define PELORIN_H
/* libpelorin: SGP4 propagation of element sets of the element-set store.
   Keys are 64-bit, statuses 32-bit (0 success), positions km, velocities
   km/s in the true-equator mean-equinox frame of date, geodetic output as
   latitude (deg), east longitude (deg, 0..360) and height (km). Texts are
   513-byte buffers. Failures leave a message in the last-error text of the
   main library (GetLastErrMsg). */
#include <stdint.h>
#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Does nothing; returns 0. */
WENDREL_EXPORT int32_t Sgp4Init(int64_t apAddr);
/* Library name, version and build date. */
WENDREL_EXPORT void Sgp4GetInfo(char infoStr[513]);
/* Sets up the satellite of an element-set key and enters it in the registry. */
WENDREL_EXPORT int32_t Sgp4InitSat(int64_t satKey);
/* Removes one satellite (2 when the key has none). */
WENDREL_EXPORT int32_t Sgp4RemoveSat(int64_t satKey);
/* Removes every satellite. */
WENDREL_EXPORT int32_t Sgp4RemoveAllSats(void);
/* Number of satellites in the registry. */
WENDREL_EXPORT int32_t Sgp4GetCount(void);
/* Returns 0. */
WENDREL_EXPORT int64_t Sgp4GetSatPtr(int64_t satKey);

/* Propagation to minutes since epoch. */
WENDREL_EXPORT int32_t PelorinMse(int64_t satKey, double mse, double* ds50UTC,
                                  double pos[3], double vel[3], double llh[3]);
/* No longer supported: zero outputs, status 2. */
WENDREL_EXPORT int32_t PelorinMseQuick(int64_t satPtr, double mse, double* ds50UTC,
                                       double pos[3], double vel[3]);
/* Propagation to a UTC time (days since 1950); 0.0 is the last time. */
WENDREL_EXPORT int32_t PelorinDs50UTC(int64_t satKey, double ds50UTC, double* mse,
                                      double pos[3], double vel[3], double llh[3]);
WENDREL_EXPORT int32_t PelorinDs50UtcPosVel(int64_t satKey, double ds50UTC,
                                            double pos[3], double vel[3]);
WENDREL_EXPORT int32_t PelorinDs50UtcPos(int64_t satKey, double ds50UTC, double pos[3]);
WENDREL_EXPORT int32_t PelorinDs50UtcLLH(int64_t satKey, double ds50UTC, double llh[3]);
/* timeType 0: minutes since epoch, 1: ds50 UTC. Fills 64 doubles. */
WENDREL_EXPORT int32_t PelorinAll(int64_t satKey, int32_t timeType, double timeIn,
                                  double xa_fullstate[64]);
/* index 1 rev number, 2 nodal period/apogee/perigee, 3 mean kep, 4 osculating kep. */
WENDREL_EXPORT int32_t Sgp4GetPropOut(int64_t satKey, int32_t xf_Sgp4Out, double destArr[]);

#ifdef __cplusplus
}
#endif
#endif
