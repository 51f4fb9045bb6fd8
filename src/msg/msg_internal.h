// What the message family offers the other families: the only header of this
// folder they include. The report call is QXmsgf for the library's own code,
// without the exported entry point and its variable argument list; the
// catalogue lookup, codes and conversions are for families that build a text
// of their own (the signal manager's report prepared for a handler, the
// database feedback texts).
#pragma once

#include <cstdint>
#include <span>

#include "msg/catalogue.h"
#include "msg/conversion.h"
#include "msg/formatter.h"
#include "msg/lookup.h"
#include "msg/message_code.h"
#include "msg/message_output.h"

namespace qx::msg {

// Reports `code` from `source` and `line` as QXmsgf does, with the words of
// `inserts` (at most QX_MSG_INSERTS are read); the low byte of `flags`, the
// insert count, is taken from the span. errno as it stood on entry is the
// one a QX_MSGF_ERRNO report prints. A report that cannot be made (no
// memory) is lost: the caller's own result stands.
void report(int line, const char* source, uint32_t code, uint32_t flags,
            std::span<const intptr_t> inserts = {}) noexcept;

// The same for a text formatted by the caller (QX_MSGF_PREFORMATTED).
void report_text(int line, const char* source, uint32_t code, uint32_t flags, const char* text) noexcept;

}  // namespace qx::msg
