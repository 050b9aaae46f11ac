// Procedures of the time library that sibling libraries call. C++ linkage;
// reached through a private include path, and only these are exported.
#pragma once

#include <optional>
#include <string_view>

#include "wendrel_export.h"

namespace horvik {

// The ds50 UTC time of a date-time group in any of the forms the time
// library reads; nothing (and no message) when the text is not one. Unlike
// dtgtods50, whose 0.0 is both a failure and 1949/365 0000, the answer
// tells the two apart.
WENDREL_SIBLING_EXPORT std::optional<double> readdtg(std::string_view text);

}  // namespace horvik
