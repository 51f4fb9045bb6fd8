// ValidId: identifiers may hold no blank, quote, percent, apostrophe or
// wildcard.
#pragma once

namespace qx {

// 1 when acceptable (a null id is), else 0. `length` below 1 examines the
// whole text; a positive length examines at most that many characters and
// never reads past the text's NUL.
int valid_id(const char* id, int length) noexcept;

}  // namespace qx
