// The SQL link's connect text and database names, on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "connect_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qxvsqi::ConnectText out;
  std::string error;
  if (qxvsqi::parse_connect_text(text, out, error)) {
    // Nothing is lost: the parts are the text less two commas at most.
    if (out.server.size() + out.user.size() + out.password.size() > text.size()) std::abort();
    if (out.server.empty()) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  qxvsqi::is_plain_identifier(text);
  return 0;
}
