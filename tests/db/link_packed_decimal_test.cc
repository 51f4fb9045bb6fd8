// The SQL link and rvsdb_ptoa read packed decimals with one reader: the same
// bytes give the same text, an even precision included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packed_decimal.h"
#include "qx/db.h"

namespace {

std::string ptoa(std::vector<unsigned char> bytes, int precision, int scale) {
  RVMDB_DECDESC desc{};
  desc.precision = static_cast<uint8_t>(precision);
  desc.scale = static_cast<uint8_t>(scale);
  desc.data_p = bytes.data();
  char out[300] = "#";
  return rvsdb_ptoa(nullptr, &desc, out) == RVMDB_RC_SUCCESS ? std::string(out) : std::string();
}

TEST(LinkPackedDecimal, TheLinkReadsWhatRvsdbPtoaReads) {
  struct Row {
    std::vector<unsigned char> bytes;
    int precision, scale;
    const char* text;
  } rows[] = {
      {{0x12, 0x34, 0x5D}, 5, 2, "-123.45"},
      {{0x01, 0x23, 0x4C}, 4, 1, "123.4"},  // even precision: read after the unused half byte
      {{0x00, 0x01, 0x23, 0x4D}, 6, 2, "-0012.34"},
      {{0x12, 0x3C}, 3, 4, ""},              // scale above precision: no value
      {{0x12, 0x39}, 3, 0, ""},              // no sign
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(qxvsqi::unpack_decimal(row.bytes.data(), row.precision, row.scale), row.text);
    EXPECT_EQ(ptoa(row.bytes, row.precision, row.scale), row.text);
  }
}

TEST(LinkPackedDecimal, APrecisionOfZeroReadsNothing) {
  const unsigned char byte = 0x1C;
  EXPECT_EQ(qxvsqi::unpack_decimal(&byte, 0, 0), "");
  EXPECT_EQ(qxvsqi::unpack_decimal(&byte, -1, 0), "");
}

}  // namespace
