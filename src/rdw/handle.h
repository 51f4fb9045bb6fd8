// The handle layer: field names and current values of one open RDW file.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "qx/rdw.h"

namespace qx::rdw {

// The (name, second) pairs of getRDW/putRDW, taken from an array or from
// variable arguments, both ended by a null name.
class PairCursor {
 public:
  PairCursor() noexcept = default;  // no pairs at all
  explicit PairCursor(char** list) noexcept : list_(list) {}
  explicit PairCursor(va_list* args) noexcept : args_(args) {}

  // False at the terminating null name.
  bool next(const char*& name, char*& second) noexcept {
    if (list_) {
      name = list_[0];
      if (!name) return false;
      second = list_[1];
      list_ += 2;
      return true;
    }
    if (!args_) return false;
    name = va_arg(*args_, const char*);
    if (!name) return false;
    second = va_arg(*args_, char*);
    return true;
  }

 private:
  char** list_ = nullptr;
  va_list* args_ = nullptr;
};

// Builds a read handle over an open stream (taking it over) and reads the
// descriptor; `path` only names the file in reports. Null (stream closed)
// when memory runs out or the capacities are negative.
RDW_HANDLE* open_read(std::FILE* stream, const char* path, int max_fields, int max_len) noexcept;

// openRDW_R: opens `path` for reading and builds the handle over it. Null,
// with errno set, when the file cannot be opened or is a directory.
RDW_HANDLE* open_read_path(const char* path, int max_fields, int max_len) noexcept;

RDW_HANDLE* open_write(const char* path, int count, int max_len, char** names) noexcept;
int read_next(RDW_HANDLE* h) noexcept;
int get_values(RDW_HANDLE* h, PairCursor pairs) noexcept;
int put_values(RDW_HANDLE* h, char** positional, PairCursor pairs) noexcept;
void clear_values(RDW_HANDLE* h) noexcept;
int write_values(RDW_HANDLE* h) noexcept;
int close_handle(RDW_HANDLE* h) noexcept;

}  // namespace qx::rdw
