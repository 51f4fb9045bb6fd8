// Byte order and character set between host and network form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qx/sds.h"
#include "sds/host_form.h"

namespace {

// Network form puts the most significant byte first. On an LSB-first host each conversion
// therefore reverses the bytes, and the two directions undo each other.
TEST(SdsConversions, IntegersSwapOnALeastSignificantFirstHost) {
  ASSERT_TRUE(qx::sds::host_is_lsb_first());  // every Linux host we build for
  EXPECT_EQ(Sds_ulHost2Net(0x01020304u), 0x04030201u);
  EXPECT_EQ(Sds_ulNet2Host(0x04030201u), 0x01020304u);
  EXPECT_EQ(Sds_usHost2Net(0xA1B2), 0xB2A1);
  EXPECT_EQ(Sds_usNet2Host(0xB2A1), 0xA1B2);
  // Checks the layout in memory itself rather than only the numeric value.
  const uint32_t v = Sds_ulHost2Net(0xDEADBEEFu);
  unsigned char bytes[4];
  std::memcpy(bytes, &v, 4);
  EXPECT_EQ(bytes[0], 0xDE);  // most significant byte first in memory
  EXPECT_EQ(bytes[3], 0xEF);
}

// On an ASCII host the text converters leave the bytes unchanged, and they take a null pointer
// without crashing.
TEST(SdsConversions, TextPassesUnchangedOnAnAsciiHost) {
  ASSERT_FALSE(qx::sds::host_is_ebcdic());
  char text[] = "Hello [world] ^~ 123";
  Sds_szHost2Net(text);
  EXPECT_STREQ(text, "Hello [world] ^~ 123");
  Sds_Net2Host(text, static_cast<uint32_t>(std::strlen(text)));
  EXPECT_STREQ(text, "Hello [world] ^~ 123");
  Sds_szHost2Net(nullptr);
  Sds_Net2Host(nullptr, 5);
}

// Each case converts one byte in place and compares it with the expected code. The table covers
// letters, digits, punctuation, controls and bytes above 0x7F.
TEST(SdsEbcdicTables, AsciiToEbcdicIsTheLibrarysOneTable) {
  struct Case {
    unsigned char ascii, ebcdic;
  } cases[] = {
      {'A', 0xC1}, {'Z', 0xE9}, {'a', 0x81}, {'z', 0xA9}, {'0', 0xF0}, {'9', 0xF9},
      {' ', 0x40}, {'@', 0x7C}, {'!', 0x5A}, {'|', 0x6A}, {0x00, 0x00}, {'\n', 0x25},
      {'[', 0xAD}, {']', 0xBD}, {'^', 0x5F},   // the bracket and circumflex variants
      {0x1C, 0x22}, {0x1E, 0x1E},              // one moved control, the other as code page 037
      {0x80, 0x80}, {0xFF, 0xFF},              // beyond the 128-entry table: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ascii));
    unsigned char b = c.ascii;
    qx::sds::ascii_to_ebcdic(&b, 1);
    EXPECT_EQ(b, c.ebcdic);
  }
}

// Bytes with an ASCII graphic come back as that character, 0x00 stays 0, and the rest become a
// space.
TEST(SdsEbcdicTables, EbcdicToAsciiKeepsGraphicsAndBlanksTheRest) {
  struct Case {
    unsigned char ebcdic, ascii;
  } cases[] = {
      {0x00, 0x00}, {0xC1, 'A'}, {0x81, 'a'}, {0xF5, '5'}, {0x4B, '.'}, {0x7D, '\''},
      {0x4F, '|'},  {0x6A, '|'}, {0xAD, '['}, {0xBD, ']'}, {0x5F, '^'}, {0xBA, ' '},
      {0x25, ' '},  {0x01, ' '}, {0xFF, ' '}, {0x9F, ' '},  // controls and non-ASCII letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ebcdic));
    unsigned char b = c.ebcdic;
    qx::sds::ebcdic_to_ascii(&b, 1);
    EXPECT_EQ(b, c.ascii);
  }
}

// Every printable ASCII byte from 0x20 to 0x7E must come back unchanged after both conversions, so
// no two of them can share one EBCDIC code.
TEST(SdsEbcdicTables, PrintableAsciiSurvivesTheRoundTrip) {
  for (int c = 0x20; c < 0x7F; ++c) {
    SCOPED_TRACE(c);
    unsigned char b = static_cast<unsigned char>(c);
    qx::sds::ascii_to_ebcdic(&b, 1);
    qx::sds::ebcdic_to_ascii(&b, 1);
    EXPECT_EQ(b, c);
  }
}

}  // namespace
