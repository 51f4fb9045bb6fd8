// The catalogue file layout, in one place for the reader, qxmsgc, qx msg and
// the tests. Little-endian; every offset counts from the start of the file.
//
//   0    header, 160 bytes; the lookup never reads it (qxmsgc writes a magic,
//        a format version and the facility count there)
//   160  the index: facility records laid one after another, each followed
//        by its message entries; a record numbered 0xFFFFFFFF ends it
//   ...  the NUL-terminated texts, the first record's first text lowest
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/msg.h"

namespace qx::msg::layout {

inline constexpr size_t kHeaderSize = 160;
inline constexpr size_t kIndexStart = kHeaderSize;

// What qxmsgc puts into the header; readers do not depend on it.
inline constexpr char kMagic[8] = {'Q', 'X', 'M', 'S', 'G', 'C', 'A', 'T'};
inline constexpr size_t kVersionOffset = 8;
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kFacilityCountOffset = 12;

// Facility record: name (12 bytes, NUL-terminated), number, message count.
inline constexpr size_t kRecordNameOffset = 0;
inline constexpr size_t kRecordNameSize = 12;
inline constexpr size_t kRecordNumberOffset = 12;
inline constexpr size_t kRecordCountOffset = 16;
inline constexpr size_t kRecordSize = 20;
inline constexpr uint32_t kIndexEndMark = 0xFFFFFFFFu;

// Message entry: number, insert order (12 bytes), text offset.
inline constexpr size_t kEntryNumberOffset = 0;
inline constexpr size_t kEntryOrderOffset = 4;
inline constexpr size_t kEntryOrderSize = 12;
inline constexpr size_t kEntryTextOffset = 16;
inline constexpr size_t kEntrySize = 20;

// The index end is read from the text offset of the first record's first
// entry: the texts follow the index, and that text lies lowest.
inline constexpr size_t kIndexEndOffset = kIndexStart + kRecordSize + kEntryTextOffset;
static_assert(kIndexEndOffset == 196);

// An insert order whose byte 0 is '0' means the natural order 1 to 12; in a
// list of insert numbers, '0' ends it early.
inline constexpr unsigned char kNaturalOrder = '0';

// A text holds at most this many characters before its NUL.
inline constexpr size_t kMaxTextLength = 1023;

// The public records describe the same bytes.
static_assert(sizeof(QX_FACILITY_RECORD) == kRecordSize);
static_assert(offsetof(QX_FACILITY_RECORD, name) == kRecordNameOffset);
static_assert(sizeof(QX_FACILITY_RECORD::name) == kRecordNameSize);
static_assert(offsetof(QX_FACILITY_RECORD, number) == kRecordNumberOffset);
static_assert(offsetof(QX_FACILITY_RECORD, count) == kRecordCountOffset);
static_assert(sizeof(QX_MSG_ENTRY) == kEntrySize);
static_assert(offsetof(QX_MSG_ENTRY, number) == kEntryNumberOffset);
static_assert(offsetof(QX_MSG_ENTRY, order) == kEntryOrderOffset);
static_assert(sizeof(QX_MSG_ENTRY::order) == kEntryOrderSize);
static_assert(offsetof(QX_MSG_ENTRY, text_offset) == kEntryTextOffset);
static_assert(kEntryOrderSize == QX_MSG_INSERTS);

}  // namespace qx::msg::layout
