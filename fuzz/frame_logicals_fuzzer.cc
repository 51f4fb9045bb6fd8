// Arbitrary bytes as the logicals file: every lookup answers with a value or
// "not defined", and the copy and the shared text always agree.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qx/qxvenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char templ[] = "/tmp/qxfuzzlog.XXXXXX";
    std::string d = mkdtemp(templ) ? templ : "/tmp";
    unsetenv("QX_FUZZ_A");
    unsetenv("QX_FUZZ_B");
    return d;
  }();
  // Two files in turn: a file named anew is read at once, not a second later.
  static bool second = false;
  second = !second;
  std::string path = dir + (second ? "/b" : "/a");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  setenv("QX_LOGICALS_FILE", path.c_str(), 1);
  for (const char* name : {"QX_FUZZ_A", "QX_FUZZ_B", "A", "export", ""}) {
    char buffer[64];
    long length = qxvenv_logical_copy(name, buffer, sizeof buffer);
    const char* shared = qxvenv_logical(name);
    if ((length < 0) != (shared == nullptr)) abort();
    if (shared && (std::strlen(shared) > static_cast<size_t>(length) ||
                   std::strncmp(shared, buffer, sizeof buffer - 1) != 0))
      abort();
  }
  return 0;
}
