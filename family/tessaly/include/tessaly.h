/* libtessaly: the element-set store of the family.
 *
 * Element sets by signed 64-bit key, from two-line element sets, element-set
 * arrays, comma-separated lines and files, and back to two-line text.
 */
#ifndef TESSALY_H
#define TESSALY_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slots of the 64-double element-set array xa_tle (others are 0). */
enum {
  XA_TLE_SATNUM = 0, XA_TLE_EPOCH = 1, XA_TLE_NDOT = 2, XA_TLE_NDOTDOT = 3,
  XA_TLE_BSTAR = 4, XA_TLE_EPHTYPE = 5, XA_TLE_INCLI = 20, XA_TLE_NODE = 21,
  XA_TLE_ECCEN = 22, XA_TLE_OMEGA = 23, XA_TLE_MNANOM = 24, XA_TLE_MNMOTN = 25,
  XA_TLE_REVNUM = 26, XA_TLE_ELSETNUM = 30, XA_TLE_BTERM = 32, XA_TLE_AGOMGP = 38,
  XA_TLE_SIZE = 64
};
/* Text part xs_tle: character 0 classification, 1-8 international designator. */
enum { XS_TLE_SECCLASS_0_1 = 0, XS_TLE_SATNAME_1_8 = 1 };

enum { TLETYPE_SGP = 0, TLETYPE_SGP4 = 2, TLETYPE_SGP_PPT3 = 3, TLETYPE_XP = 4,
       TLETYPE_SP = 6 };

WENDREL_EXPORT void TleGetInfo(char info[513]);
/* Number of element sets loaded, or a negative value on failure. */
WENDREL_EXPORT int TleLoadFile(const char file[513]);
/* The whole refusal of the last file whose bad sets refused it on the
   calling thread (TleLoadFile, or the input-card reader of Sgp4LoadFileAll):
   how many sets are bad and the lines and reason of each of the first ten.
   The last-error text holds as many whole reasons as fit its 512
   characters; here characters 512 * part to 512 * part + 511 of the whole
   text go into text (empty past its end; text may be null). Returns the
   length of the whole text, 0 when the last load of the thread (a
   TleLoadFile or Sgp4LoadFileAll, also one that failed before it read any
   set) was not refused for bad sets. */
WENDREL_EXPORT int TleGetLoadRefusal(int part, char text[513]);
WENDREL_EXPORT int64_t TleAddSatFrLines(const char line1[513], const char line2[513]);
WENDREL_EXPORT int64_t TleAddSatFrArray(const double xa_tle[64], const char xs_tle[513]);
WENDREL_EXPORT int TleRemoveSat(int64_t key);
WENDREL_EXPORT int TleRemoveAllSats(void);
WENDREL_EXPORT int TleGetCount(void);
/* order: 0 ascending, 1 descending, 2 read order, 9 quick. The caller's
   array holds the count that TleGetCount last returned on the calling
   thread (when the thread has changed the store since, or never read a
   count: the count at this call), and exactly that many entries are
   written: the keys in the order, zeros past the stored ones when sets were
   removed meanwhile, and no more than that when sets were added. keys may
   be null when that count is 0. 0 = success; 2 (nothing written, with a
   message) for another order or a missing array. */
WENDREL_EXPORT int TleGetLoaded(int order, int64_t* keys);
WENDREL_EXPORT int TleDataToArray(int64_t key, double xa_tle[64], char xs_tle[513]);
/* 69-column lines with their check digits. */
WENDREL_EXPORT int TleGetLines(int64_t key, char line1[513], char line2[513]);
WENDREL_EXPORT int TleLinesToArray(const char line1[513], const char line2[513],
                                   double xa_tle[64], char xs_tle[513]);
/* 68-column lines without the check digit. */
WENDREL_EXPORT int TleGPArrayToLines(const double xa_tle[64], const char xs_tle[513],
                                     char line1[513], char line2[513]);
/* Sum of the check digits of columns 1-68 of each line (digits their value,
   '-' 1); errcode 2 with a message for a blank line. */
WENDREL_EXPORT void GetCheckSums(const char line1[513], const char line2[513], int* sum1,
                                 int* sum2, int* errcode);

#ifdef __cplusplus
}
#endif

#endif
