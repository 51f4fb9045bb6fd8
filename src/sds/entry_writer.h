// Building entries in network form, shared by the list and by appending to a
// packed buffer. Inline: lists are built an entry at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bytes.h"
#include "sds/buffer_format.h"
#include "sds/host_form.h"
#include "sds/private_conversions.h"
#include "sds/small_copy.h"

namespace qx::sds {

// Argument checks of a new entry, in their order: null name kNullArgument,
// empty name kEmptyName, null data kNullArgument, data length 0 (or below 2
// for a 16-bit, below 4 for a 32-bit integer, whose conversion would read past
// the caller's data) kZeroLength.
inline unsigned check_entry_arguments(const char* name, uint32_t data_length, const void* data,
                                      unsigned char type) noexcept {
  if (!name) return kNullArgument;
  if (!*name) return kEmptyName;
  if (!data) return kNullArgument;
  if (data_length == 0) return kZeroLength;
  if ((type == kTypeShort && data_length < 2) || (type == kTypeLong && data_length < 4)) {
    return kZeroLength;
  }
  return kOk;
}

// The entry's length for a name and value, or 0 when it does not fit in the
// 32-bit length word (which a buffer must also leave room beside).
inline uint32_t entry_size(size_t name_length, uint32_t data_length, unsigned char type) noexcept {
  const uint64_t size = uint64_t{kEntryNameOffset} + name_length + 1 + data_length +
                        (type == kTypeText ? 1 : 0);
  return size > UINT32_MAX - kEmptySize ? 0 : static_cast<uint32_t>(size);
}

// Writes the entry (entry_size bytes) at `out` in network form, flags 0.
inline void write_entry(unsigned char* out, const char* name, size_t name_length,
                        uint32_t data_length, const void* data, unsigned char type) noexcept {
  store_be32(out, entry_size(name_length, data_length, type));
  out[kEntryTypeOffset] = type;
  out[kEntryFlagsOffset] = 0;
  unsigned char* name_out = out + kEntryNameOffset;
  copy_small(name_out, name, name_length + 1);
  text_host_to_net(name_out, name_length);

  unsigned char* value = name_out + name_length + 1;
  copy_small(value, data, data_length);
  switch (type) {
    case kTypeShort: store_be16(value, load_host<uint16_t>(value)); break;
    case kTypeLong: store_be32(value, load_host<uint32_t>(value)); break;
    case kTypeText:
      Sds_Host2Net(reinterpret_cast<char*>(value), data_length);
      value[data_length] = 0;
      break;
    default: break;
  }
}

}  // namespace qx::sds
