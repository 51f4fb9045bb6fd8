// QXstrncmp/QXstrncmpi on outside bytes: byte 0 and 1 are the wildcards,
// byte 2 splits the rest into subject and pattern. Both are copied to exact
// heap blocks so that any read past a length is seen.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qx/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  char one = static_cast<char>(data[0]), any = static_cast<char>(data[1]);
  size_t rest = size - 3;
  size_t split = rest ? data[2] % (rest + 1) : 0;
  std::unique_ptr<char[]> subject(new char[split ? split : 1]);
  std::unique_ptr<char[]> pattern(new char[rest - split ? rest - split : 1]);
  std::memcpy(subject.get(), data + 3, split);
  std::memcpy(pattern.get(), data + 3 + split, rest - split);
  int exact = QXstrncmp(subject.get(), pattern.get(), split, rest - split, one, any);
  int folded = QXstrncmpi(subject.get(), pattern.get(), split, rest - split, one, any);
  if ((exact != 0 && exact != 1) || (folded != 0 && folded != 1)) abort();
  return 0;
}
