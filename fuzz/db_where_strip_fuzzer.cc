// The where-clause strip on arbitrary texts: a text it does not rewrite is
// left exactly as it stands; a rewritten one is shorter, starts with no
// blank, holds only pieces of the original, and reports "something left"
// exactly when it does; stripping twice changes nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/where_strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string stripped = text;
  bool left = qx::db::strip_where(stripped);
  if (left != (stripped.find_first_not_of(' ') != std::string::npos)) std::abort();
  if (text.size() > qx::db::kStripLimit) {
    if (!left || stripped != text) std::abort();
    return 0;
  }
  if (stripped == text || stripped.empty()) return 0;
  if (stripped.size() >= text.size()) std::abort();
  if (stripped[0] == ' ') std::abort();
  // What is left starts with a piece of the original (its first kept conjunct).
  size_t first_blank = stripped.find(' ');
  if (text.find(stripped.substr(0, first_blank)) == std::string::npos) std::abort();
  std::string again = stripped;
  qx::db::strip_where(again);
  if (again != stripped) std::abort();
  return 0;
}
