/* libhorvik: time library of the family.
 *
 * UTC, TAI, UT1 and TT from the time-constants table, date-time groups,
 * year/day and calendar conversions, the Greenwich angle and precise TAI.
 * Times are ds50: days since 1950 January 0.0 (Julian date - 2433281.5).
 */
#ifndef HORVIK_H
#define HORVIK_H

#include <stdint.h>

#include "wendrel_export.h"
#include "ulmeth.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Time constants at one date (see the README for the table layout):
   [0] TAI - UTC (s), [1] UT1 - UTC (s), [2] UT1 rate (ms/day),
   [3] ds50 UTC of the table row used, [4] polar motion x, [5] y (arc
   seconds; both exactly 0 when none is known). */
typedef struct TimeConstRecord {
  double taiminusutc;
  double ut1minusutc;
  double ut1rate;
  double rowds50;
  double polarx;
  double polary;
} TimeConstRecord;

/* A precise TAI time: whole seconds since 1950 January 0.0 TAI and a
   fraction of a second in [0, 1). Handle it only through the operations. */
typedef struct SplitTai {
  int64_t sec;
  double frac;
} SplitTai;

/* ---- table ------------------------------------------------------------- */
WENDREL_EXPORT int TConLoadFile(const char* path);    /* any length */
WENDREL_EXPORT int readtconstfrfileunit(int unit);
WENDREL_EXPORT int TConRemoveAll(void);
WENDREL_EXPORT int IsTConFileLoaded(void);
WENDREL_EXPORT void HorvikGetInfo(char info[513]);
WENDREL_EXPORT TimeConstRecord gettconst(double ds50utc);

/* ---- scales ------------------------------------------------------------ */
WENDREL_EXPORT double UTCToTAI(double ds50utc);
WENDREL_EXPORT double TAIToUTC(double ds50tai);
WENDREL_EXPORT double UTCToUT1(double ds50utc);
WENDREL_EXPORT double TAIToUT1(double ds50tai);
WENDREL_EXPORT double UTCToET(double ds50utc);        /* TT = TAI + 32.184 s */
WENDREL_EXPORT double utc2tai(double ds50utc);
WENDREL_EXPORT double tai2utc(double ds50tai);
WENDREL_EXPORT double utc2ut1(double ds50utc);

/* ---- Greenwich angle (radians, [0, 2 pi)) ------------------------------ */
WENDREL_EXPORT double ThetaGrnwchFK4(double ds50ut1);
WENDREL_EXPORT double ThetaGrnwchFK5(double ds50ut1);
WENDREL_EXPORT double getthgr(double ds50ut1, const FkConstRecord* fk);

/* ---- date-time groups -------------------------------------------------- */
WENDREL_EXPORT double DTGToUTC(const char dtg[513]);
WENDREL_EXPORT double dtgtods50(const char* dtg);     /* at most 512 read */
WENDREL_EXPORT void UTCToDTG15(double ds50utc, char out[513]);
WENDREL_EXPORT void UTCToDTG17(double ds50utc, char out[513]);
WENDREL_EXPORT void UTCToDTG19(double ds50utc, char out[513]);
WENDREL_EXPORT void UTCToDTG20(double ds50utc, char out[513]);

/* ---- calendar ---------------------------------------------------------- */
WENDREL_EXPORT void UTCToYrDays(double ds50utc, int* year, double* dayofyear);
WENDREL_EXPORT double YrDaysToUTC(int year, double dayofyear);
WENDREL_EXPORT double yrdays2ds50(int year, double dayofyear);
/* Day of year first, then the year. */
WENDREL_EXPORT void fyklok(double ds50, double* dayofyear, int* year);
WENDREL_EXPORT void UTCToTimeComps2(double ds50utc, int* year, int* month, int* day,
                                    int* hour, int* minute, double* second);
WENDREL_EXPORT double TimeComps2ToUTC(int year, int month, int day, int hour, int minute,
                                      double second);
WENDREL_EXPORT double tcomps2utc(int year, int month, int day, int hour, int minute,
                                 double second);
WENDREL_EXPORT int isleapyr(int year);
WENDREL_EXPORT double towholemilisecdays(double ds50);

/* ---- precise TAI ------------------------------------------------------- */
WENDREL_EXPORT SplitTai tosplittai(double ds50tai);
WENDREL_EXPORT SplitTai plus(SplitTai t, double seconds);
WENDREL_EXPORT double minus(SplitTai a, SplitTai b);  /* a - b in seconds */
WENDREL_EXPORT int lt(SplitTai a, SplitTai b);
WENDREL_EXPORT int gt(SplitTai a, SplitTai b);

#ifdef __cplusplus
}
#endif

#endif
