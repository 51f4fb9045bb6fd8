// Where the record-file family sends its reports. Production goes to the
// message family's report, as QXmsgf would; tests and fuzzers may install
// their own sink to see codes and inserts without depending on the
// catalogue texts.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "qx/msg.h"

namespace qx::rdw {

// Source names the reports carry (the system's own, kept as they stand).
inline constexpr const char* kRecordSource = "common\\src\\dordwio";
inline constexpr const char* kNamedSource = "common\\src\\rdw";
inline constexpr const char* kPathSource = "common\\src\\qxddcpth";

// Flags: standard error, kept off the console, plus the insert count.
inline constexpr uint32_t kQuietFlags = QX_MSGF_LINE | QX_MSGF_NOCONSOLE;
// The same for a failing read or write of the system, whose error text
// (errno) follows the message.
inline constexpr uint32_t kQuietErrnoFlags = kQuietFlags | QX_MSGF_ERRNO;
// Standard error and operator console.
inline constexpr uint32_t kConsoleFlags = QX_MSGF_LINE | QX_MSGF_CONSOLE;
static_assert(kQuietFlags == 0x9000 && kConsoleFlags == 0xC000);

using ReportSink = void (*)(int line, const char* source, uint32_t code, uint32_t flags,
                            const intptr_t* inserts, int count);

// Reports `code` with up to three inserts; the insert count is added to
// `base_flags`.
void report(int line, const char* source, uint32_t code, uint32_t base_flags,
            std::initializer_list<intptr_t> inserts = {}) noexcept;

// Replaces the sink (null restores the message family's report); returns the previous one.
ReportSink set_report_sink(ReportSink sink) noexcept;

}  // namespace qx::rdw
