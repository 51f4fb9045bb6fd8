/*
 * Whole-buffer operations: building from a list, freeing, sizing, appending, merging and lookups.
 * Each lookup runs check_header, then hands the entry reader a BufferView bounded by the header's
 * total. The reader converts headers and values to host form in place as it goes, so even lookups
 * write to the buffer. Cursors given to callers are addresses inside the buffer, and cursor_offset
 * turns them back into offsets, with null meaning the first entry.
 */
#include "sds/buffer_ops.h"

#include <cstring>

#include "common/bytes.h"
#include "sds/buffer_format.h"
#include "sds/entry_reader.h"
#include "sds/entry_writer.h"
#include "sds/list.h"
#include "sds/memory.h"
#include "sds/small_copy.h"

namespace qx::sds {
namespace {

// Only the header is written here; every caller writes the zero terminator itself after the
// entries.
void write_empty_header(unsigned char* out, uint32_t total) noexcept {
  std::memcpy(out, kEyeCatcher, sizeof kEyeCatcher);
  store_be32(out + kVersionOffset, kVersion);
  store_be32(out + kTotalOffset, total);
}

// Turns a caller's cursor (null, or an address inside the buffer) into an
// offset; an address before the buffer or past its total is not an entry.
bool cursor_offset(const void* cursor, const BufferView& buffer, size_t& offset) noexcept {
  // Offset 0 makes the readers start at the first entry, just past the 16-byte header.
  if (!cursor) {
    offset = 0;
    return true;
  }
  auto at = reinterpret_cast<uintptr_t>(cursor);
  auto base = reinterpret_cast<uintptr_t>(buffer.data());
  // For example, with base 1000 and total 40, cursors 1016 to 1040 pass and 1010 fails; a cursor
  // at the terminator (1036) lets the walk report its end.
  if (at < base + kHeaderSize || at - base > buffer.total()) return false;
  offset = at - base;
  return true;
}

void hand_out(const EntryView& entry, uint32_t* data_length, unsigned char* type,
              void** data) noexcept {
  *data_length = entry.value_length();
  if (type) *type = entry.type;
  if (data) *data = entry.value;
}

}  // namespace

unsigned create_buffer(SDS_LIST* list, uint32_t* size, void** buffer) noexcept {
  if (!list) return kNullList;
  if (!size || !buffer) return kNullArgument;
  // Sizes are summed in 64 bits so that many nodes cannot wrap the sum before the 32-bit check; an
  // empty list gives a 20-byte buffer of header and terminator.
  uint64_t total = kEmptySize;
  for (SDS_LIST_NODE* node = list->first_p; node; node = node->next_p) total += node->size;
  if (total > UINT32_MAX) return kNoMemory;
  auto* out = static_cast<unsigned char*>(allocate(total));
  if (!out) return kNoMemory;
  write_empty_header(out, static_cast<uint32_t>(total));
  unsigned char* at = out + kHeaderSize;
  for (SDS_LIST_NODE* node = list->first_p; node; node = node->next_p) {
    copy_small(at, node_entry(node), node->size);
    at += node->size;
  }
  store_be32(at, 0);
  *size = static_cast<uint32_t>(total);
  *buffer = out;
  return kOk;
}

unsigned free_buffer(void* buffer) noexcept {
  if (!buffer) return kNullArgument;
  // Only the eye-catcher is checked before release; the version and total are not looked at.
  if (std::memcmp(buffer, kEyeCatcher, sizeof kEyeCatcher) != 0) return kNotSds;
  release(buffer);
  return kOk;
}

unsigned how_big(uint32_t* size, const void* buffer, size_t capacity) noexcept {
  if (!size || !buffer) return kNullArgument;
  uint32_t total = 0;
  if (unsigned rc = check_header(static_cast<const unsigned char*>(buffer), capacity, total);
      rc != kOk) {
    return rc;
  }
  *size = total;
  return kOk;
}

unsigned buffer_version(uint32_t* version, const void* buffer) noexcept {
  if (!buffer) return kNullArgument;
  const auto* p = static_cast<const unsigned char*>(buffer);
  if (std::memcmp(p, kEyeCatcher, sizeof kEyeCatcher) != 0) return kNotSds;
  const uint32_t v = load_be32(p + kVersionOffset);
  // The version read is stored even when it differs, so a caller given kBadVersion can see what
  // was found.
  if (version) *version = v;
  return v == kVersion ? kOk : kBadVersion;
}

unsigned append_entry(const char* name, uint32_t data_length, const void* data,
                      unsigned char type, void** buffer, uint32_t* size) noexcept {
  if (unsigned rc = check_entry_arguments(name, data_length, data, type); rc != kOk) return rc;
  if (!buffer || !size) return kNullArgument;
  uint32_t old_total = 0;
  // The capacity is unknown here, so the header's total is all that bounds the buffer.
  if (unsigned rc = how_big(&old_total, *buffer, kUnknownCapacity); rc != kOk) return rc;

  const size_t name_length = std::strlen(name);
  const uint32_t grow = entry_size(name_length, data_length, type);
  const uint64_t new_total = uint64_t{old_total} + grow;
  // A zero size from entry_size and a total beyond 32 bits both take the no-memory path, just as a
  // failed reallocation does.
  void* grown = (grow == 0 || new_total > UINT32_MAX) ? nullptr : reallocate(*buffer, new_total);
  if (!grown) {
    // The caller's pointer is replaced by null, so the old buffer would be
    // lost; it is released here rather than leaked.
    release(*buffer);
    *buffer = nullptr;
    *size = 0;
    return kNoMemory;
  }
  auto* out = static_cast<unsigned char*>(grown);
  // The new entry overwrites the old terminator: an empty 20-byte buffer given a 16-byte entry
  // gets it at offset 16, a new terminator at 32 and a total of 36.
  write_entry(out + old_total - kTerminatorSize, name, name_length, data_length, data, type);
  store_be32(out + new_total - kTerminatorSize, 0);
  store_be32(out + kTotalOffset, static_cast<uint32_t>(new_total));
  *buffer = out;
  *size = static_cast<uint32_t>(new_total);
  return kOk;
}

unsigned merge_buffers(const void* first, const void* second, uint32_t* size,
                       void** buffer) noexcept {
  if (!size || !buffer) return kNullArgument;
  uint32_t first_total = 0;
  uint32_t second_total = 0;
  if (unsigned rc = how_big(&first_total, first, kUnknownCapacity); rc != kOk) return rc;
  if (unsigned rc = how_big(&second_total, second, kUnknownCapacity); rc != kOk) return rc;
  // One header and one terminator are dropped: totals of 36 and 28 merge into 36 + 28 - 16 - 4 =
  // 44 bytes.
  const uint64_t total = uint64_t{first_total} + second_total - kHeaderSize - kTerminatorSize;
  void* block = total > UINT32_MAX ? nullptr : allocate(total);
  if (!block) {
    *size = 0;
    *buffer = nullptr;
    return kNoMemory;
  }
  auto* out = static_cast<unsigned char*>(block);
  // The first buffer gives its header and entries but not its terminator; the second gives its
  // entries and terminator but not its header. Entries are copied as they are, and their flags
  // still record which are already in host form.
  const size_t first_part = first_total - kTerminatorSize;
  std::memcpy(out, first, first_part);
  std::memcpy(out + first_part, static_cast<const unsigned char*>(second) + kHeaderSize,
              second_total - kHeaderSize);
  // The header copied from the first buffer still holds that buffer's total, so it is overwritten
  // with the merged one.
  store_be32(out + kTotalOffset, static_cast<uint32_t>(total));
  *size = static_cast<uint32_t>(total);
  *buffer = out;
  return kOk;
}

unsigned get_entry(const char* name, void* buffer, size_t capacity, uint32_t* data_length,
                   void** data) noexcept {
  if (!name || !buffer || !data_length) return kNullArgument;
  auto* bytes = static_cast<unsigned char*>(buffer);
  uint32_t total = 0;
  if (unsigned rc = check_header(bytes, capacity, total); rc != kOk) return rc;
  EntryView entry;
  // The value is converted to host form only when the caller asks for it; a size-only query leaves
  // it as stored.
  if (unsigned rc = find_first(BufferView(bytes, total), name, data != nullptr, entry); rc != kOk) {
    return rc;
  }
  if (!data) {
    *data_length = entry.stored_length;  // counts a text's 0 byte
    return kOk;
  }
  *data_length = entry.value_length();
  *data = entry.value;
  return kOk;
}

// The common start of a walk: the buffer's header checked and the cursor
// turned into an offset inside its entries.
unsigned start_walk(void* buffer, size_t capacity, void** cursor, BufferView& view, size_t& offset) noexcept {
  if (!buffer || !cursor) return kNullArgument;
  auto* bytes = static_cast<unsigned char*>(buffer);
  uint32_t total = 0;
  if (unsigned rc = check_header(bytes, capacity, total); rc != kOk) return rc;
  view = BufferView(bytes, total);
  // A cursor outside the buffer's entries is reported as damage rather than as a missing entry.
  if (!cursor_offset(*cursor, view, offset)) return kDamaged;
  return kOk;
}

unsigned get_entries(char* name, size_t name_capacity, void* buffer, size_t capacity,
                     uint32_t* data_length, unsigned char* type, void** data,
                     void** cursor) noexcept {
  if (!name || !data_length) return kNullArgument;
  BufferView view(nullptr, 0);
  size_t offset = 0;
  if (unsigned rc = start_walk(buffer, capacity, cursor, view, offset); rc != kOk) return rc;
  EntryView entry;
  // The name needs room for its NUL as well, or the result is kNameTooLong and the cursor stays
  // put; at the end of the buffer this gives kEndOfBuffer rather than kNotFound.
  if (unsigned rc = read_next(view, offset, name_capacity, entry); rc != kOk) return rc;
  std::memcpy(name, entry.name.data(), entry.name.size());
  name[entry.name.size()] = '\0';
  hand_out(entry, data_length, type, data);
  *cursor = static_cast<unsigned char*>(buffer) + offset;
  return kOk;
}

unsigned get_named_entries(const char* name, void* buffer, size_t capacity,
                           uint32_t* data_length, unsigned char* type, void** data,
                           void** cursor) noexcept {
  if (!name || !data_length) return kNullArgument;
  BufferView view(nullptr, 0);
  size_t offset = 0;
  if (unsigned rc = start_walk(buffer, capacity, cursor, view, offset); rc != kOk) return rc;
  EntryView entry;
  // Unlike the unnamed walk, running out of entries here gives kNotFound.
  if (unsigned rc = read_next_named(view, name, offset, entry); rc != kOk) return rc;
  hand_out(entry, data_length, type, data);
  *cursor = static_cast<unsigned char*>(buffer) + offset;
  return kOk;
}

namespace {
// Searches from the first entry (null cursor) and trusts the header's total. The type is checked
// before the destination, so a 16-bit entry asked for by SdsGetNamedLong gives kWrongType even
// when the destination is null.
unsigned get_named_integer(const char* name, void* buffer, void* destination,
                           unsigned char type, size_t width) noexcept {
  uint32_t length = 0;
  unsigned char found_type = 0;
  void* value = nullptr;
  void* cursor = nullptr;
  if (unsigned rc = get_named_entries(name, buffer, kUnknownCapacity, &length, &found_type, &value,
                                      &cursor);
      rc != kOk) {
    return rc;
  }
  if (found_type != type) return kWrongType;
  if (!destination) return kNullArgument;
  // read_next_named has already converted the value to host form, so the bytes copied are in host
  // order.
  std::memcpy(destination, value, width);
  return kOk;
}
}  // namespace

unsigned SdsGetNamedLong(const char* name, void* buffer, void* destination) noexcept {
  return get_named_integer(name, buffer, destination, kTypeLong, 4);
}

unsigned SdsGetNamedShort(const char* name, void* buffer, void* destination) noexcept {
  return get_named_integer(name, buffer, destination, kTypeShort, 2);
}

}  // namespace qx::sds
