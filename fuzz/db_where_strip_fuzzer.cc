// The where-clause strip on arbitrary texts: it never grows the text, never
// leaves leading blanks, and reports "something left" exactly when it does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/where_strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string stripped = text;
  bool left = qx::db::strip_where(stripped);
  if (text.size() > qx::db::kStripLimit) {
    if (!left || stripped != text) std::abort();
    return 0;
  }
  if (stripped.size() > text.size()) std::abort();
  if (left != (stripped.find_first_not_of(' ') != std::string::npos)) std::abort();
  if (!stripped.empty() && stripped[0] == ' ') std::abort();
  return 0;
}
