// NewProcessParse on any text: it cuts the text in place and must keep every
// out pointer inside it (or on its fixed "NULL command").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/proc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the function reads a NUL-terminated text
  std::string copy = text;
  uint32_t flags = 0;
  char *command = nullptr, *directory = nullptr, *title = nullptr, *error = nullptr;
  int rc = NewProcessParse(copy.data(), &flags, &command, &directory, &title, &error, 0);
  const char* begin = copy.data();
  const char* end = begin + copy.size();
  auto inside = [&](const char* p) { return p >= begin && p <= end; };
  if (rc == 0) {
    if (!inside(command) || !*command) std::abort();
    if ((flags & QX_LAUNCH_DIRECTORY) && !inside(directory)) std::abort();
    if ((flags & QX_LAUNCH_TITLE) && !inside(title)) std::abort();
  } else if (rc == QX_PARSE_NO_COMMAND && !inside(error)) {
    // -800 is also -(700 + 100): a wrong 100th word points into the text.
    if (std::strcmp(error, "NULL command") != 0) std::abort();
  } else {
    if (rc > -701 || !inside(error)) std::abort();
  }
  return 0;
}
