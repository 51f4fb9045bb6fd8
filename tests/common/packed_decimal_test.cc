// The one packed-decimal reader both the database family and the SQL link use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/packed_decimal.h"

namespace {

struct Read {
  bool ok;
  std::string text;
};

Read read(const std::vector<unsigned char>& bytes, unsigned precision, unsigned scale) {
  std::string out(qx::packed::text_room(precision) + 1, '#');
  bool ok = qx::packed::to_text(bytes, precision, scale, out);
  out.resize(out.find('\0') == std::string::npos ? out.size() : out.find('\0'));
  return {ok, out};
}

TEST(PackedDecimal, ReadsValuesOfOddAndEvenPrecision) {
  struct Row {
    std::vector<unsigned char> bytes;
    unsigned precision, scale;
    const char* text;
  } rows[] = {
      {{0x12, 0x34, 0x5D}, 5, 2, "-123.45"},
      {{0x12, 0x34, 0x5C}, 5, 0, "12345"},
      {{0x12, 0x34, 0x5F}, 5, 5, ".12345"},    // all fraction: no leading zero
      {{0x7C}, 1, 0, "7"},
      {{0x00, 0x0D}, 3, 1, "-00.0"},           // the sign as stored, also on zero
      {{0x01, 0x23, 0x4C}, 4, 1, "123.4"},     // even: the first half byte is unused
      {{0x91, 0x23, 0x4C}, 4, 0, "1234"},      // ... whatever it holds
      {{0x00, 0x12, 0x34, 0x5B}, 7, 3, "-0012.345"},
      {{0x12, 0x3A}, 3, 0, "123"},             // A, C, E and F are plus
      {{0x12, 0x3E}, 3, 0, "123"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Read r = read(row.bytes, row.precision, row.scale);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, row.text);
  }
}

TEST(PackedDecimal, RefusesWhatIsNoPackedValueWithAnEmptyText) {
  struct Row {
    const char* why;
    std::vector<unsigned char> bytes;
    unsigned precision, scale;
  } rows[] = {
      {"sign half byte is a digit", {0x12, 0x39}, 3, 0},
      {"digit above nine", {0x1A, 0x3C}, 3, 0},
      {"digit above nine in the last byte", {0x12, 0xFC}, 3, 0},
      {"precision 0", {0x0C}, 0, 0},
      {"scale above precision", {0x12, 0x3C}, 3, 4},
      {"fewer bytes than the precision needs", {0x12, 0x3C}, 5, 0},
      {"no bytes at all", {}, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Read r = read(row.bytes, row.precision, row.scale);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "");
  }
}

TEST(PackedDecimal, RefusesAnOutputWithoutRoomForTheLongestText) {
  const unsigned char bytes[] = {0x12, 0x3D};
  char out[5] = {'#', '#', '#', '#', '#'};  // "-1.23" and its NUL need 6 for precision 3
  EXPECT_FALSE(qx::packed::to_text(bytes, 3, 2, out));
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');
  EXPECT_FALSE(qx::packed::to_text(bytes, 3, 2, std::span<char>()));  // nothing to write into
}

}  // namespace
