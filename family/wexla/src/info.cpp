// Information text of libwexla.
#include "wexla.h"  // the declaration this definition must match
#include "hestal.h"
#include "wendrel_export.h"

WENDREL_API void ObsGetInfo(char info[513]) { getsoftwareinfo("Wexla", "Jun 11 2025", info); }
