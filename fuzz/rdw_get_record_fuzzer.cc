// get_record over arbitrary bytes. The first byte chooses how many buffers
// (0 to 8) are passed; each is exactly as large as the format allows for one
// field, so a store past what a length word may claim shows up under ASan.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "memory_stream.h"
#include "qx/rdw.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int count = data[0] % 9;
  qxfuzz::Span span{data + 1, size - 1, 0};
  FILE* f = qxfuzz::open_span(&span);
  if (!f) return 0;
  // Each buffer holds the largest field a record can carry: L <= 32767 and
  // L = 2 + 2 + length for a record of one field.
  std::vector<std::vector<char>> buffers(8, std::vector<char>(QX_RDW_MAX_LENGTH - 3));
  char* b[8];
  for (int i = 0; i < 8; ++i) b[i] = buffers[static_cast<size_t>(i)].data();
  for (int rounds = 0; rounds < 64; ++rounds) {
    int rc = 0;
    switch (count) {
      case 0: rc = get_record(f, nullptr); break;
      case 1: rc = get_record(f, b[0], nullptr); break;
      case 2: rc = get_record(f, b[0], b[1], nullptr); break;
      case 3: rc = get_record(f, b[0], b[1], b[2], nullptr); break;
      case 4: rc = get_record(f, b[0], b[1], b[2], b[3], nullptr); break;
      default: rc = get_record(f, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], nullptr); break;
    }
    if (rc != 0) break;
  }
  std::fclose(f);
  return 0;
}
