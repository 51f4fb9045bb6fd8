#include "sds/entry_reader.h"

#include <cstring>

#include "common/bytes.h"
#include "sds/host_form.h"
#include "sds/private_conversions.h"

namespace qx::sds {
namespace {

unsigned char ascii_lower(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

uint32_t minimum_value_length(unsigned char type) noexcept {
  switch (type) {
    case kTypeShort: return 2;
    case kTypeLong: return 4;
    case kTypeText: return 1;  // the 0 byte
    default: return 0;
  }
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

unsigned BufferView::inspect(size_t offset, EntryView& entry) const noexcept {
  const size_t end = total_ - kTerminatorSize;  // entries end where the terminator starts
  if (offset < kHeaderSize || offset > end) return kDamaged;
  const unsigned char* p = data_ + offset;
  if (load_be32(p) == 0) return offset == end ? kEndOfBuffer : kDamaged;
  if (end - offset < kEntryNameOffset) return kDamaged;

  const unsigned char flags = p[kEntryFlagsOffset];
  const uint32_t length = (flags & kFlagHeaderHost) ? load_host32(p) : load_be32(p);
  if (length < kEntryNameOffset + 1 || length > end - offset) return kDamaged;

  const auto* name = static_cast<const unsigned char*>(
      std::memchr(p + kEntryNameOffset, 0, length - kEntryNameOffset));
  if (!name) return kDamaged;
  const size_t name_length = static_cast<size_t>(name - (p + kEntryNameOffset));
  const uint32_t stored = static_cast<uint32_t>(length - kEntryNameOffset - name_length - 1);
  const unsigned char type = p[kEntryTypeOffset];
  if (stored < minimum_value_length(type)) return kDamaged;
  // A text value is handed out as a C string, so its 0 byte must be there.
  if (type == kTypeText && p[length - 1] != 0) return kDamaged;

  entry.offset = offset;
  entry.length = length;
  entry.type = type;
  entry.name = {reinterpret_cast<const char*>(p + kEntryNameOffset), name_length};
  entry.value = data_ + offset + kEntryNameOffset + name_length + 1;
  entry.stored_length = stored;
  return kOk;
}

void BufferView::header_to_host(const EntryView& entry) noexcept {
  unsigned char* p = data_ + entry.offset;
  if (p[kEntryFlagsOffset] & kFlagHeaderHost) return;
  Sds_szNet2Host(reinterpret_cast<char*>(p + kEntryNameOffset));  // its NUL was checked
  store_host32(p, entry.length);
  p[kEntryFlagsOffset] |= kFlagHeaderHost;
}

void BufferView::value_to_host(const EntryView& entry) noexcept {
  unsigned char* p = data_ + entry.offset;
  if (p[kEntryFlagsOffset] & kFlagValueHost) return;
  switch (entry.type) {
    case kTypeShort: store_host16(entry.value, load_be16(entry.value)); break;
    case kTypeLong: store_host32(entry.value, load_be32(entry.value)); break;
    case kTypeText: text_net_to_host(entry.value, entry.value_length()); break;
    default: return;  // opaque: stays as it travelled, bit 1 stays clear
  }
  p[kEntryFlagsOffset] |= kFlagValueHost;
}

unsigned find_first(BufferView buffer, std::string_view name, bool convert_value,
                    EntryView& found) noexcept {
  size_t cursor = 0;
  for (;;) {
    size_t offset = cursor ? cursor : kHeaderSize;
    EntryView entry;
    unsigned rc = buffer.inspect(offset, entry);
    if (rc == kEndOfBuffer) return kNotFound;
    if (rc != kOk) return rc;
    buffer.header_to_host(entry);
    if (same_name(entry.name, name)) {
      if (convert_value) buffer.value_to_host(entry);
      found = entry;
      return kOk;
    }
    cursor = entry.next();
  }
}

unsigned read_next(BufferView buffer, size_t& cursor, size_t name_capacity,
                   EntryView& entry) noexcept {
  size_t offset = cursor ? cursor : kHeaderSize;
  EntryView e;
  if (unsigned rc = buffer.inspect(offset, e); rc != kOk) return rc;
  if (e.name.size() >= name_capacity) return kNameTooLong;
  buffer.header_to_host(e);
  buffer.value_to_host(e);
  cursor = e.next();
  entry = e;
  return kOk;
}

unsigned read_next_named(BufferView buffer, std::string_view name, size_t& cursor,
                         EntryView& entry) noexcept {
  size_t offset = cursor ? cursor : kHeaderSize;
  for (;;) {
    EntryView e;
    unsigned rc = buffer.inspect(offset, e);
    if (rc == kEndOfBuffer) return kNotFound;
    if (rc != kOk) return rc;
    buffer.header_to_host(e);
    if (same_name(e.name, name)) {
      buffer.value_to_host(e);
      cursor = e.next();
      entry = e;
      return kOk;
    }
    offset = e.next();
  }
}

}  // namespace qx::sds
