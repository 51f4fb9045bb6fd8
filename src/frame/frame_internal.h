// What the frame family offers the other families (the only header of this
// folder they include): DbgWrite for the library's own diagnostics, without
// going through the exported entry point.
#pragma once

#include "qx/export.h"

namespace qx {

void debug_printf(const char* format, ...) QX_PRINTF(1, 2);

}  // namespace qx
