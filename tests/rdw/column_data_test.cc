// GetColData: columns found by header name, quoted values with inner commas
// and quotes, and the two failure results.
#include <gtest/gtest.h>

#include <string>

#include "qx/rdw.h"

namespace {

// One lookup case. value is compared only when result is not negative; otherwise dest must still
// read "untouched".
struct ColCase {
  const char* name;
  const char* header;
  const char* data;
  const char* column;
  int result;
  const char* value;  // expected destination when result >= 0
};

// A result of zero or more is the length of the copied value ("york" gives 4, "1 Main St, Apt 2"
// gives 16). -1 means the column name matches no header entry exactly, and -2 means the data
// cannot supply a quoted value for that column. Values are taken between quotes, so commas inside
// quotes stay in the value, empty header entries still count as columns, and text between values
// is skipped.
TEST(GetColData, FindsValuesByColumnName) {
  const char* kHeader = "NAME,ADDR,CITY";
  const char* kData = "\"smith\",\"1 Main St, Apt 2\",\"york\"";
  ColCase cases[] = {
      {"last column", kHeader, kData, "CITY", 4, "york"},
      {"inner comma", kHeader, kData, "ADDR", 16, "1 Main St, Apt 2"},
      {"first column", kHeader, kData, "NAME", 5, "smith"},
      {"unknown column", kHeader, kData, "ZIP", -1, nullptr},
      {"case matters", kHeader, kData, "city", -1, nullptr},
      {"prefix is no match", kHeader, kData, "CIT", -1, nullptr},
      {"empty name", kHeader, kData, "", -1, nullptr},
      {"too few values", kHeader, "\"smith\",\"x\"", "CITY", -2, nullptr},
      {"unclosed quote", kHeader, "\"smith\",\"x\",\"york", "CITY", -2, nullptr},
      {"unclosed quote before the column", kHeader, "\"smith,", "ADDR", -2, nullptr},
      {"no quotes at all", kHeader, "smith,x,york", "NAME", -2, nullptr},
      {"double comma in header", "NAME,,ADDR,CITY", kData, "CITY", 4, "york"},
      {"leading comma in header", ",NAME,ADDR", kData, "ADDR", 16, "1 Main St, Apt 2"},
      {"inner quote not before a comma", "A,B", "\"say \"hi\" now\",\"b\"", "A", 12, "say \"hi\" now"},
      {"empty value", "A,B", "\"\",\"b\"", "A", 0, ""},
      {"header and data read with their line ends", "A,B\r\n", "\"a\",\"b\"\r\n", "B", 1, "b"},
      {"data with a line feed", "A,B\n", "\"a\",\"b\"\n", "B", 1, "b"},
      {"text between values is skipped", "A,B", "\"a\", junk \"b\"", "B", 1, "b"},
  };
  for (const ColCase& c : cases) {
    SCOPED_TRACE(c.name);
    // dest is preset so that a failing call is shown to write nothing.
    char dest[64] = "untouched";
    EXPECT_EQ(GetColData(dest, c.column, c.header, c.data), c.result);
    EXPECT_STREQ(dest, c.result >= 0 ? c.value : "untouched");
  }
}

// A null column name or header gives -1, like an unknown column; a null data line or a null dest
// gives -2. None of these calls touches dest.
TEST(GetColData, NullArgumentsAreRefused) {
  char dest[8] = "u";
  EXPECT_EQ(GetColData(dest, nullptr, "A", "\"a\""), -1);
  EXPECT_EQ(GetColData(dest, "A", nullptr, "\"a\""), -1);
  EXPECT_EQ(GetColData(dest, "A", "A", nullptr), -2);
  EXPECT_EQ(GetColData(nullptr, "A", "A", "\"a\""), -2);
  EXPECT_STREQ(dest, "u");
}

// A header far beyond 1024 characters still finds its later columns.
TEST(GetColData, LongHeadersAreReadWhole) {
  // Four hundred columns, COL0 to COL399, with matching quoted values "v0" to "v399".
  std::string header, data;
  for (int i = 0; i < 400; ++i) {
    if (i) {
      header += ',';
      data += ',';
    }
    header.append("COL").append(std::to_string(i));
    data.append("\"v").append(std::to_string(i)).append("\"");
  }
  ASSERT_GT(header.size(), 1024u);
  char dest[16];
  // 4 is the length of "v399", the last value, which lies past the first 1024 header characters.
  EXPECT_EQ(GetColData(dest, "COL399", header.c_str(), data.c_str()), 4);
  EXPECT_STREQ(dest, "v399");
}

}  // namespace
