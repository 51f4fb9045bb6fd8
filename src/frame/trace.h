// The debug trace behind VelTrace, DbgWrite and DbgHexDump. Everything here
// talks to the trace service directly, never through the exported entries.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Traced under the module name when a caller's address cannot be read.
inline constexpr const char* kTraceSuppressed = "ERROR-->DbgWrite has produced an exception, DbgWrite suppressed";

// One record to the trace service; `text` travels as an argument, never as
// a format, so a '%' in it is not read as a conversion.
void trace_text(const char* component, const char* text) noexcept;

// DbgWrite's work: format, split, trace under the module name.
void debug_write(const char* format, va_list args) noexcept;

// DbgHexDump's work.
void hex_dump(const char* title, const void* data, size_t length) noexcept;

// DbgWrite's split: carriage returns and tabs removed, pieces before each of
// at most 99 newlines (empty ones dropped), then the rest if not empty.
std::vector<std::string> trace_pieces(std::string_view text);

// One 67-character hex dump line for up to 16 bytes at `offset`.
std::string hex_dump_line(size_t offset, const unsigned char* bytes, size_t count);

}  // namespace qx
