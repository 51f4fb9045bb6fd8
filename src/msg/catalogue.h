// Message catalogues: finding the file on DPATH, mapping it once per process,
// and reading its index and texts without ever leaving the mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::msg {

constexpr size_t kHeaderSize = 160;
constexpr size_t kIndexEndOffset = 196;
constexpr size_t kRecordSize = 20;
constexpr size_t kEntrySize = 20;
constexpr size_t kMaxTextLength = 1023;
constexpr size_t kMaxPath = 255;

// A mapped catalogue file.
struct Mapping {
  std::string name;  // "QX_MSG_MAPPING" + the last 9 characters of the path
  const unsigned char* view = nullptr;
  size_t size = 0;
};

// Where one message was found.
struct Found {
  const unsigned char* record = nullptr;  // the facility record
  const unsigned char* entry = nullptr;   // the message entry
  std::string_view facility_name;
};

// The path of the catalogue for `facility` on the directories of DPATH, or
// null. Also sets the diagnostic flag from QX_QXIDEBUG. The DPATH text is
// read, never split in place. A path found earlier is given again without a
// new search while DPATH keeps its value and the catalogue stays mapped.
// The result is valid until the next search.
const std::string* find_catalogue_path(int facility);

// Makes the mapping for `path` current, mapping the file on first use.
// Returns false (and changes nothing) when the file cannot be mapped.
bool map_catalogue(const std::string& path);

// The current mapping, or nullptr.
const Mapping* current_catalogue() noexcept;

// The facility record for `facility` in the current catalogue, or nullptr.
// Records that would reach past the index end or the file are not found.
const unsigned char* find_facility(int facility) noexcept;

// The entry `number` in a facility record of the current catalogue, or
// nullptr; entries past the end of the file are not read.
const unsigned char* find_entry(const unsigned char* record, int number) noexcept;

// The NUL-terminated text at `offset` of the current catalogue, if it ends
// within the file and within 1023 characters.
std::optional<std::string_view> text_at(uint32_t offset) noexcept;

// Whether the diagnostic flag was set by the last path search.
bool diagnostics_on() noexcept;

// Current text size of the lookup, 80 or 512.
size_t text_size() noexcept;
void set_text_size(size_t size) noexcept;

// The raw text of the last message found (1024 bytes).
char* text_buffer() noexcept;

// Unmaps every catalogue of the process; the list starts empty again.
void release_catalogues() noexcept;

}  // namespace qx::msg
