// Information text of libtessaly.
#include "tessaly.h"  // the declaration this definition must match
#include "hestal.h"
#include "wendrel_export.h"

WENDREL_API void TleGetInfo(char info[513]) { getsoftwareinfo("Tessaly", "Jun 11 2025", info); }
