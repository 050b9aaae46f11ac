/* libcorvane: the astrodynamics function library, exported functions.
 *
 * Metric units at this boundary: km, km/s, degrees, revolutions per day;
 * times in ds50 (days since 1950 January 0.0) of the scale the name gives.
 * Matrices are column-major. Texts are 513-byte zero-filled buffers.
 * Each section below belongs to one module of the library.
 */
#ifndef CORVANE_H
#define CORVANE_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== library information and maneuver cards ==== */
/* Information text of the library (contains the family version "9.6"). */
WENDREL_EXPORT void CorvaneGetInfo(char info[513]);
/* Initialisation entry of the family; the argument is not used. Returns 0. */
WENDREL_EXPORT int CorvaneInit(int64_t apAddr);

/* ==== element sets, Kepler's equation, drag terms ==== */
/* kep[6]: a (km), e, inclination, mean anomaly, node, argument of perigee
   (deg); eqnx[6]: af, ag, chi, psi, mean longitude (deg), mean motion
   (rev/day); cls[6]: mean motion (rev/day), e and the four angles (deg).
   Returned Keplerian and classical angles lie in [0, 360); the equinoctial
   mean longitude is not reduced. "Current" is the current geopotential
   model at the time of the call. No status, no message: invalid input gives
   the arithmetic result. */
WENDREL_EXPORT void KepToPosVel(const double kep[6], double pos[3], double vel[3]);
WENDREL_EXPORT void KepToEqnx(const double kep[6], double eqnx[6]);
WENDREL_EXPORT void KepToUVW(const double kep[6], double u[3], double v[3], double w[3]);
WENDREL_EXPORT void KepOscToMean(const double osckep[6], double meankep[6]);
WENDREL_EXPORT void EqnxToKep(const double eqnx[6], double kep[6]);
WENDREL_EXPORT void EqnxToClass(const double eqnx[6], double cls[6]);
WENDREL_EXPORT void ClassToEqnx(const double cls[6], double eqnx[6]);
WENDREL_EXPORT void EqnxToPosVel(const double eqnx[6], double pos[3], double vel[3]);
WENDREL_EXPORT void PosVelToKep(const double pos[3], const double vel[3], double kep[6]);
WENDREL_EXPORT void PosVelMuToKep(const double pos[3], const double vel[3], double mu, double kep[6]);
WENDREL_EXPORT void PosVelToEqnx(const double pos[3], const double vel[3], double eqnx[6]);
WENDREL_EXPORT void PosVelMuToEqnx(const double pos[3], const double vel[3], double mu, double eqnx[6]);
/* v x (r x v), v, r x v; not normalised, in the units given. */
WENDREL_EXPORT void PosVelToPTW(const double pos[3], const double vel[3], double p[3], double t[3], double w[3]);
/* r, (r x v) x r, r x v; not normalised, in the units given. */
WENDREL_EXPORT void PosVelToUUVW(const double pos[3], const double vel[3], double u[3], double v[3], double w[3]);
/* True anomaly (deg, [0, 360)). */
WENDREL_EXPORT double CompTrueAnomaly(const double kep[6]);
/* Eccentric anomaly (rad, not reduced). */
WENDREL_EXPORT double SolveKepEqtn(const double kep[6]);
/* a (km) to mean motion (rev/day) and back, current model. */
WENDREL_EXPORT double AToN(double a);
WENDREL_EXPORT double NToA(double n);
/* Mean motions in rev/day, inclination in deg; WGS-72 always. */
WENDREL_EXPORT double BrouwerToKozai(double e, double incli, double nbrouwer);
WENDREL_EXPORT double KozaiToBrouwer(double e, double incli, double nkozai);
/* Initial guesses from a (km) and e: ndot (rev/day^2) and B* (1/ER). */
WENDREL_EXPORT void GetInitialDrag(double a, double e, double* ndot, double* bstar);

/* ==== frames and geodesy ==== */

/* ==== topocentric geometry ==== */

/* ==== sun and moon ==== */

/* ==== covariance ==== */

/* ==== JPL ephemeris ==== */
/* The JPL ephemeris file (text export) and the window (ds50) to load from it.
   Only recorded: the file is read on the first evaluation, and an ephemeris
   already loaded stays in use until JplReset. The name is read up to its
   first zero or 512 characters, leading blanks removed. */
WENDREL_EXPORT void JplSetParameters(const char file[513], double start, double stop);
/* The stored name, blank-padded to 512 characters (file[512] = 0), and window. */
WENDREL_EXPORT void JplGetParameters(char file[513], double* start, double* stop);
/* Ephemeris emptied and the file name and window back to their defaults. */
WENDREL_EXPORT void JplReset(void);
/* Ephemeris emptied; the file name and window are kept. */
WENDREL_EXPORT void RemoveJpl(void);
/* Geocentric Sun and Moon (km, true equator and mean equinox of date) at a
   UTC time. All zeros on failure, with the message in the last-error text. */
WENDREL_EXPORT void JplCompSunMoonPos(double ds50utc, double sun[3], double moon[3]);
/* The same as unit vectors and distances (km). All zeros on failure. */
WENDREL_EXPORT void JplCompSunMoonVec(double ds50utc, double sunvec[3], double* sundist,
                                      double moonvec[3], double* moondist);

/* ==== slant delay, SGP4 to SGP ==== */

#ifdef __cplusplus
}
#endif

#endif
