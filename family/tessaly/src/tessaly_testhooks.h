/* Test hook of libtessaly: called only by the test suite (through ctypes) to
   store element sets the store refuses, for the tests of the propagator's
   own checks on the values of a set.

   Development builds only (WENDREL_BUILD_TESTS, which defines
   WENDREL_TEST_HOOKS): the library of a user's package has none of them. */
#ifndef TESSALY_TESTHOOKS_H
#define TESSALY_TESTHOOKS_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stores xa_tle and xs_tle as TleAddSatFrArray does, but without its check
   that two lines can carry the values (an eccentricity of 1.2, an
   inclination of 1e8 degrees, a mean anomaly of 1130 degrees are stored);
   finite values, the satellite-number and epoch ranges and a printable text
   part are still needed. The new key, or 0 with a message. */
WENDREL_EXPORT int64_t TessalyTestHookAddArray(const double xa_tle[64], const char xs_tle[513]);

#ifdef __cplusplus
}
#endif

#endif
