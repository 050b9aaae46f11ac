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
/* Mean motions in rev/day, inclination in deg; WGS-72 always. 0 with a
   message when e is not in [0, 1), the inclination is not finite, the mean
   motion is not positive and finite, or the result is not. */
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
/* xp, yp: polar motion (arc seconds). The Time twins give six zeros, and
   say why in the last-error text, when the time-constants table knows no
   polar motion at that time (or the time is not a number). */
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
/* theta is the local sidereal angle (rad) in RAEToECI and ECIToTopoComps,
   the Greenwich angle (rad) elsewhere; the Time twins take a ds50 UTC time
   and use the Greenwich angle of its UT1. Latitudes, longitudes and angles
   in degrees, positions km (ECI of date), velocities km/s, angular rates
   deg/s. xa_rae[6]: range, azimuth, elevation, range rate, azimuth rate,
   elevation rate. xa_topo[10]: right ascension, declination, azimuth,
   elevation, range, and the rates of the five in that order. Azimuth is
   measured from north through east. No status. */
WENDREL_EXPORT void RAEToECI(double theta, double astroLat, const double xa_rae[6],
                             const double senPos[3], double satPos[3], double satVel[3]);
/* A satellite at the sensor's position gives ten zeros and a message in the
   last-error text. */
WENDREL_EXPORT void ECIToTopoComps(double theta, double astroLat, const double senPos[3],
                                   const double satPos[3], const double satVel[3],
                                   double xa_topo[10]);
/* RA and azimuth in [0, 360). */
WENDREL_EXPORT void AzElToRaDec(double theta, double lat, double lon, double az, double el,
                                double* ra, double* dec);
WENDREL_EXPORT void AzElToRaDecTime(double ds50utc, double lat, double lon, double az, double el,
                                    double* ra, double* dec);
WENDREL_EXPORT void RaDecToAzEl(double theta, double lat, double lon, double ra, double dec,
                                double* az, double* el);
WENDREL_EXPORT void RaDecToAzElTime(double ds50utc, double lat, double lon, double ra, double dec,
                                    double* az, double* el);
/* Line-of-sight unit vector with its unit directions of increasing azimuth
   and elevation (south, east, zenith components) ... */
WENDREL_EXPORT void AzElToLAD(double az, double el, double lhat[3], double lhat_az[3],
                              double lhat_el[3]);
/* ... and of increasing right ascension and declination. */
WENDREL_EXPORT void RADecToLAD(double ra, double dec, double lhat[3], double lhat_ra[3],
                               double lhat_dec[3]);
/* Limb height above the ellipsoid (km), satellite and sensor positions (km):
   the angles at the sensor from its nadir to the limb and to the satellite,
   and the angle between the two position vectors (deg). */
WENDREL_EXPORT void EarthObstructionAngles(double earthLimb, const double satECI[3],
                                           const double senECI[3], double* earthSenLimb,
                                           double* earthSenSat, double* satEarthSen);
/* Annual aberration at ds50: corrections of RA and Dec (deg). */
WENDREL_EXPORT void AberrationAnnual(double ra, double dec, double ds50, double* dra,
                                     double* ddec);
/* Diurnal aberration for a sensor at an Earth-fixed position given in
   METRES, at a UTC time: corrections of RA and Dec (deg). */
WENDREL_EXPORT void AberrationDiurnal(double ra, double dec, double ds50utc,
                                      const double senPos[3], double* dra, double* ddec);

/* ==== sun and moon ==== */
/* Analytic series, geocentric, equator and equinox of date: the J2000 set,
   or the 1900 set when the current fundamental catalogue is FK4. ds50 is
   used as given (TT fits best). Unit vectors and distances in km. */
WENDREL_EXPORT void CompSunPos(double ds50, double sunVec[3], double* sunDist);
WENDREL_EXPORT void CompMoonPos(double ds50, double moonVec[3], double* moonDist);
WENDREL_EXPORT void CompSunMoonPos(double ds50, double sunVec[3], double* sunDist,
                                   double moonVec[3], double* moonDist);
/* 1 when the point (km) is lit, 0 inside the Earth's cylindrical shadow
   (a point exactly one Earth radius from the shadow axis is lit); -1 with a
   message when there is no answer: a time or position that is not a finite
   number, or a point inside the Earth (nearer its centre than the polar
   radius). */
WENDREL_EXPORT int IsPointSunlit(double ds50, const double pos[3]);

/* ==== covariance ==== */
/* Matrices are column-major: index (i-1) + n (j-1) holds element (i, j) of
   a 6x6 (36 doubles) or 9x9 (81 doubles). pos (km) and vel (km/s) are the
   inertial (ECI) state the local frames and elements belong to; theta is
   the Greenwich angle (rad). State covariances hold position then velocity;
   equinoctial covariances are in the order (af, ag, L, n, chi, psi), L in
   radians, n relative (dn / n). In a 9x9 the rows and columns 7-9 are
   passed through: the 6x6 transform T acts as blockdiag(T, I3).
   No function returns a status: a state that is not a bound orbit gives
   "G1Mat: Hyperbolic" (or a degenerate-state message) in the last-error
   text and zeros in rows and columns 1-6 of every equinoctial result; a
   missing array gives a zero output and a message. Between UVW and ECI, a
   state without an orbit plane (zero position or velocity, or velocity
   along the position) gives zeros and a message; between UVW and PTW a
   zero position or velocity gives zeros without a message. Equinoctial
   elements are singular for retrograde equatorial orbits. */
WENDREL_EXPORT void CovMtxUVWToECI(const double pos[3], const double vel[3],
                                   const double covUVW[36], double covECI[36]);
WENDREL_EXPORT void CovMtxECIToUVW(const double pos[3], const double vel[3],
                                   const double covECI[36], double covUVW[36]);
WENDREL_EXPORT void CovMtxEFGToECI(double theta, const double covEFG[36], double covECI[36]);
WENDREL_EXPORT void CovMtxECIToEFG(double theta, const double covECI[36], double covEFG[36]);
WENDREL_EXPORT void CovMtxUVWToEqnx(const double pos[3], const double vel[3],
                                    const double covUVW[36], double covEqnx[36]);
WENDREL_EXPORT void CovMtxEqnxToUVW(const double pos[3], const double vel[3],
                                    const double covEqnx[36], double covUVW[36]);
WENDREL_EXPORT void CovMtxUVWToPTW(const double pos[3], const double vel[3],
                                   const double covUVW[36], double covPTW[36]);
WENDREL_EXPORT void CovMtxPTWToUVW(const double pos[3], const double vel[3],
                                   const double covPTW[36], double covUVW[36]);
WENDREL_EXPORT void CovMtxEqnxToUVW9x9(const double pos[3], const double vel[3],
                                       const double covEqnx[81], double covUVW[81]);
WENDREL_EXPORT void CovMtxEqnxToECI9x9(const double pos[3], const double vel[3],
                                       const double covEqnx[81], double covECI[81]);
/* 9x9 matrices, ECI to equinoctial. */
WENDREL_EXPORT void CovMtxECIToEqnx(const double pos[3], const double vel[3],
                                    const double covECI[81], double covEqnx[81]);
/* cov6x6 = m S (C + (increment/100)^2 / m e3 e3^T) S^T with m = scale^2
   when scale > 1, else 1; S is the 6x9 sensitivity of the state to the
   nine parameters. CovMtxUpdate: sens[k*6 + i] = S(i+1, k+1) (nine groups
   of six); PropCovFrState: sens[i*9 + k] = S(i+1, k+1) (six groups of
   nine). */
WENDREL_EXPORT void CovMtxUpdate(const double cov9x9[81], const double sens[54], double scale,
                                 double increment, double cov6x6[36]);
WENDREL_EXPORT void PropCovFrState(const double sens[54], const double cov9x9[81], double scale,
                                   double increment, double cov6x6[36]);
/* Symmetric matrices from their lower triangle packed row by row (a11,
   a21, a22, a31, ...) and back. */
WENDREL_EXPORT void LTA45ToMtx9x9(const double lta[45], double mtx[81]);
WENDREL_EXPORT void Mtx9x9ToLTA45(const double mtx[81], double lta[45]);
WENDREL_EXPORT void LTA21ToMtx6x6(const double lta[21], double mtx[36]);
WENDREL_EXPORT void Mtx6x6ToLTA21(const double mtx[36], double lta[21]);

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
/* The tropospheric slant delay has C++ procedures only (SlantDelay.hpp).
   Conversion between theories. xf_Conv 101: SGP4 to SGP, frArr[4] = a (km),
   e, inclination (deg), B* (1/ER); toArr[2] = ndot/2 (rev/day^2),
   nddot/6 (rev/day^3). B* = 0 gives two zeros; elements without a finite
   conversion give two zeros and a message in the last-error text. Any other
   code leaves toArr untouched, without a message. */
WENDREL_EXPORT void AstroConvFrTo(int xf_Conv, const double* frArr, double* toArr);

#ifdef __cplusplus
}
#endif

#endif
