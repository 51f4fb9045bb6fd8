// The simple wildcard compare behind QXstrcmp and friends.
#pragma once

#include <string_view>

namespace qx::text {

// 1 if `subject` matches `pattern` with the one-character wildcard `one` and
// the any-run wildcard `any`, else 0. With `fold`, literals compare after the
// C library's tolower.
int wildcard_match(std::string_view subject, std::string_view pattern, char one, char any, bool fold);

}  // namespace qx::text
