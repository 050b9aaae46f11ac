// Temporary entries until the propagator lands.
#include "pelorin.h"
#include "hestal.h"
#include <cstring>
namespace {
// Defines the same C entries as placeholders. Set-up, removal of one satellite and every
// propagation log one fixed message through tracelogerror, passing its length, and return status
// 2. The initialiser, removal of all satellites, the count and the satellite pointer return 0 at
// once. Since no satellite is ever registered, a count of 0 agrees with that.
int notyet() { const char m[] = "Pelorin: not available yet"; tracelogerror(m, (int)std::strlen(m)); return 2; }
}
extern "C" {
WENDREL_EXPORT int32_t Sgp4Init(int64_t) { return 0; }
WENDREL_EXPORT int32_t Sgp4InitSat(int64_t) { return notyet(); }
WENDREL_EXPORT int32_t Sgp4RemoveSat(int64_t) { return notyet(); }
WENDREL_EXPORT int32_t Sgp4RemoveAllSats(void) { return 0; }
WENDREL_EXPORT int32_t Sgp4GetCount(void) { return 0; }
WENDREL_EXPORT int64_t Sgp4GetSatPtr(int64_t) { return 0; }
WENDREL_EXPORT int32_t PelorinMse(int64_t, double, double*, double*, double*, double*) { return notyet(); }
// Unlike the other definition, this one returns notyet's status without clearing pos or vel.
WENDREL_EXPORT int32_t PelorinMseQuick(int64_t, double, double*, double*, double*) { return notyet(); }
WENDREL_EXPORT int32_t PelorinDs50UTC(int64_t, double, double*, double*, double*, double*) { return notyet(); }
WENDREL_EXPORT int32_t PelorinDs50UtcPosVel(int64_t, double, double*, double*) { return notyet(); }
WENDREL_EXPORT int32_t PelorinDs50UtcPos(int64_t, double, double*) { return notyet(); }
WENDREL_EXPORT int32_t PelorinDs50UtcLLH(int64_t, double, double*) { return notyet(); }
WENDREL_EXPORT int32_t PelorinAll(int64_t, int32_t, double, double*) { return notyet(); }
WENDREL_EXPORT int32_t Sgp4GetPropOut(int64_t, int32_t, double*) { return notyet(); }
}
