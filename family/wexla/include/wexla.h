/* libwexla: the observation store of the family (B3 observation cards by
   signed 64-bit key).

   Texts are 513-byte zero-filled buffers (inputs read up to the first zero
   byte or 512 characters). Status codes: 0 success, 2 failure with a
   message in the family's last-error text (libhestal). Units are those of
   the card: angles in degrees, range in km, range rate in km/s, angle rates
   in deg/s, range acceleration in km/s^2, sensor position in km; times in
   days since 1950 January 0.0 UTC. */
#ifndef WEXLA_H
#define WEXLA_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Key orders of ObsGetLoaded. */
enum { OBS_ORDER_ASC = 0, OBS_ORDER_DESC = 1, OBS_ORDER_READ = 2, OBS_ORDER_QUICK = 9 };

WENDREL_EXPORT void ObsGetInfo(char info[513]);

/* Stores every B3 card of a file (blank lines skipped). A bad card refuses
   the whole file; a card already stored is not stored again. 0 or 2. */
WENDREL_EXPORT int ObsLoadFile(const char file[513]);

/* Fields of one B3 card. rangeRateOrYoe is the range rate, or for types 5
   and 9 the equinox indicator (0 of date, 1 of the year, 2 J2000,
   3 B1950). Fields the type does not carry are 0. siteTag and spadocTag are
   not carried by a B3 card: 0. 0 or 2. */
WENDREL_EXPORT int ObsB3Parse(const char card[513], char secClass[513], int* satNum, int* senNum,
                              double* obsTimeDs50, double* elOrDec, double* azOrRA, double* range,
                              double* rangeRateOrYoe, double* elRate, double* azRate, double* rangeAccel,
                              char obsType[513], int* trackInd, int* aStat, int* siteTag, int* spadocTag,
                              double pos[3]);

/* The fields of a stored observation, as ObsB3Parse gives them; vel and
   extra (either may be null) are written as zeros. 0 or 2. */
WENDREL_EXPORT int ObsGetAllFields(int64_t key, char secClass[513], int* satNum, int* senNum,
                                   double* obsTimeDs50, double* elOrDec, double* azOrRA, double* range,
                                   double* rangeRateOrYoe, double* elRate, double* azRate, double* rangeAccel,
                                   char obsType[513], int* trackInd, int* aStat, int* siteTag, int* spadocTag,
                                   double pos[3], double vel[3], double extra[128]);

/* The 80-column B3 card of the fields (only those the type carries are
   written; siteTag and spadocTag are not). A field that does not fit its
   columns gives 2 and an empty card. */
WENDREL_EXPORT int ObsFieldsToB3Card(char secClass, int satNum, int senNum, double obsTimeDs50, double elOrDec,
                                     double azOrRA, double range, double rangeRateOrYoe, double elRate,
                                     double azRate, double rangeAccel, char obsType, int trackInd, int aStat,
                                     int siteTag, int spadocTag, const double pos[3], char card[513]);

/* Observation type characters '0' to '9' and numbers 0 to 9. An unknown
   character gives -1, an unknown number ' ' (no message: callers use these
   to test values). */
WENDREL_EXPORT int ObsTypeCToI(char obsType);
WENDREL_EXPORT char ObsTypeIToC(int obsType);

WENDREL_EXPORT int ObsGetCount(void);
/* Writes exactly ObsGetCount() keys (keys may be null when it is 0).
   0, or 2 for an unknown order (nothing written). */
WENDREL_EXPORT int ObsGetLoaded(int order, int64_t* keys);
WENDREL_EXPORT int ObsRemove(int64_t key);
WENDREL_EXPORT int ObsRemoveAll(void);

#ifdef __cplusplus
}
#endif

#endif
