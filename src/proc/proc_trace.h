// Trace lines of the process family. They go to the trace service directly,
// as VelTrace would hand them, without calling back up through the export.
#pragma once

#include "qx/export.h"

namespace qx::proc {

void trace(const char* component, const char* format, ...) QX_PRINTF(2, 3);

// The diagnostics switch shared by QXrun and QXsystem: QX_QXIDEBUG is looked
// up once, on the first call of either, and holds for the process's life.
bool run_diagnostics() noexcept;

}  // namespace qx::proc
