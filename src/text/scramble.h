// One-byte-keyed chained scrambling of short buffers. It hides text from a
// casual look and nothing more.
#pragma once

#include <cstddef>

namespace qx::text {

void scramble(unsigned char key, unsigned char* buffer, size_t length);
void unscramble(unsigned char key, unsigned char* buffer, size_t length);

}  // namespace qx::text
