/*
 * Writes one printf-style line to the handle's trace file; the inline trace wrappers check tracing
 * first.
 */
#include "db/db_trace.h"

#include <cstdarg>
#include <cstdio>

namespace qx::db {

void trace_line(const RVMDB_HANDLE* handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(handle->trace_fp, format, args);
  va_end(args);
}

}  // namespace qx::db
