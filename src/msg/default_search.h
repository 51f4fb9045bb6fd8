// Where catalogues are looked for when the logical DPATH is not defined: the
// catalogue directory installed with this library, and nowhere else (never a
// build tree, never the current directory).
#pragma once

#include <string>

namespace qx::msg {

// The directories, separated by ";" as in DPATH: the installed catalogue
// directory found from the library file's own place (so that a prefix moved
// as a whole still finds its catalogues), then the configured one. The value
// is worked out once per process.
const std::string& default_search_path();

}  // namespace qx::msg
