// encrypt and decrypt: the chained one-byte scrambling.
#include <gtest/gtest.h>

#include <string>

#include "qx/text.h"

namespace {

TEST(Scramble, KnownBytes) {
  // r0 = key ^ rotl(p0), r1 = r0 ^ rotl(p1): 0x5A ^ 0x82 = 0xD8, 0xD8 ^ 0x03 = 0xDB.
  unsigned char bytes[] = {0x41, 0x81};
  EXPECT_EQ(encrypt(0x5A, bytes, 2), 0);
  EXPECT_EQ(bytes[0], 0xD8);
  EXPECT_EQ(bytes[1], 0xDB);
  // Decrypting with the same key restores both bytes in place.
  EXPECT_EQ(decrypt(0x5A, bytes, 2), 0);
  EXPECT_EQ(bytes[0], 0x41);
  EXPECT_EQ(bytes[1], 0x81);
}

TEST(Scramble, RoundTripsEveryKey) {
  // Every one of the 256 keys must change the text and then restore it, including null and high
  // bytes.
  const std::string plain("The quick brown fox\x00\xFF\x80", 22);
  for (int key = 0; key < 256; ++key) {
    SCOPED_TRACE(key);
    std::string text = plain;
    encrypt(static_cast<unsigned char>(key), text.data(), static_cast<unsigned>(text.size()));
    EXPECT_NE(text, plain);
    decrypt(static_cast<unsigned char>(key), text.data(), static_cast<unsigned>(text.size()));
    EXPECT_EQ(text, plain);
  }
}

// Bytes before the change at index 3 stay equal, and every byte from it on differs, since each
// output byte feeds the next.
TEST(Scramble, ChangeSpreadsForward) {
  std::string a = "abcdefgh", b = "abcXefgh";
  encrypt(7, a.data(), 8);
  encrypt(7, b.data(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    if (i < 3) EXPECT_EQ(a[i], b[i]);
    else EXPECT_NE(a[i], b[i]);
  }
}

// Length 0 leaves the byte untouched; a null buffer with length 5 returns 0 for both calls.
TEST(Scramble, ZeroLengthAndNull) {
  char byte = 'x';
  EXPECT_EQ(encrypt(1, &byte, 0), 0);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(encrypt(1, nullptr, 5), 0);
  EXPECT_EQ(decrypt(1, nullptr, 5), 0);
}

}  // namespace
