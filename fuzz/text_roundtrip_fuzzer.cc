// Compression round trip: whatever compresses must expand to the input, in
// place and into a separate buffer alike; scrambling must undo itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qx/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One spare byte, so that even an empty input has an address (two null
  // pointers would be the clean-up call).
  std::vector<uint8_t> input(data, data + size);
  input.reserve(size + 1);
  unsigned n = static_cast<unsigned>(size);
  std::vector<uint8_t> out(size + 1);
  unsigned result = qxcompress(input.data(), out.data(), n);
  std::vector<uint8_t> in_place = input;
  in_place.reserve(size + 1);
  unsigned result_in_place = qxcompress(in_place.data(), in_place.data(), n);
  if (result != result_in_place) abort();
  if (size < 4 ? result != 1 : result == 1 || result == 3 || result > size) abort();
  if (result == 2 && in_place != input) abort();  // a failure in place leaves the input
  if (result >= 4) {
    if (std::memcmp(out.data(), in_place.data(), result) != 0) abort();
    void* expanded = nullptr;
    unsigned length = qxdecompressm(out.data(), &expanded, result);
    if (!expanded || length != size || std::memcmp(expanded, data, size) != 0) abort();
    std::free(expanded);
  }
  if (size) {
    std::vector<uint8_t> scrambled = input;
    encrypt(data[0], scrambled.data(), n);
    decrypt(data[0], scrambled.data(), n);
    if (scrambled != input) abort();
  }
  return 0;
}
