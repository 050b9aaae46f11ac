// Information text of libhorvik.
#include "horvik.h"  // the declaration this definition must match
#include "hestal.h"
#include "wendrel_export.h"

WENDREL_API void HorvikGetInfo(char info[513]) { getsoftwareinfo("Horvik", "Jun 11 2025", info); }
