/* libdunmar: the sensor store of the family (sensor records by signed 64-bit
   key). */
#ifndef DUNMAR_H
#define DUNMAR_H

#include <stdint.h>

#include "wendrel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

WENDREL_EXPORT void SensorGetInfo(char info[513]);

#ifdef __cplusplus
}
#endif

#endif
