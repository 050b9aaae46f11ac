// Information text of libdunmar.
#include "dunmar.h"  // the declaration this definition must match
#include "hestal.h"
#include "wendrel_export.h"

WENDREL_API void SensorGetInfo(char info[513]) { getsoftwareinfo("Dunmar", "Jun 11 2025", info); }
