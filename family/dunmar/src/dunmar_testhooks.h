/* Test hooks of libdunmar: called only by the test suite (through ctypes) to
   force states the store never reaches from sensor cards.

   Development builds only (WENDREL_BUILD_TESTS, which defines
   WENDREL_TEST_HOOKS): the library of a user's package has none of them. */
#ifndef DUNMAR_TESTHOOKS_H
#define DUNMAR_TESTHOOKS_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stores xa_sen (128 doubles, any values: NaN, fractions, unknown location
   types) and xs_sen (up to its first zero, at most 512 characters) as they
   are; returns the new key, or -1. The sensor is found by SensorGetSenKey
   when slot 0 holds a 32-bit integer value not yet stored. */
WENDREL_EXPORT int64_t DunmarTestHookAddSensor(const double xa_sen[128], const char xs_sen[513]);

/* While active is non-zero, SensorGetCount reports count (negative values
   included) and SensorGetLoaded writes that many keys (zeros past the
   stored ones, nothing for a count of 0 or less). */
WENDREL_EXPORT void DunmarTestHookForceCount(int active, int count);

#ifdef __cplusplus
}
#endif

#endif
