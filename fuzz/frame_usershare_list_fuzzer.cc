// Arbitrary bytes as the output of `net usershare list`: the share is found
// only on a line of its own, compared ignoring case, and nothing is read
// past the bytes given.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame/velshare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string output(reinterpret_cast<const char*>(data), size);
  bool found = qx::velshare::listed(output, qx::velshare::kShareName);
  // A line "velshare$" in any case, and nothing else, names it.
  bool expected = false;
  size_t at = 0;
  while (at <= output.size() && !expected) {
    size_t nl = output.find('\n', at);
    std::string line = output.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    for (char& c : line) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    expected = line == qx::velshare::kShareName;
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  if (found != expected) std::abort();
  return 0;
}
