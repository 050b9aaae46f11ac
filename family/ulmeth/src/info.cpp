// Information text of libulmeth.
#include "ulmeth.h"  // the declaration this definition must match
#include "hestal.h"
#include "wendrel_export.h"

WENDREL_API void EnvGetInfo(char info[513]) { getsoftwareinfo("Ulmeth", "Jun 11 2025", info); }
