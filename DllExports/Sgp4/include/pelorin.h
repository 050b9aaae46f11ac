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

/* Status codes of a propagation (and of a satellite's set-up where the same
   condition is meant). */
enum {
  GP_ERR_NONE = 0,         /* success */
  GP_ERR_BADFK = 1,        /* the fundamental catalogue is not FK5 */
  GP_ERR_ANEGATIVE = 2,    /* semi-major axis 0 or negative */
  GP_ERR_FAILED = 2,       /* any other failure reported as 2: a position,
                              velocity, time or element that is not a finite
                              number, a missing record or storage, a span too
                              long to integrate */
  GP_ERR_ATOOLARGE = 3,    /* semi-major axis above 1e6 Earth radii */
  GP_ERR_EHYPERPOLIC = 4,  /* eccentricity 1 or more */
  GP_ERR_ENEGATIVE = 5,    /* eccentricity below -0.001 (SGP4), below 0 (SGP) */
  GP_ERR_MATOOLARGE = 6,   /* mean anomaly 1e10 rad or more, or a time that is
                              not finite (SGP4) */
  GP_ERR_E2TOOLARGE = 7,   /* e^2 of the long-period elements (SGP4) or the
                              osculating eccentricity (SGP) 1 or more */
  GP_ERR_IUNDEFINED = 8,   /* SGP: osculating inclination undefined */
  GP_ERR_NNEGATIVE = 9,    /* mean motion not positive (SGP4-XP, SGP set-up) */
  GP_ERR_DRAGECCEN = 10,   /* SGP4-XP drag model: 1 - e^2 at most 1e-12 */
  GP_ERR_BADTHEORY = 99    /* the satellite's theory is none of SGP4, SGP and
                              SGP4-XP */
};

/* Time types of PelorinAll. */
enum { SGP4_TIMETYPE_MSE = 0, SGP4_TIMETYPE_DS50UTC = 1 };

/* Slots of the 64-double full state xa_fullstate of PelorinAll (others 0).
   Positions km, velocities km/s (true equator of date), Keplerian elements
   a (km), e, i, M, node, omega (deg). */
enum {
  XA_FULLSTATE_DS50UTC = 0,  /* time of the state, days since 1950 UTC */
  XA_FULLSTATE_MSE = 1,      /* minutes since epoch */
  XA_FULLSTATE_POS = 2,      /* position, 3 slots */
  XA_FULLSTATE_VEL = 5,      /* velocity, 3 slots */
  XA_FULLSTATE_LLH = 8,      /* latitude, longitude (deg), height (km), 3 slots */
  XA_FULLSTATE_REVNUM = 11,  /* revolution number */
  XA_FULLSTATE_NODALPER = 12, /* nodal period, min */
  XA_FULLSTATE_APOGEE = 13,  /* apogee radius of the mean elements, km */
  XA_FULLSTATE_PERIGEE = 14, /* perigee radius of the mean elements, km */
  XA_FULLSTATE_MEANKEP = 15, /* mean Keplerian elements, 6 slots */
  XA_FULLSTATE_OSCKEP = 21,  /* osculating Keplerian elements, 6 slots */
  XA_FULLSTATE_SIZE = 64
};

/* Threads. Any number of threads may call this library. Its registry of
   satellites is read under read shares (every propagation, ephemeris, batch
   row and count) and changed by writers: Sgp4InitSat, Sgp4RemoveSat and
   Sgp4RemoveAllSats. A writer waits until no thread holds a read share and
   keeps new shares waiting meanwhile (writer preference). An ephemeris
   (Sgp4GenEphems) holds its share for its whole run: a writer that comes
   during a long ephemeris waits for its end, and every propagation asked
   for after that writer waits behind it. A thread that holds a read share
   of the main library (dmareadbegin) calls no writer: the writer fails at
   once with status 2 and a message rather than wait for itself. A caller
   that must not wait (one that holds a lock other threads want) takes a
   share without waiting first (dmareadtrybegin): under it the lookups and
   propagations it calls wait for no writer, their shares nesting in it.

   Keys. In address-key mode a key is the address of its element set's
   block in the element-set store (hestal.h); a key keeps the kind it had
   when its satellite was set up, whatever key-mode switches follow, and is
   propagated and removed as that kind. Once a set is removed, its key may
   come to name a later set that took the same block: a key is not used
   after its set is removed (but to remove its satellite). */

/* Does nothing; returns 0. */
WENDREL_EXPORT int32_t Sgp4Init(int64_t apAddr);
/* Library name, version and build date. */
WENDREL_EXPORT void Sgp4GetInfo(char infoStr[513]);
/* Sets up the satellite of an element-set key and enters it in the registry
   (a writer). */
WENDREL_EXPORT int32_t Sgp4InitSat(int64_t satKey);
/* Removes one satellite (2 when the key has none); a writer. */
WENDREL_EXPORT int32_t Sgp4RemoveSat(int64_t satKey);
/* Removes every satellite; a writer. */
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
/* timeType SGP4_TIMETYPE_MSE: minutes since epoch, SGP4_TIMETYPE_DS50UTC:
   ds50 UTC (0.0 is the last time). Fills the 64 XA_FULLSTATE_* slots. */
WENDREL_EXPORT int32_t PelorinAll(int64_t satKey, int32_t timeType, double timeIn,
                                  double xa_fullstate[64]);
/* index 1 rev number, 2 nodal period/apogee/perigee, 3 mean kep, 4 osculating kep. */
WENDREL_EXPORT int32_t Sgp4GetPropOut(int64_t satKey, int32_t xf_Sgp4Out, double destArr[]);

/* ---- ephemerides, batch propagation, input files, re-epoch and fit ------ */

/* Reads the main, time-constants, function-library and element-set cards of
   one input file, opened on a file unit of the call's own (from 100000,
   above those filefreeunit gives; closed again): loads in several threads
   read their own files. 0, or the status of the open or of the first failing
   reader. */
WENDREL_EXPORT int32_t Sgp4LoadFileAll(const char sgp4InputFile[513]);
/* Opens the file for writing (saveMode 0, replacing it) or appending (any
   other mode) on a file unit of the call's own and closes it again; writes
   nothing. */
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
   array; 2 with the element-set store's message for an array its check
   refuses (an element-set slot that is not finite, a satellite number
   outside 0..2147483647, an epoch more than 1e7 days from 1950). */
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
/* The integration steps that a propagation of the key to a UTC time would
   take now, without taking them: 0 when the SGP4-XP satellite answers it
   from the states it keeps (or refuses it at once), for a key of another
   theory and for a key without a satellite; -1 when another thread holds
   the satellite at this moment (its SGP4-XP request, an ephemeris run or a
   batch row, for a satellite of any theory), or a writer holds or waits
   for the registry (so that a propagation would wait for either first). Never waits itself; no message, no status. A caller can judge
   from it how long the request will run. */
WENDREL_EXPORT int32_t XpRequestSteps(int64_t satKey, double ds50UTC);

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
