// The catalogue lookup behind qximsgv and its accessors, for the entry
// points and the output routes of this family. Those that read catalogue
// state take the output lock themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx::msg {

// Looks `code` up and fills `area` (`size` bytes: 80 or 512) as qximsgv does.
uint32_t lookup_message(uint32_t code, char* area, size_t size, const intptr_t* inserts);

// QX_get_msg: the text at `offset` of the current catalogue into the
// process-wide text buffer; false when there is none.
bool load_text(uint32_t offset);

// The facility record and message entry accessors, under the lock.
const unsigned char* facility_record(int facility);
const unsigned char* message_entry(const unsigned char* record, int number);

// Whether text[1] is the letter of `severity`; severities 5 to 7 match any
// text. A null or empty text matches none of the others.
bool severity_matches(const char* text, int severity) noexcept;

// Writes entry `index` of the I/O error table into `area` at the current text
// size; false, writing nothing, for an index outside the table.
bool write_io_error(char* area, int index, const char* argument);

// The text of a filled area without its trailing blanks; position 0 stays.
std::string_view trimmed_area(const char* area, size_t size) noexcept;

}  // namespace qx::msg
