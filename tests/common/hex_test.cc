// The one hex-digit table and its reader.
#include <gtest/gtest.h>

#include <string>

#include "common/hex.h"

namespace {

// Each row appends to a string already holding "x", so the check also shows that append_byte adds
// at the end rather than replacing; 0x09 keeps its leading zero and 0x0A and 0xA5 show letters
// come out as capitals.
TEST(Hex, WritesTwoCapitalDigitsPerByte) {
  struct Row {
    unsigned char byte;
    const char* digits;
  } rows[] = {{0x00, "00"}, {0x09, "09"}, {0x0A, "0A"}, {0xA5, "A5"}, {0x7F, "7F"}, {0xFF, "FF"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.digits);
    std::string out = "x";
    qx::hex::append_byte(out, row.byte);
    EXPECT_EQ(out, std::string("x") + row.digits);
  }
}

TEST(Hex, ReadsDigitPairsOfEitherCase) {
  std::string out;
  ASSERT_TRUE(qx::hex::decode("00aFfF7e", out));
  EXPECT_EQ(out, std::string("\x00\xAF\xFF\x7E", 4));
  out.clear();
  EXPECT_TRUE(qx::hex::decode("", out));
  EXPECT_EQ(out, "");
}

TEST(Hex, RefusesWhatIsNoDigitPair) {
  // Odd lengths, a non-digit in either half of a pair, a "0x" prefix, a leading space or sign, and
  // two bytes outside ASCII must all be refused.
  for (const char* text : {"0", "ABC", "0G", "G0", "zz", " 1", "-1", "0x", "\xC1\xC2"}) {
    SCOPED_TRACE(text);
    std::string out;
    EXPECT_FALSE(qx::hex::decode(text, out));
  }
}

}  // namespace
