// GetColData over arbitrary text: NAME \0 HEADER \0 DATA. The destination is
// exactly as large as the data line, the most a value can take.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/rdw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t a = input.find('\0');
  size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
  std::string name = input.substr(0, a);
  std::string header = a == std::string::npos ? "" : input.substr(a + 1, b - a - 1);
  std::string line = b == std::string::npos ? "" : input.substr(b + 1);
  line = line.c_str();  // the line ends at its first NUL, as a C string does
  char* destination = static_cast<char*>(std::malloc(line.size() + 1));
  if (!destination) return 0;
  std::memset(destination, 'u', line.size() + 1);
  int rc = GetColData(destination, name.c_str(), header.c_str(), line.c_str());
  if (rc >= 0) {
    if (static_cast<size_t>(rc) != std::strlen(destination)) std::abort();
    if (line.find(std::string(destination, static_cast<size_t>(rc))) == std::string::npos) std::abort();
  } else if (rc != -1 && rc != -2) {
    std::abort();
  }
  std::free(destination);
  return 0;
}
