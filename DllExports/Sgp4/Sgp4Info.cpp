// Library information and the entries kept for compatibility.
#include "pelorin.h"
#include "hestal.h"

extern "C" {

WENDREL_EXPORT void Sgp4GetInfo(char infoStr[513]) {
  if (infoStr == nullptr) return;
  getsoftwareinfo("Pelorin", "Jun 11 2025", infoStr);
}

}  // extern "C"
