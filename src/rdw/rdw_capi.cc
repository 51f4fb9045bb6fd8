// The exported entry points of the record-file family.
#include <cstdarg>
#include <cstdio>

#include "qx/rdw.h"
#include "rdw/append.h"
#include "rdw/column_data.h"
#include "rdw/ddc_path.h"
#include "rdw/handle.h"
#include "rdw/positional.h"
#include "rdw/record_io.h"
#include "common/boundary.h"

using namespace qx::rdw;

extern "C" {

// Names are read with QX_RDW_MAX_LENGTH as the name length, so each buffer must hold
// QX_RDW_MAX_LENGTH + 1 bytes. Only the count is returned: 0 for an empty stream and -1 on a
// fault, which is not reported.
QX_API int getRDWdsc(FILE* stream, char** names, int max) try {
  return read_descriptor(stream, names, max, QX_RDW_MAX_LENGTH).count;
} QX_BOUNDARY_FAILS(-1)

QX_API int getRDWdata(FILE* stream, char** values, int count, int maxLength) try {
  // maxLength is the size of each buffer, so a field may hold at most maxLength - 1 bytes.
  return read_data(stream, values, count, maxLength);
} QX_BOUNDARY_FAILS(1)

QX_API int putRDWdata(FILE* stream, char** strings, int count) try {
  return write_record(stream, strings, count);
} QX_BOUNDARY_FAILS(1)

QX_API RDW_HANDLE* openRDW_R(const char* path, int maxFields, int maxLen) try {
  return open_read_path(path, maxFields, maxLen);
} QX_BOUNDARY_FAILS(nullptr)

QX_API RDW_HANDLE* openRDW_W(const char* path, int count, int maxLen, char** names) try {
  return open_write(path, count, maxLen, names);
} QX_BOUNDARY_FAILS(nullptr)

QX_API int readRDW(RDW_HANDLE* handle) try { return read_next(handle); } QX_BOUNDARY_FAILS(1)

QX_API int getRDW(RDW_HANDLE* handle, ...) try {
  va_list args;
  va_start(args, handle);
  // The va_list is passed by address so the cursor consumes pairs from this call's own arguments.
  // va_end runs only after the cursor is done.
  int rc = get_values(handle, PairCursor(&args));
  va_end(args);
  return rc;
} QX_BOUNDARY_FAILS(-1)

QX_API int getRDWlist(RDW_HANDLE* handle, char** pairs) try {
  // A null list is refused here, while putRDWlist treats a null list as no pairs.
  if (!pairs) return -1;
  return get_values(handle, PairCursor(pairs));
} QX_BOUNDARY_FAILS(-1)

QX_API void clearRDW(RDW_HANDLE* handle) try { clear_values(handle); } QX_BOUNDARY_RETURNS

QX_API int putRDW(RDW_HANDLE* handle, char** positional, ...) try {
  va_list args;
  va_start(args, positional);
  int rc = put_values(handle, positional, PairCursor(&args));
  va_end(args);
  return rc;
} QX_BOUNDARY_FAILS(-1)

QX_API int putRDWlist(RDW_HANDLE* handle, char** positional, char** pairs) try {
  // With a null pairs list only the positional values are stored.
  return put_values(handle, positional, pairs ? PairCursor(pairs) : PairCursor());
} QX_BOUNDARY_FAILS(-1)

QX_API int writeRDW(RDW_HANDLE* handle) try { return write_values(handle); } QX_BOUNDARY_FAILS(1)

QX_API int closeRDW(RDW_HANDLE* handle) try { return close_handle(handle); } QX_BOUNDARY_FAILS(-1)

QX_API int appendRDW(const char* target, const char* source, int maxFields, int maxLen) try {
  return append_file(target, source, maxFields, maxLen);
} QX_BOUNDARY_FAILS(4)

QX_API int get_record(FILE* stream, ...) try {
  char* buffers[kMaxPositional];
  int count = 0;
  va_list args;
  va_start(args, stream);
  // At most kMaxPositional buffers are collected. A 101st argument is never read, even when the
  // terminating null has not been reached.
  while (count < kMaxPositional) {
    char* b = va_arg(args, char*);
    if (!b) break;
    buffers[count++] = b;
  }
  va_end(args);
  // With no buffers given the count is 0, and only the record's framing is read.
  return read_positional(stream, buffers, count);
} QX_BOUNDARY_FAILS(QX_REC_EOF)

QX_API int put_record(FILE* stream, ...) try {
  const char* strings[kMaxPositional];
  int count = 0;
  va_list args;
  va_start(args, stream);
  while (count < kMaxPositional) {
    // A null argument ends the list, so a null string cannot be written through this call.
    const char* s = va_arg(args, const char*);
    if (!s) break;
    strings[count++] = s;
  }
  va_end(args);
  return write_positional(stream, strings, count);
} QX_BOUNDARY_FAILS(-203)

QX_API int GetColData(char* destination, const char* name, const char* header, const char* data) try {
  return get_column(destination, name, header, data);
} QX_BOUNDARY_FAILS(-1)

QX_API char* QXddcpath(const char* directory, const char* file) try {
  // The caller frees the returned path with free.
  return ddc_path(directory, file);
} QX_BOUNDARY_FAILS(nullptr)

}  // extern "C"
