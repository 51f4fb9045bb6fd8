// The record layer: byte layout, every read fault with its messages, write
// faults at each part of a record, and the descriptor reader's refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "qx/rdw.h"
#include "qx/msg.h"
#include "rdw_test_util.h"
#include "support/test_support.h"

namespace {

using rdwtest::le16;
using rdwtest::read_stream;
using rdwtest::record;
using rdwtest::record_with;

using rdwtest::File;

// The example record of the fields "A", "" and "xyz"; the length is given explicitly because the
// bytes contain zeros.
const std::string kExample("\x0D\x00\x01\x00\x41\x01\x00\x00\x03\x00xyz\x0D\x00", 15);

TEST(PutRDWdata, WritesTheDocumentedBytes) {
  std::string out;
  File f(rdwtest::limited_stream(1000, &out));
  char a[] = "A", e[] = "", x[] = "xyz";
  char* fields[] = {a, e, x};
  // Success returns 0, and the bytes match both kExample and record().
  EXPECT_EQ(putRDWdata(f.get(), fields, 3), 0);
  EXPECT_EQ(out, kExample);
  EXPECT_EQ(record({"A", "", "xyz"}), kExample);
}

TEST(PutRDWdata, NullStringIsWrittenAsEmpty) {
  std::string out;
  File f(rdwtest::limited_stream(1000, &out));
  char a[] = "A";
  // A null field pointer is written as the same single zero byte an empty string gives.
  char* fields[] = {a, nullptr};
  EXPECT_EQ(putRDWdata(f.get(), fields, 2), 0);
  EXPECT_EQ(out, record({"A", ""}));
}

// A stream that takes only `limit` bytes fails inside a different part of
// the 15-byte example record each time.
TEST(PutRDWdata, ReportsWhichPartOfTheRecordFailed) {
  // The 15 bytes lie as follows: leading length at 0-1, field lengths at 2-3, 5-6 and 8-9, field
  // bytes at 4, 7 and 10-12, trailing length at 13-14. A limit inside a part makes the write of
  // that part fail, so limit 4 fails on the byte of "A" and limit 13 on the trailing length.
  struct Row {
    size_t limit;
    uint32_t code;
  } rows[] = {
      {0, QX_RDW_LEAD_WRITE},   {1, QX_RDW_LEAD_WRITE},   {2, QX_RDW_FLDLEN_WRITE},
      {4, QX_RDW_FLD_WRITE},    {5, QX_RDW_FLDLEN_WRITE}, {10, QX_RDW_FLD_WRITE},
      {12, QX_RDW_FLD_WRITE},   {13, QX_RDW_TRAIL_WRITE}, {14, QX_RDW_TRAIL_WRITE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("limit " + std::to_string(row.limit));
    rdwtest::ReportRecorder rec;
    std::string out;
    File f(rdwtest::limited_stream(row.limit, &out));
    char a[] = "A", e[] = "", x[] = "xyz";
    char* fields[] = {a, e, x};
    // Failure returns 1 and gives exactly one report, naming the part that failed.
    EXPECT_EQ(putRDWdata(f.get(), fields, 3), 1);
    ASSERT_EQ(rec.codes(), std::vector<uint32_t>{row.code});
    EXPECT_EQ(rec.reports()[0].flags, 0x9000u);
    EXPECT_EQ(rec.reports()[0].source, "common\\src\\dordwio");
  }
}

TEST(PutRDWdata, RefusesARecordTooLongForSixteenBits) {
  rdwtest::ReportRecorder rec;
  std::string out;
  File f(rdwtest::limited_stream(1 << 20, &out));
  std::string fits(32763, 'x');  // L = 2 + 2 + 32763 = 32767
  char* one[] = {fits.data()};
  EXPECT_EQ(putRDWdata(f.get(), one, 1), 0);
  // 32767 bytes of record plus the two-byte trailing length.
  EXPECT_EQ(out.size(), 32769u);
  EXPECT_EQ(out.substr(0, 2), le16(32767));

  out.clear();
  // One more byte makes the length 32768, one past the largest that fits.
  std::string longer(32764, 'x');
  char* too_long[] = {longer.data()};
  EXPECT_EQ(putRDWdata(f.get(), too_long, 1), 1);
  EXPECT_TRUE(out.empty()) << "nothing of a refused record is written";
  ASSERT_EQ(rec.codes(), std::vector<uint32_t>{QX_RDW_REC_LONG});
  // The report carries the length the record would have had.
  EXPECT_EQ(rec.reports()[0].ints, std::vector<intptr_t>{32768});

  // Many small fields overflow just as well.
  rec.clear();
  std::vector<std::string> parts(3000, std::string(10, 'y'));  // 3000 * 12 > 32767
  auto ptrs = rdwtest::cstrings(parts);
  EXPECT_EQ(putRDWdata(f.get(), ptrs.data(), static_cast<int>(ptrs.size())), 1);
  EXPECT_EQ(rec.codes(), std::vector<uint32_t>{QX_RDW_REC_LONG});
}

// Each case gives the bytes, the expected result (0 read, -1 end of stream, 1 fault), the report
// codes and the integer inserts of all reports joined in order.
struct ReadCase {
  const char* name;
  std::string bytes;
  int result;
  std::vector<uint32_t> codes;
  std::vector<intptr_t> inserts;  // integer inserts of all reports, in order
};

std::vector<ReadCase> read_cases() {
  const std::string good = record({"A", "", "xyz"});
  // In the inserts, a short field gives the length wanted and the bytes got (3 and 1), a differing
  // trailer gives the leading and then the trailing length (13 and 14), and a bad sum gives the
  // sum of the parts and then the declared length (13 and 20, or 13 and -13).
  return {
      {"good", good, 0, {}, {}},
      {"empty stream", "", -1, {}, {}},
      {"one byte of a leading length", good.substr(0, 1), 1, {QX_RDW_FLDLEN_READ}, {}},
      {"leading length only", good.substr(0, 2), 1, {QX_RDW_FLDLEN_READ}, {}},
      {"field length cut", good.substr(0, 3), 1, {QX_RDW_FLDLEN_READ}, {}},
      {"field longer than maxLen - 1",
       record({"A", "", "123456789A"}), 1, {QX_RDW_FLDLEN_RANGE}, {}},
      {"negative field length", le16(13) + le16(-5) + "AAAAAAAAAAA", 1, {QX_RDW_FLDLEN_RANGE}, {}},
      {"field cut at end of file", le16(13) + le16(1) + "A" + le16(1) + std::string(1, '\0') +
           le16(3) + "x",
       1, {QX_RDW_FLD_SHORT, QX_RDW_FLD_SHORT_GOT}, {3, 1}},
      {"trailing length missing", good.substr(0, 13), 1, {QX_RDW_TRAIL_READ}, {}},
      {"trailing length cut", good.substr(0, 14), 1, {QX_RDW_TRAIL_READ}, {}},
      {"trailing differs", record_with({"A", "", "xyz"}, 13, 14), 1,
       {QX_RDW_TRAIL_DIFF, QX_RDW_TRAIL_DIFF_GOT}, {13, 14}},
      {"lengths do not add up", record_with({"A", "", "xyz"}, 20, 20), 1, {QX_RDW_REC_SUM}, {13, 20}},
      {"negative record length", record_with({"A", "", "xyz"}, -13, -13), 1, {QX_RDW_REC_SUM},
       {13, -13}},
  };
}

TEST(GetRDWdata, ReadsOrRefusesEachRecordShape) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    rdwtest::ReportRecorder rec;
    File f(read_stream(c.bytes));
    // Each buffer starts as "old" so the end-of-stream case can show that nothing was overwritten.
    char v0[10] = "old", v1[10] = "old", v2[10] = "old";
    char* values[] = {v0, v1, v2};
    // With a bound of 10 a field may hold at most 9 bytes, leaving room for the terminating zero.
    EXPECT_EQ(getRDWdata(f.get(), values, 3, 10), c.result);
    EXPECT_EQ(rec.codes(), c.codes);
    std::vector<intptr_t> inserts;
    for (const auto& r : rec.reports()) {
      inserts.insert(inserts.end(), r.ints.begin(), r.ints.end());
      // A report with two integer inserts therefore carries 0x9002.
      EXPECT_EQ(r.flags, 0x9000u + r.ints.size());
      EXPECT_EQ(r.source, "common\\src\\dordwio");
    }
    EXPECT_EQ(inserts, c.inserts);
    // Values are compared only on success, and on end of stream v0 must still read "old".
    if (c.result == 0) {
      EXPECT_STREQ(v0, "A");
      EXPECT_STREQ(v1, "");
      EXPECT_STREQ(v2, "xyz");
    }
    if (c.result == -1) {
      EXPECT_STREQ(v0, "old");
    }
  }
}

TEST(GetRDWdata, LongestFieldFitsTheBound) {
  // Nine bytes and the terminator fill the 10-byte buffer exactly.
  File f(read_stream(record({"123456789"})));
  char v[10];
  char* values[] = {v};
  EXPECT_EQ(getRDWdata(f.get(), values, 1, 10), 0);
  EXPECT_STREQ(v, "123456789");
}

TEST(GetRDWdata, ConsecutiveRecordsAndShorterValuesAfterLonger) {
  File f(read_stream(record({"long value"}) + record({"ab"})));
  char v[16];
  char* values[] = {v};
  // The second read writes its own terminator, so "ab" shows nothing left over from "long value".
  ASSERT_EQ(getRDWdata(f.get(), values, 1, 16), 0);
  ASSERT_EQ(getRDWdata(f.get(), values, 1, 16), 0);
  EXPECT_STREQ(v, "ab");
  // After the last record the reader returns -1 for end of stream.
  EXPECT_EQ(getRDWdata(f.get(), values, 1, 16), -1);
}

// A read the system fails is a fault, reported with its error text, and
// never the end of the file: a reader must not take a half-read file for a
// whole one.
TEST(GetRDWdata, ReadErrorsAreFaultsNotEndOfFile) {
  // record({"A", "xyz"}) is 12 bytes: leading length at 0-1, "A" with its length at 2-4, "xyz"
  // with its length at 5-9, trailing length at 10-11; each cut point below falls in a different
  // part.
  const std::string two = record({"A", "xyz"});
  struct {
    const char* name;
    std::string before_error;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"at a record boundary", two, {QX_RDW_FLDLEN_READ}},
      {"inside the leading length", two + two.substr(0, 1), {QX_RDW_FLDLEN_READ}},
      {"at a field length", two.substr(0, 2), {QX_RDW_FLDLEN_READ}},
      {"inside a field", two.substr(0, 8), {QX_RDW_FLD_SHORT, QX_RDW_FLD_SHORT_GOT}},
      {"at the trailing length", two.substr(0, 11), {QX_RDW_TRAIL_READ}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    File f(rdwtest::failing_read_stream(c.before_error, EIO));
    ASSERT_NE(f, nullptr);
    char v0[10], v1[10];
    char* values[] = {v0, v1};
    // Cases that hold a whole record first read it successfully, so their fault lands on the
    // second call, at a record boundary or inside the next leading length.
    if (c.before_error.size() >= two.size()) {
      ASSERT_EQ(getRDWdata(f.get(), values, 2, 10), 0);
    }
    rdwtest::ReportRecorder rec;
    const int result = getRDWdata(f.get(), values, 2, 10);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rec.codes(), c.codes);
    ASSERT_FALSE(rec.reports().empty());
    // The message that tells of the failed read carries the system's text.
    const auto& last = rec.reports().back();
    // The last report adds QX_MSGF_ERRNO to the usual flags, and the error saved with it is the
    // EIO the stream set.
    EXPECT_EQ(last.flags, 0x9000u + QX_MSGF_ERRNO + last.ints.size());
    EXPECT_EQ(last.error, EIO);
  }
}

TEST(GetRDWdata, ADirectoryIsAReadFault) {
  qxtest::TempDir dir;
  // Opening a directory as a stream can succeed while reading from it fails, and that failure must
  // count as a fault.
  File f(std::fopen(dir.path().c_str(), "rb"));
  if (!f) GTEST_SKIP() << "this system does not open directories as streams";
  rdwtest::ReportRecorder rec;
  char v[4];
  char* values[] = {v};
  EXPECT_EQ(getRDWdata(f.get(), values, 1, 4), 1);
  EXPECT_EQ(rec.codes(), std::vector<uint32_t>{QX_RDW_FLDLEN_READ});
  std::vector<std::string> buffers(1, std::string(8, '\0'));
  auto names = rdwtest::cstrings(buffers);
  // The result is -1 here, not the 0 an empty stream gives, so a directory is not taken for an
  // empty file.
  EXPECT_EQ(getRDWdsc(f.get(), names.data(), 1), -1) << "not an empty file";
}

TEST(GetRDWdata, NullStreamIsAFaultNotACrash) {
  char v[4];
  char* values[] = {v};
  // A null stream yields the fault result 1.
  EXPECT_EQ(getRDWdata(nullptr, values, 1, 4), 1);
}

// Each case gives the bytes, the room for names and the expected result: the count of names, 0 for
// an empty stream or a descriptor without names, -1 for a refusal.
struct DscCase {
  const char* name;
  std::string bytes;
  int max;
  int result;
};

TEST(GetRDWdsc, CountsNamesAndRefusesBrokenDescriptors) {
  const std::string two = record({"NAME", "ADDR"});
  // record({"NAME", "ADDR"}) has length 2 + 6 + 6 = 14 and takes 16 bytes; a cut at 5 stops inside
  // the first name, a cut at 14 stops before the trailing length, and a declared length of 9 is
  // shorter than the names need.
  DscCase cases[] = {
      {"two names, room for five", two, 5, 2},
      {"exactly as many names as room", two, 2, 2},
      {"more names than room", record({"A", "B", "C"}), 2, -1},
      {"no room at all", two, 0, -1},
      {"empty stream", "", 5, 0},
      {"one byte", two.substr(0, 1), 5, -1},
      {"name cut short", two.substr(0, 5), 5, -1},
      {"trailing length missing", two.substr(0, 14), 5, -1},
      {"negative name length", le16(8) + le16(-2) + "ab" + le16(8), 5, -1},
      {"names overrun the record length", record_with({"NAME", "ADDR"}, 9, 9), 5, -1},
      {"record length of an empty descriptor", le16(2) + le16(2), 5, 0},
  };
  for (const DscCase& c : cases) {
    SCOPED_TRACE(c.name);
    rdwtest::ReportRecorder rec;
    File f(read_stream(c.bytes));
    // Each buffer holds a name of the longest allowed length plus its terminator.
    std::vector<std::string> buffers(5, std::string(QX_RDW_MAX_LENGTH + 1, '\0'));
    auto names = rdwtest::cstrings(buffers);
    EXPECT_EQ(getRDWdsc(f.get(), names.data(), c.max), c.result);
    EXPECT_TRUE(rec.reports().empty()) << "the descriptor reader reports nothing";
    if (c.result == 2) {
      EXPECT_STREQ(names[0], "NAME");
      EXPECT_STREQ(names[1], "ADDR");
    }
  }
}

TEST(GetRDWdsc, LeavesTheStreamAtTheFirstDataRecord) {
  File f(read_stream(record({"K", "V"}) + record({"k1", "v1"})));
  std::vector<std::string> buffers(2, std::string(QX_RDW_MAX_LENGTH + 1, '\0'));
  auto names = rdwtest::cstrings(buffers);
  // After the descriptor, the next read starts at the first data record.
  ASSERT_EQ(getRDWdsc(f.get(), names.data(), 2), 2);
  char k[8], v[8];
  char* values[] = {k, v};
  EXPECT_EQ(getRDWdata(f.get(), values, 2, 8), 0);
  EXPECT_STREQ(k, "k1");
  EXPECT_STREQ(v, "v1");
}

}  // namespace
