// Library information of libcorvane.
#include "corvane.h"
#include "hestal.h"

WENDREL_API void CorvaneGetInfo(char info[513]) { getsoftwareinfo("Corvane", "Jun 11 2025", info); }
