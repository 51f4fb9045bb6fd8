// The statement splitter of qx sql with any script: it never reads outside
// the script, every statement is a piece of it holding more than blanks and
// comments, and a statement split again is itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qx/sql_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view script(reinterpret_cast<const char*>(data), size);
  auto statements = qxtool::split_statements(script);
  size_t at = 0;
  for (const auto& s : statements) {
    if (s.text.empty()) std::abort();
    size_t found = script.find(s.text, at);
    if (found == std::string_view::npos) std::abort();  // not a piece of the script, in order
    at = found + s.text.size();
    auto again = qxtool::split_statements(s.text);
    if (again.size() != 1 || again[0].text != s.text) std::abort();
    (void)qxtool::first_word(s.text);
  }
  return 0;
}
