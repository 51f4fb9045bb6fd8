// Texts handed out for the life of the process: each distinct text is kept
// once and never changed or freed, so a caller on any thread may hold the
// pointer while others ask for new texts.
#pragma once

#include <string_view>

namespace qx {

// The kept copy of `text`, or null when it cannot be allocated.
const char* interned_text(std::string_view text) noexcept;

}  // namespace qx
