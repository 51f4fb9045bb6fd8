// qxdecompress and qxdecompressm on outside bytes: no read past the input,
// no write past the announced length, and both give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qx/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> input(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(input.get(), data, size);
  void* buffer = nullptr;
  unsigned length = qxdecompressm(input.get(), &buffer, static_cast<unsigned>(size));
  if (!buffer) return 0;  // out of memory
  std::unique_ptr<uint8_t[]> again(new uint8_t[length ? length : 1]);
  unsigned written = qxdecompress(input.get(), again.get(), static_cast<unsigned>(size));
  if (written != length || std::memcmp(buffer, again.get(), length) != 0) abort();
  std::free(buffer);
  return 0;
}
