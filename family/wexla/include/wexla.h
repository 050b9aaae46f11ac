/* libwexla: the observation store of the family (B3 observation cards by
   signed 64-bit key). */
#ifndef WEXLA_H
#define WEXLA_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

WENDREL_EXPORT void ObsGetInfo(char info[513]);

#ifdef __cplusplus
}
#endif

#endif
