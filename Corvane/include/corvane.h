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
WENDREL_EXPORT void CorvaneGetInfo(char info[513]);

/* ==== element sets, Kepler's equation, drag terms ==== */

/* ==== frames and geodesy ==== */

/* ==== topocentric geometry ==== */

/* ==== sun and moon ==== */

/* ==== covariance ==== */

/* ==== JPL ephemeris ==== */

/* ==== slant delay, SGP4 to SGP ==== */

#ifdef __cplusplus
}
#endif

#endif
