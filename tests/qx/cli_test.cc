// Numbers and texts as every qx command reads and shows them.
#include "qx/cli.h"

#include <gtest/gtest.h>

namespace {

using qxtool::escape_text;
using qxtool::parse_number;
using qxtool::parse_unsigned;

// A leading zero still means decimal ("010" is 10, "08" is 8), 0x or 0X means hex, and a sign is
// allowed. Surrounding blanks, trailing letters, exponents and anything past the 64-bit range give
// nullopt.
TEST(ParseNumber, DecimalOrHexAsTyped) {
  struct Row {
    const char* text;
    std::optional<long long> value;
  } rows[] = {
      {"0", 0},        {"010", 10},      {"-010", -10},      {"+7", 7},
      {"0x10", 16},    {"0X1f", 31},     {"-0x10", -16},     {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt}, {"0x", std::nullopt}, {"12a", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"08", 8}, {"1e3", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(parse_number(r.text), r.value);
  }
}

TEST(ParseNumber, RangeIsChecked) {
  // Both bounds are inclusive: 255 passes and 256 fails for the range 0 to 255.
  EXPECT_EQ(parse_number("255", 0, 255), 255);
  EXPECT_EQ(parse_number("256", 0, 255), std::nullopt);
  EXPECT_EQ(parse_number("-1", 0, 255), std::nullopt);
  EXPECT_EQ(parse_unsigned("0xFFFFFFFF", 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(parse_unsigned("0x100000000", 0xFFFFFFFFu), std::nullopt);
  // Without a limit, parse_unsigned takes the full unsigned 64-bit range; a minus sign is refused
  // rather than wrapped.
  EXPECT_EQ(parse_unsigned("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse_unsigned("18446744073709551616"), std::nullopt);
  EXPECT_EQ(parse_unsigned("-1"), std::nullopt);
}

TEST(EscapeText, ControlAndHighBytesAreShownNotSent) {
  EXPECT_EQ(escape_text("plain text"), "plain text");
  // Control bytes become \x and two upper-case hex digits, the zero byte included, so nothing
  // reaches a terminal raw.
  EXPECT_EQ(escape_text(std::string_view("a\nb\x1b[2J\0z", 9)), "a\\x0Ab\\x1B[2J\\x00z");
  EXPECT_EQ(escape_text("back\\slash"), "back\\\\slash");
  // Unlike printable, escape_text also escapes bytes of valid UTF-8 and DEL.
  EXPECT_EQ(escape_text("\xC3\xA9\x7F"), "\\xC3\\xA9\\x7F");
}

}  // namespace
