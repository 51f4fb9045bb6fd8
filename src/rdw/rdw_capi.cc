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

using namespace qx::rdw;

extern "C" {

QX_API int getRDWdsc(FILE* stream, char** names, int max) {
  return read_descriptor(stream, names, max, QX_RDW_MAX_LENGTH).count;
}

QX_API int getRDWdata(FILE* stream, char** values, int count, int maxLength) {
  return read_data(stream, values, count, maxLength);
}

QX_API int putRDWdata(FILE* stream, char** strings, int count) {
  return write_record(stream, strings, count);
}

QX_API RDW_HANDLE* openRDW_R(const char* path, int maxFields, int maxLen) {
  return open_read_path(path, maxFields, maxLen);
}

QX_API RDW_HANDLE* openRDW_W(const char* path, int count, int maxLen, char** names) {
  return open_write(path, count, maxLen, names);
}

QX_API int readRDW(RDW_HANDLE* handle) { return read_next(handle); }

QX_API int getRDW(RDW_HANDLE* handle, ...) {
  va_list args;
  va_start(args, handle);
  int rc = get_values(handle, PairCursor(&args));
  va_end(args);
  return rc;
}

QX_API int getRDWlist(RDW_HANDLE* handle, char** pairs) {
  if (!pairs) return -1;
  return get_values(handle, PairCursor(pairs));
}

QX_API void clearRDW(RDW_HANDLE* handle) { clear_values(handle); }

QX_API int putRDW(RDW_HANDLE* handle, char** positional, ...) {
  va_list args;
  va_start(args, positional);
  int rc = put_values(handle, positional, PairCursor(&args));
  va_end(args);
  return rc;
}

QX_API int putRDWlist(RDW_HANDLE* handle, char** positional, char** pairs) {
  return put_values(handle, positional, pairs ? PairCursor(pairs) : PairCursor());
}

QX_API int writeRDW(RDW_HANDLE* handle) { return write_values(handle); }

QX_API int closeRDW(RDW_HANDLE* handle) { return close_handle(handle); }

QX_API int appendRDW(const char* target, const char* source, int maxFields, int maxLen) {
  return append_file(target, source, maxFields, maxLen);
}

QX_API int get_record(FILE* stream, ...) {
  char* buffers[kMaxPositional];
  int count = 0;
  va_list args;
  va_start(args, stream);
  while (count < kMaxPositional) {
    char* b = va_arg(args, char*);
    if (!b) break;
    buffers[count++] = b;
  }
  va_end(args);
  return read_positional(stream, buffers, count);
}

QX_API int put_record(FILE* stream, ...) {
  const char* strings[kMaxPositional];
  int count = 0;
  va_list args;
  va_start(args, stream);
  while (count < kMaxPositional) {
    const char* s = va_arg(args, const char*);
    if (!s) break;
    strings[count++] = s;
  }
  va_end(args);
  return write_positional(stream, strings, count);
}

QX_API int GetColData(char* destination, const char* name, const char* header, const char* data) {
  return get_column(destination, name, header, data);
}

QX_API char* QXddcpath(const char* directory, const char* file) { return ddc_path(directory, file); }

}  // extern "C"
