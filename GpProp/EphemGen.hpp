// Ephemeris generation: a table of states of one satellite between a start
// and a stop time, at a fixed step or at a dynamic step that shrinks near
// the Earth.
#pragma once

#include <cstdint>

#include "Sgp4Types.hpp"

namespace pelorin {

// Doubles in one ephemeris row: ds50 UTC, x, y, z (km), vx, vy, vz (km/s).
inline constexpr int kEphemRowLen = 7;

// Ephemeris frames.
enum : int32_t { EPHEM_ECI = 1, EPHEM_J2000 = 2 };

// Dynamic step (seconds) for a position in km: |pos|^2 x 2.31097068208356e-07,
// clamped to 10 .. 60 s.
double getdynamicstepsize(const corvane::Vec3& pos);

// True when a step (minutes) is acceptable: positive, or in (-2, -1] (its
// value truncated toward zero is -1), which asks for the dynamic step. Not a
// number is refused.
bool isvalidephemstep(double step);
// True for a step that asks for the dynamic step.
bool isdynamicephemstep(double step);

// Runs the ephemeris of obj from start to stop (ds50 UTC, stop included).
// dynamic: bit 0 set selects the dynamic step, else step is in minutes.
// ephemtype 1 (true equator of date) or 2 (J2000). arrSize counts rows of
// xa_ephem. numPts: rows written. err: 0, 1 when the array is full (the
// state that did not fit is dropped), or the propagation's code. The
// satellite's lock is held for the whole run.
void genephemsgp(Sgp4object& obj, int32_t dynamic, double start, double stop, double step,
                 int32_t ephemtype, int32_t arrSize, double* xa_ephem, int32_t& numPts,
                 int32_t& err);

}  // namespace pelorin
