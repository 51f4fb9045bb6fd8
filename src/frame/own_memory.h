// Reads of the caller's memory that report an unreadable address instead of
// faulting: the trace entry points take addresses from their callers and
// promise to survive a bad one.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string>

namespace qx {

// Copies `length` bytes at `from` into `to`; false when any of them cannot be
// read.
bool read_own_memory(const void* from, void* to, size_t length) noexcept;

// Whether a zero-terminated run of `unit`-byte characters (1 for char,
// sizeof(wchar_t) for wide) can be read at `text`, up to its terminator or up
// to `max_units` characters, whichever comes first.
bool text_readable(const void* text, size_t unit, size_t max_units) noexcept;

// A copy of the text at `text`, or nothing when it cannot be read.
std::optional<std::string> read_own_text(const char* text);

// Whether every address that `format` makes printf read can be read: each
// %s and %ls text, up to its precision. `args` is consumed (pass a va_copy).
// Formats that would write (%n) or that number their arguments (%1$d) are
// refused, as is a conversion printf does not know.
bool format_arguments_readable(const char* format, va_list args) noexcept;

}  // namespace qx
