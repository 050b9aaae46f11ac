/* Test hooks of libwexla: called only by the test suite (through ctypes) to
   force states the store never reaches on its own.

   Development builds only (WENDREL_BUILD_TESTS, which defines
   WENDREL_TEST_HOOKS): the library of a user's package has none of them. */
#ifndef WEXLA_TESTHOOKS_H
#define WEXLA_TESTHOOKS_H

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* While active is non-zero, ObsGetCount reports count (negative values
   included) and ObsGetLoaded writes that many keys (zeros past the stored
   ones, nothing for a count of 0 or less). */
WENDREL_EXPORT void WexlaTestHookForceCount(int active, int count);

#ifdef __cplusplus
}
#endif

#endif
