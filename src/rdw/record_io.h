// The record layer: one RDW record on a C stream. Every length word read from
// a file is checked before it sizes a read or a store.
#pragma once

#include <cstdio>

namespace qx::rdw {

enum class DescriptorFault {
  kNone,
  kCut,           // a length word or a name cannot be read whole
  kReadError,     // the system failed a read (not the end of the file)
  kInconsistent,  // negative length, or lengths that overrun the record length
  kTooMany,       // more names than the caller can take
  kTooLong,       // a name longer than the caller's name length
};

struct DescriptorResult {
  int count = 0;  // names read; 0 for an empty stream; -1 on a fault
  DescriptorFault fault = DescriptorFault::kNone;
};

// Reads the descriptor record into `names` (buffers of max_name_len + 1
// bytes). The trailing length is consumed, so a record of exactly `max`
// names is read whole. Reports nothing. A stream whose first read fails is
// refused (-1), not taken for an empty file.
DescriptorResult read_descriptor(std::FILE* stream, char** names, int max,
                                 int max_name_len) noexcept;

// Reads one data record of `count` fields into buffers of `max_len` bytes
// (a field holds at most max_len - 1 bytes). 0, -1 at end of file, 1 on a
// reported fault; a failing read is a fault (with the system's error text),
// never the end of the file.
int read_data(std::FILE* stream, char** values, int count, int max_len) noexcept;

// Writes one record of `count` strings (null counts as empty). 0, or 1 on a
// reported fault. A record longer than the format allows is refused whole.
int write_record(std::FILE* stream, const char* const* strings, int count) noexcept;

}  // namespace qx::rdw
