/*
 * Sends trace lines straight to qxvnitrc_vtrace and caches the debug switch. debug_enabled is read
 * once, through a function-local static whose first initialization is thread-safe.
 */
#include "proc/proc_trace.h"

#include <cstdarg>

#include "common/logical.h"
#include "qx/qxvnitrc.h"

namespace qx::proc {

void trace(const char* component, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qxvnitrc_vtrace(component, format, args);
  va_end(args);
}

bool run_diagnostics() noexcept {
  static const bool enabled = debug_enabled();
  return enabled;
}

}  // namespace qx::proc
