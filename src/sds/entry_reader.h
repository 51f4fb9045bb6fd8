// Reading entries of an SDS buffer. Every entry is checked against the
// buffer's total length before any byte of it is trusted or converted; the
// checks make each step move forward by at least one entry header, so a walk
// always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sds/buffer_format.h"

namespace qx::sds {

// One entry as found in the buffer. Pointers lead into the buffer.
struct EntryView {
  size_t offset = 0;          // of the entry from the start of the buffer
  uint32_t length = 0;        // the whole entry, host order
  unsigned char type = 0;
  std::string_view name;      // without its NUL
  unsigned char* value = nullptr;
  uint32_t stored_length = 0; // entry length - 6 - (name length + 1)

  // The value's length as callers see it: a text's 0 byte is not counted.
  uint32_t value_length() const noexcept {
    return type == kTypeText ? stored_length - 1 : stored_length;
  }
  size_t next() const noexcept { return offset + length; }
};

// A buffer whose header has passed check_header.
class BufferView {
 public:
  BufferView(unsigned char* data, uint32_t total) noexcept : data_(data), total_(total) {}

  unsigned char* data() const noexcept { return data_; }
  uint32_t total() const noexcept { return total_; }

  // Checks the entry at `offset` without changing anything: kOk, kEndOfBuffer
  // for the terminator word at total - 4, kDamaged for anything else that is
  // not a whole entry ending before the terminator (zero length elsewhere,
  // shorter than its header, running past the total, name without its NUL,
  // integer value shorter than its type, text without its 0 byte).
  unsigned inspect(size_t offset, EntryView& entry) const noexcept;

  // Converts the length word and name to host form once (flag bit 0).
  void header_to_host(const EntryView& entry) noexcept;
  // Converts the value of a 0x10, 0x20 or 0x40 entry to host form once (flag
  // bit 1); other types stay as they are.
  void value_to_host(const EntryView& entry) noexcept;

 private:
  unsigned char* data_;
  uint32_t total_;
};

// Compares whole names, ignoring the case of ASCII letters.
bool same_name(std::string_view a, std::string_view b) noexcept;

// Searches from the first entry for `name`, converting visited headers; on a
// match converts the value too when `convert_value` is set. kOk, kNotFound,
// kDamaged.
unsigned find_first(BufferView buffer, std::string_view name, bool convert_value,
                    EntryView& found) noexcept;

// Reads the entry at `cursor` (0: the first) and converts it to host form;
// `cursor` moves to the following entry. A name longer than name_capacity - 1
// gives kNameTooLong before anything is changed. kOk, kEndOfBuffer, kDamaged.
unsigned read_next(BufferView buffer, size_t& cursor, size_t name_capacity,
                   EntryView& entry) noexcept;

// From `cursor` (0: the first entry) onwards finds the next entry of `name`,
// converts it and moves the cursor past it. kOk, kNotFound, kDamaged.
unsigned read_next_named(BufferView buffer, std::string_view name, size_t& cursor,
                         EntryView& entry) noexcept;

}  // namespace qx::sds
