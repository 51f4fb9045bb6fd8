/*
 * Scrambles a buffer in place as a chain: each byte, rotated left one bit, is XORed with the
 * previous output byte, and the key stands in before the first. unscramble reverses these steps.
 */
#include "text/scramble.h"

namespace qx::text {
namespace {
unsigned char rotate_left(unsigned char b) { return static_cast<unsigned char>((b << 1) | (b >> 7)); }
unsigned char rotate_right(unsigned char b) { return static_cast<unsigned char>((b >> 1) | (b << 7)); }
}  // namespace

void scramble(unsigned char key, unsigned char* buffer, size_t length) {
  unsigned char running = key;
  for (size_t i = 0; i < length; ++i) {
    running = static_cast<unsigned char>(running ^ rotate_left(buffer[i]));
    buffer[i] = running;
  }
}

void unscramble(unsigned char key, unsigned char* buffer, size_t length) {
  unsigned char previous = key;
  for (size_t i = 0; i < length; ++i) {
    unsigned char scrambled = buffer[i];
    // The chain is read from the scrambled byte, not the restored one: with key 1, byte 0x80
    // scrambles to 0x00 and comes back as 0x80.
    buffer[i] = rotate_right(static_cast<unsigned char>(scrambled ^ previous));
    previous = scrambled;
  }
}

}  // namespace qx::text
