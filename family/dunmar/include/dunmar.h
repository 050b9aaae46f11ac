/* libdunmar: the sensor store of the family (sensor records by signed 64-bit
   key).

   Texts are 513-byte zero-filled buffers (inputs read up to the first zero
   byte or 512 characters). Status codes: 0 success, 2 failure with a
   message in the family's last-error text (libhestal). */
#ifndef DUNMAR_H
#define DUNMAR_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slots of the sensor array xa_sen (128 doubles, other slots 0). */
enum {
  XA_SEN_NUM = 0,        /* sensor number */
  XA_SEN_MINRNG = 3,     /* minimum range, km */
  XA_SEN_MAXRNG = 4,     /* maximum range, km */
  XA_SEN_RRLIM = 5,      /* range-rate limit, km/s */
  XA_SEN_RNGLIMFLG = 6,  /* 0: the range limits apply, 1: they do not */
  XA_SEN_SMSEN = 7,      /* 1: mobile sensor */
  XA_SEN_LOCTYPE = 10,   /* SENLOC_TYPE_* */
  XA_SEN_POS1 = 11,      /* x (km), or latitude (deg) for SENLOC_TYPE_LLH */
  XA_SEN_POS2 = 12,      /* y (km), or longitude (deg) */
  XA_SEN_POS3 = 13,      /* z (km), or height (km) */
  XA_SEN_ASTROLAT = 14,  /* astronomical latitude, deg */
  XA_SEN_ASTROLON = 15,  /* astronomical longitude, deg */
  XA_SEN_NOISE_AZ = 110, /* noise: azimuth, elevation (deg), range (km), range rate (km/s), */
  XA_SEN_NOISE_EL = 111, /* azimuth rate, elevation rate (deg/s) */
  XA_SEN_NOISE_RNG = 112,
  XA_SEN_NOISE_RR = 113,
  XA_SEN_NOISE_AZRATE = 114,
  XA_SEN_NOISE_ELRATE = 115,
  XA_SEN_SIZE = 128
};

/* Location types. */
enum { SENLOC_TYPE_ECR = 1, SENLOC_TYPE_EFG = 2, SENLOC_TYPE_LLH = 3, SENLOC_TYPE_ECI = 4 };

/* Key orders of SensorGetLoaded. */
enum { SEN_ORDER_ASC = 0, SEN_ORDER_DESC = 1, SEN_ORDER_READ = 2, SEN_ORDER_QUICK = 9 };

WENDREL_EXPORT void SensorGetInfo(char info[513]);

/* One sensor card (layout in the library's README). A sensor number already
   stored gives 2 in duplicate-key mode 0 and 0 (the stored sensor kept) in
   mode 1. */
WENDREL_EXPORT int SensorLoadCard(const char card[513]);
/* Every sensor card of a file (blank lines skipped). A bad card refuses the
   whole file; a sensor number already stored is skipped with a warning. */
WENDREL_EXPORT int SensorLoadFile(const char file[513]);

/* xa_sen (128 doubles) and the text part xs_sen: characters 0-2 the sensor
   number, 3-26 the description, blank-padded. 0 or 2. */
WENDREL_EXPORT int SensorDataToArray(int64_t key, double xa_sen[128], char xs_sen[513]);

/* The key of a sensor number; -1 with a message when none is stored. */
WENDREL_EXPORT int64_t SensorGetSenKey(int senNum);

WENDREL_EXPORT int SensorGetCount(void);
/* Writes exactly SensorGetCount() keys (keys may be null when it is 0).
   0, or 2 for an unknown order (nothing written). */
WENDREL_EXPORT int SensorGetLoaded(int order, int64_t* keys);
WENDREL_EXPORT int SensorRemove(int64_t key);
WENDREL_EXPORT int SensorRemoveAll(void);

#ifdef __cplusplus
}
#endif

#endif
