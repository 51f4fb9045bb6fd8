// get_record and put_record: the shared record layout and every result code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "qx/rdw.h"
#include "rdw_test_util.h"

namespace {

using rdwtest::le16;
using rdwtest::read_stream;
using rdwtest::record;
using rdwtest::record_with;

using rdwtest::File;

// put_record takes a null-ended list of strings and writes them as one record.
TEST(PutRecord, WritesTheSameBytesAsTheHandleLayer) {
  std::string out;
  File f(rdwtest::limited_stream(1000, &out));
  EXPECT_EQ(put_record(f.get(), "A", "", "xyz", nullptr), 0);
  EXPECT_EQ(out, std::string("\x0D\x00\x01\x00\x41\x01\x00\x00\x03\x00xyz\x0D\x00", 15));
}

// Every limit is below the 15 bytes of the record, so a write cut off at any point, even after the
// trailing length has begun, gives QX_REC_WRITE.
TEST(PutRecord, WriteFailuresAndOverlongRecordsGive203) {
  for (size_t limit : {0u, 1u, 3u, 5u, 13u, 14u}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    std::string out;
    File f(rdwtest::limited_stream(limit, &out));
    EXPECT_EQ(put_record(f.get(), "A", "", "xyz", nullptr), QX_REC_WRITE);
  }
  std::string out;
  File f(rdwtest::limited_stream(1 << 20, &out));
  // A record this long is refused before any byte reaches the stream, which is why out stays
  // empty.
  std::string big(32764, 'x');
  EXPECT_EQ(put_record(f.get(), big.c_str(), nullptr), QX_REC_WRITE);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(put_record(nullptr, "A", nullptr), QX_REC_WRITE);
}

// Ten groups of ten plus "extra" make 101 strings; "extra" is dropped, and the record equals one
// of 100 "s" fields.
TEST(PutRecord, ListIsCutAtOneHundred) {
  std::string out;
  File f(rdwtest::limited_stream(1 << 16, &out));
  // 101 strings before the null: only 100 fields are written.
#define S10 "s", "s", "s", "s", "s", "s", "s", "s", "s", "s"
  EXPECT_EQ(put_record(f.get(), S10, S10, S10, S10, S10, S10, S10, S10, S10, S10, "extra", nullptr), 0);
#undef S10
  EXPECT_EQ(out, record(std::vector<std::string>(100, "s")));
}

struct GetCase {
  const char* name;
  std::string bytes;
  int result;
};

// good is 15 bytes. Cuts at 0, 1, 3, 4 or 13 bytes give QX_REC_EOF. A cut at 11 ends inside the
// third field and gives QX_REC_SHORT. Equal end lengths of 15 over fields that sum to 13, negative
// lengths, and a field longer than its record all give QX_REC_SUM.
TEST(GetRecord, ReadsOrRefusesEachRecordShape) {
  const std::string good = record({"A", "", "xyz"});
  GetCase cases[] = {
      {"good", good, 0},
      {"end of file", "", QX_REC_EOF},
      {"one byte", good.substr(0, 1), QX_REC_EOF},
      {"end inside a length word", good.substr(0, 3), QX_REC_EOF},
      {"end right after a length word", good.substr(0, 4), QX_REC_EOF},
      {"field read in part", good.substr(0, 11), QX_REC_SHORT},
      {"trailing length missing", good.substr(0, 13), QX_REC_EOF},
      {"trailing differs", record_with({"A", "", "xyz"}, 13, 12), QX_REC_TRAILER},
      {"lengths consistent at both ends but fields sum differently",
       record_with({"A", "", "xyz"}, 15, 15) + "zz", QX_REC_SUM},
      {"negative field length", le16(13) + le16(-1) + std::string(11, 'q'), QX_REC_SUM},
      {"field longer than its record", le16(6) + le16(200) + std::string(200, 'q'), QX_REC_SUM},
      {"negative record length", record_with({"A", "", "xyz"}, -13, -13), QX_REC_SUM},
  };
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.name);
    File f(read_stream(c.bytes));
    char a[64] = "old", b[64] = "old", x[64] = "old";
    EXPECT_EQ(get_record(f.get(), a, b, x, nullptr), c.result);
    if (c.result == 0) {
      EXPECT_STREQ(a, "A");
      EXPECT_STREQ(b, "");
      EXPECT_STREQ(x, "xyz");
    }
    // At end of file, no destination buffer is written.
    if (c.bytes.empty()) {
      EXPECT_STREQ(a, "old") << "nothing is touched at end of file";
    }
  }
}

// A lying length word never writes more than its record admits: a caller
// whose buffers fit its largest record stays safe.
TEST(GetRecord, FieldLengthIsBoundedByTheRecordLength) {
  // The record claims 10 bytes, but its field claims 30000. The mismatch is caught before any
  // copy, so small keeps its 'u' bytes.
  std::string bytes = le16(10) + le16(30000) + std::string(30000, 'q') + le16(10);
  File f(read_stream(bytes));
  char small[16];
  std::memset(small, 'u', sizeof small);
  EXPECT_EQ(get_record(f.get(), small, nullptr), QX_REC_SUM);
  EXPECT_EQ(small[0], 'u');
}

// With one buffer for two fields, the second field's length is read where the trailing length
// should be, giving QX_REC_TRAILER. Two buffers for one field also fail, and a null stream gives
// QX_REC_EOF.
TEST(GetRecord, FewerBuffersThanFieldsIsAFault) {
  File f(read_stream(record({"A", "B"})));
  char a[8];
  EXPECT_EQ(get_record(f.get(), a, nullptr), QX_REC_TRAILER);
  File g(read_stream(record({"A"})));
  char x[8], y[8];
  EXPECT_NE(get_record(g.get(), x, y, nullptr), 0);
  EXPECT_EQ(get_record(nullptr, x, nullptr), QX_REC_EOF);
}

TEST(GetRecord, RoundTripsWithPutRecord) {
  FILE* raw = std::tmpfile();
  ASSERT_TRUE(raw);
  File f(raw);
  ASSERT_EQ(put_record(raw, "one", "", nullptr), 0);
  ASSERT_EQ(put_record(raw, "two", "2", nullptr), 0);
  // The stream is rewound so that reading starts from the first record written; a third read then
  // reaches QX_REC_EOF.
  std::rewind(raw);
  char a[8], b[8];
  ASSERT_EQ(get_record(raw, a, b, nullptr), 0);
  EXPECT_STREQ(a, "one");
  EXPECT_STREQ(b, "");
  ASSERT_EQ(get_record(raw, a, b, nullptr), 0);
  EXPECT_STREQ(a, "two");
  EXPECT_STREQ(b, "2");
  EXPECT_EQ(get_record(raw, a, b, nullptr), QX_REC_EOF);
}

}  // namespace
