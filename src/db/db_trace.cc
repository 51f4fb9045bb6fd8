#include "db/db_trace.h"

#include <cstdarg>
#include <cstdio>

namespace qx::db {

void trace(const RVMDB_HANDLE* handle, const char* format, ...) {
  if (!handle || handle->trace_mode != 'C' || !handle->trace_fp) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(handle->trace_fp, format, args);
  va_end(args);
}

}  // namespace qx::db
