/*
 * Formats a printf-style diagnostic by handing its argument list to debug_write.
 */
#include "frame/frame_internal.h"

#include <cstdarg>

#include "frame/trace.h"

namespace qx {

void debug_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  debug_write(format, args);
  va_end(args);
}

}  // namespace qx
