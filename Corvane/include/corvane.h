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
/* theta is an angle about the pole in radians (the Greenwich angle); the
   Time twins take a ds50 UTC time instead and use the Greenwich angle of its
   UT1, or the polar motion of the time-constants table. Positions km,
   velocities km/s, angles degrees; llh[3] is geodetic latitude (deg), east
   longitude (deg), height (km). Only the two RA/Dec equinox rotations
   return a status. */
WENDREL_EXPORT void ECIToEFG(double theta, const double posECI[3], const double velECI[3],
                             double posEFG[3], double velEFG[3]);
WENDREL_EXPORT void ECIToEFGTime(double ds50utc, const double posECI[3], const double velECI[3],
                                 double posEFG[3], double velEFG[3]);
WENDREL_EXPORT void EFGToECI(double theta, const double posEFG[3], const double velEFG[3],
                             double posECI[3], double velECI[3]);
WENDREL_EXPORT void EFGToECITime(double ds50utc, const double posEFG[3], const double velEFG[3],
                                 double posECI[3], double velECI[3]);
/* xp, yp: polar motion (arc seconds). The Time twins give six zeros when
   the time-constants table knows no polar motion at that time. */
WENDREL_EXPORT void EFGToECR(double xp, double yp, const double posEFG[3], const double velEFG[3],
                             double posECR[3], double velECR[3]);
WENDREL_EXPORT void EFGToECRTime(double ds50utc, const double posEFG[3], const double velEFG[3],
                                 double posECR[3], double velECR[3]);
WENDREL_EXPORT void ECRToEFG(double xp, double yp, const double posECR[3], const double velECR[3],
                             double posEFG[3], double velEFG[3]);
WENDREL_EXPORT void ECRToEFGTime(double ds50utc, const double posECR[3], const double velECR[3],
                                 double posEFG[3], double velEFG[3]);
/* mode: 2 precession only, 3 nutation only, other values both; mode 0 keeps
   the input lengths (a zero vector stays zero). nterms: nutation terms,
   4 to 106 (fewer use four, more use all 106). ds50 as given. */
WENDREL_EXPORT void RotDateToJ2K(int mode, int nterms, double ds50, const double posDate[3],
                                 const double velDate[3], double posJ2K[3], double velJ2K[3]);
WENDREL_EXPORT void RotJ2KToDate(int mode, int nterms, double ds50, const double posJ2K[3],
                                 const double velJ2K[3], double posDate[3], double velDate[3]);
/* Of-date frame at the epoch -> of-date frame at the target date, through
   J2000; any consistent units. */
WENDREL_EXPORT void TemeEpochToDate(int nterms, double epochds50, double ds50, const double pos[3],
                                    const double vel[3], double posout[3], double velout[3]);
/* RA, Dec (deg). yrofequinox: 1 the start of the date's year, 2 J2000,
   3 1950 January 0.0. Both outputs are 0 on failure; returns 0, or 2 for a
   term count outside 4..106 or a year of equinox outside 1..3. */
WENDREL_EXPORT int RotRADec_DateToEqnx(int nterms, int yrofequinox, double ds50, double ra,
                                       double dec, double* raout, double* decout);
WENDREL_EXPORT int RotRADec_EqnxToDate(int nterms, int yrofequinox, double ds50, double ra,
                                       double dec, double* raout, double* decout);
/* direction 2: mean of epoch ds50a -> of date ds50b; 1: of date ds50a ->
   mean of epoch ds50b; other directions give zero outputs. RA, Dec (deg). */
WENDREL_EXPORT void RotRADecl(int nterms, int direction, double ds50a, double ra, double dec,
                              double ds50b, double* raout, double* decout);
WENDREL_EXPORT void LLHToEFGPos(const double llh[3], double efgPos[3]);
/* Longitude in [0, 360); a zero vector gives three zeros. */
WENDREL_EXPORT void EFGPosToLLH(const double efgPos[3], double llh[3]);
WENDREL_EXPORT void LLHToXYZ(double theta, const double llh[3], double eciPos[3]);
WENDREL_EXPORT void LLHToXYZTime(double ds50utc, const double llh[3], double eciPos[3]);
WENDREL_EXPORT void XYZToLLH(double theta, const double eciPos[3], double llh[3]);
WENDREL_EXPORT void XYZToLLHTime(double ds50utc, const double eciPos[3], double llh[3]);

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
