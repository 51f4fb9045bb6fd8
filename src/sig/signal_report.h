// The manager's reports outside a signal handler, through the library's
// common message path.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qx::sig {

// The source name the reports carry (the system's own, kept as it stands).
inline constexpr const char* kSource = "common\\src\\qxsig";

// Facility 9, all FATAL.
inline constexpr uint32_t kSignalCaught = 0x0809800Cu;  // the signal's row text
inline constexpr uint32_t kManagerError = 0x08098014u;  // a text and a value
inline constexpr uint32_t kNoMemory = 0x0809801Cu;      // no inserts
inline constexpr uint32_t kProcessName = 0x08098024u;   // the name and the process id

// Reports `code` with its inserts; the insert count is added to `flags`.
void report(int line, uint32_t code, uint32_t flags, std::initializer_list<intptr_t> inserts = {}) noexcept;

// Reports a manager error (kManagerError) under the options word.
void report_error(int line, const char* text, intptr_t value) noexcept;

// 0x08098024 with the process name and id under the options word, when a
// name is set.
void report_process_name(int line) noexcept;

}  // namespace qx::sig
