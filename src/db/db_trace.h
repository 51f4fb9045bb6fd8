// The call trace of a handle: lines written to its trace file while its
// trace mode is 'C'. Addresses print full width (QX_TRACE_PTR).
#pragma once

#include <cinttypes>
#include <cstdint>

#include "qx/db.h"
#include "qx/export.h"

#define QX_TRACE_PTR "%016" PRIXPTR

namespace qx::db {

void trace_line(const RVMDB_HANDLE* handle, const char* format, ...) QX_PRINTF(2, 3);

inline bool tracing(const RVMDB_HANDLE* handle) {
  return handle && handle->trace_mode == 'C' && handle->trace_fp;
}

// Checked here, inline: a FETCH loop pays nothing for its trace lines.
template <class... Args>
inline void trace(const RVMDB_HANDLE* handle, const char* format, Args... args) {
  if (tracing(handle)) trace_line(handle, format, args...);
}

// A line without conversions goes out as it stands, never as a format.
inline void trace(const RVMDB_HANDLE* handle, const char* text) {
  if (tracing(handle)) trace_line(handle, "%s", text);
}

inline uintptr_t ptr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace qx::db
