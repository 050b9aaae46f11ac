// Bounded reading and writing of the family's text buffers.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "hestal.h"
#include "hestal_internal.hpp"
#include "textkit.hpp"
#include "tracelog.hpp"

namespace hestal {

// kTextLen, kBufLen, bounded and put_text are in hestal_internal.hpp.

using textkit::is_blank;
using textkit::to_upper;
using textkit::trim;

// The line reader, LineReader, is in hestal_internal.hpp.


}  // namespace hestal
