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

/* ---- ephemerides, batch propagation, input files, re-epoch and fit ------ */

/* Reads the main, time-constants, function-library and element-set cards of
   one input file. 0, or the status of the open or of the first failing
   reader. */
WENDREL_EXPORT int32_t Sgp4LoadFileAll(const char sgp4InputFile[513]);
/* Opens the file for writing (saveMode 0, replacing it) or appending (any
   other mode) and closes it again; writes nothing. */
WENDREL_EXPORT int32_t Sgp4SaveFile(const char sgp4File[513], int32_t saveMode);

/* Each key to ds50UTC: row k of posVel (6 doubles: km, km/s) for key k. A
   key without a satellite leaves its row untouched, a failed propagation
   zeroes it. Returns the status of the last key (0 when numOfSats < 1). */
WENDREL_EXPORT int32_t PelorinAllSats(const int64_t* satKeys, int32_t numOfSats, double ds50UTC,
                                      double* posVel);

/* Ephemeris rows of 7 doubles (ds50 UTC, km, km/s) from start to stop
   (included). stepMin > 0: fixed step in minutes; -2 < stepMin <= -1:
   dynamic step. ephemType 1 true equator of date, 2 J2000. arrSize counts
   rows; numPts receives the rows written. 1 when the array is full. */
WENDREL_EXPORT int32_t Sgp4GenEphems(int64_t satKey, double startDs50UTC, double stopDs50UTC, double stepMin,
                                     int32_t ephemType, int32_t arrSize, double* xa_ephem, int32_t* numPts);
/* The same for a temporary satellite built from a 64-double element-set
   array. */
WENDREL_EXPORT int32_t Sgp4GenEphems_OS(const double xa_tle[64], double startDs50UTC, double stopDs50UTC,
                                        double stepMin, int32_t ephemType, int32_t arrSize, double* xa_ephem,
                                        int32_t* numPts);

/* The key's element set re-epoched to a UTC time, as two TLE lines or one
   comma-separated line (512 blanks on failure). */
WENDREL_EXPORT int32_t Sgp4ReepochTLE(int64_t satKey, double reEpochDs50UTC, char line1Out[513],
                                      char line2Out[513]);
WENDREL_EXPORT int32_t Sgp4ReepochCsv(int64_t satKey, double reEpochDs50UTC, char csvLine[513]);
/* Native SGP4-XP equinoctial elements (af, ag, chi, psi, mean longitude deg,
   mean motion rev/day) and their rates at a time; 2 for other theories. */
WENDREL_EXPORT int32_t XpGetNativeElts(int64_t satKey, double ds50UTC, double xa_eqnx[6],
                                       double xa_eqnxRates[6]);
WENDREL_EXPORT int32_t XpReepochGetNativeElts(int64_t satKey, double reEpochDs50UTC, char csvLine[513],
                                              double xa_eqnx[6], double xa_eqnxRates[6]);

/* Mean Keplerian elements (a km, e, i, M, node, omega deg) of SGP4 fitted to
   a state at the epoch (year, day of year); posNew and velNew receive the
   state of the fitted elements. Written whatever the status. */
WENDREL_EXPORT int32_t Sgp4PosVelToKep(int32_t yr, double day, const double pos[3], const double vel[3],
                                       double posNew[3], double velNew[3], double xa_kep[6]);
/* Fits the elements of an element-set array (epoch, type and drag terms
   from the array) to a state and writes them into slots 20-25. */
WENDREL_EXPORT int32_t Sgp4PosVelToTleArr(const double pos[3], const double vel[3], double xa_tle[64]);

#ifdef __cplusplus
}
#endif
#endif
