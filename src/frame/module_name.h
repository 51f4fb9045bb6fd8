// The running program's module name, as trace lines are tagged with it.
#pragma once

#include <string_view>

namespace qx {

// The executable's file name without its directory, cut at its first '.',
// at most 15 characters; "DbgWrite" when it cannot be had. Filled on first
// use.
const char* module_name() noexcept;

// The rule above applied to a path, for tests and for the first fill.
void module_name_from_path(std::string_view path, char (&out)[16]) noexcept;

}  // namespace qx
