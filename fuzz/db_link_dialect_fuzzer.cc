// The SQL link's readers of statement text: dialect translation, statement
// kinds and the INSERT shape split, on arbitrary bytes for both engines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dialect.h"
#include "insert_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (qxvsqi::Engine engine : {qxvsqi::Engine::kSqlite, qxvsqi::Engine::kPostgres}) {
    std::string out = qxvsqi::translate_statement(text, engine);
    // Text without a 0 is only ever rewritten as a whole transaction word.
    if (text.find('0') == std::string_view::npos && out != text && out.size() > 15) std::abort();
    qxvsqi::statement_kind(text, engine);
    qxvsqi::has_more_than_blanks(text, engine);
  }
  qxvsqi::InsertShape shape;
  if (qxvsqi::split_insert(text, shape) && shape.shape.find('?') == std::string::npos) std::abort();
  return 0;
}
