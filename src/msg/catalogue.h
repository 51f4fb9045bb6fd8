// Message catalogues: finding the file on DPATH, keeping one private copy of
// it per process, and reading its index and texts without ever leaving that
// copy.
//
// A catalogue is outside input that may change on disk while a process uses
// it (a `cp` over an installed file truncates it first). A shared mapping of
// the file would fault (SIGBUS) on a page the file no longer has, so each
// process reads the small file once into an anonymous mapping of its own,
// made read-only, and reads only that. What a process sees after the file
// changes: the copy it read, until a lookup that comes at least a second
// after the last check finds the file's identity (device, inode, size,
// modification and change time) different; the file is then read again and
// the new copy serves from that lookup on. A file that has gone, cannot be
// read, is empty or too large leaves the old copy in use. Copies replaced
// this way stay readable until the library is unloaded, so that records and
// entries handed out by QX_get_facility and QX_get_msg_ptr never dangle.
//
// Every function here is called with output_lock() held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::msg {

inline constexpr size_t kMaxPath = 255;
// A catalogue larger than this is not read: the library's own are a few
// kilobytes, and offsets within one are 32-bit.
inline constexpr size_t kMaxCatalogueSize = size_t{16} << 20;

// The path of the catalogue for `facility` on the directories of DPATH (when
// DPATH is not defined, on default_search_path()), or null. Also sets the diagnostic flag from QX_QXIDEBUG. DPATH's value is
// copied once and the copy is searched. A path found earlier is given again
// without a new search while DPATH keeps its value and the catalogue is held.
// The result is valid until the next search.
const std::string* find_catalogue_path(int facility);

// Makes the catalogue named for `path` current, reading the file on first
// use and again when it changed (see above). Returns false, changing nothing,
// when a catalogue not held yet cannot be read.
bool map_catalogue(const std::string& path);

// The facility record for `facility` in the current catalogue, or nullptr.
// Records that would reach past the index end or the file are not found.
const unsigned char* find_facility(int facility) noexcept;

// The entry `number` in a facility record of any catalogue the process
// holds, or nullptr; entries past the end of the record's copy are not read.
const unsigned char* find_entry(const unsigned char* record, int number) noexcept;

// The facility record and the message entry of the current catalogue, as
// find_facility and find_entry give them, through an index built on the
// first lookup of each facility (a lookup then costs no walk of the records).
struct FoundMessage {
  const unsigned char* record = nullptr;
  const unsigned char* entry = nullptr;
};
FoundMessage find_message(int facility, int number) noexcept;

// The NUL-terminated text at `offset` of the current catalogue, if it ends
// within the copy and within 1023 characters.
std::optional<std::string_view> text_at(uint32_t offset) noexcept;

// Whether the diagnostic flag was set by the last path search.
bool diagnostics_on() noexcept;

// Current text size of the lookup, 80 or 512.
size_t text_size() noexcept;
void set_text_size(size_t size) noexcept;

// The process-wide text buffer that QX_get_msg fills (1024 bytes).
char* text_buffer() noexcept;

// The next use of each catalogue checks its file at once instead of waiting
// for its second to pass.
void recheck_catalogues_soon() noexcept;

// Drops every catalogue of the process; the list starts empty again.
void release_catalogues() noexcept;

}  // namespace qx::msg
