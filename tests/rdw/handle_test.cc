// The handle layer: open, read, get and put by name, write and close, with
// the edge cases of descriptors that a reader must refuse.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "qx/rdw.h"
#include "qx/msg.h"
#include "rdw/handle.h"
#include "rdw_test_util.h"
#include "support/test_support.h"

namespace {

using rdwtest::le16;
using rdwtest::record;
using rdwtest::record_with;

// Each handle is closed when it leaves scope, which also flushes a write handle's buffered
// records.
struct HandleCloser {
  void operator()(RDW_HANDLE* h) const { closeRDW(h); }
};
using Handle = std::unique_ptr<RDW_HANDLE, HandleCloser>;

// By default, read handles allow 8 fields of up to 16 characters.
class RdwHandle : public ::testing::Test {
 protected:
  std::string path(const char* name = "t.rdw") { return dir_.file(name); }
  void write(const std::string& bytes, const char* name = "t.rdw") {
    qxtest::write_file(path(name), bytes);
  }
  Handle open_r(int max_fields = 8, int max_len = 16, const char* name = "t.rdw") {
    return Handle(openRDW_R(path(name).c_str(), max_fields, max_len));
  }
  // names is kept alive as the parameter for the whole call, so the pointers from cstrings stay
  // valid while openRDW_W runs.
  Handle open_w(std::vector<std::string> names, int max_len = 16) {
    auto ptrs = rdwtest::cstrings(names);
    return Handle(openRDW_W(path().c_str(), static_cast<int>(ptrs.size()), max_len, ptrs.data()));
  }
  qxtest::TempDir dir_;
  rdwtest::ReportRecorder rec_;
};

// The inner scope closes the writer before the file is read back.
TEST_F(RdwHandle, WritesTheDocumentedFileAndReadsItBack) {
  {
    Handle w = open_w({"F1", "F2", "F3"});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->nFields, 3);
    char a[] = "A", e[] = "", x[] = "xyz";
    char* values[] = {a, e, x};
    ASSERT_EQ(putRDWlist(w.get(), values, nullptr), 0);
    ASSERT_EQ(writeRDW(w.get()), 0);
  }
  const std::string bytes = qxtest::read_file(path());
  // These are the same bytes that put_record writes for "A", "", "xyz" in positional_test, so both
  // layers share one record layout.
  EXPECT_EQ(bytes, record({"F1", "F2", "F3"}) + std::string("\x0D\x00\x01\x00\x41\x01\x00\x00\x03\x00xyz\x0D\x00", 15));

  Handle r = open_r();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nFields, 3);
  EXPECT_STREQ(r->names[2], "F3");
  ASSERT_EQ(readRDW(r.get()), 0);
  char f1[17] = "?", f2[17] = "?", f3[17] = "?";
  // Pairs may name fields in any order; a null name ends the list.
  EXPECT_EQ(getRDW(r.get(), "F3", f3, "F1", f1, "F2", f2, nullptr), 0);
  EXPECT_STREQ(f1, "A");
  EXPECT_STREQ(f2, "");
  EXPECT_STREQ(f3, "xyz");
  // -1 means end of data, as distinct from 1, which means failure.
  EXPECT_EQ(readRDW(r.get()), -1);
  EXPECT_TRUE(rec_.reports().empty());
}

// An empty file is not refused: it opens with nFields 0. A file holding only a descriptor opens
// normally and reaches end of data on the first read. Neither case makes a report.
TEST_F(RdwHandle, EmptyFileAndDescriptorOnlyFileEndAtOnce) {
  write("");
  Handle empty = open_r();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->nFields, 0);
  EXPECT_EQ(readRDW(empty.get()), -1);

  write(record({"A", "B"}));
  Handle dsc_only = open_r();
  EXPECT_EQ(dsc_only->nFields, 2);
  EXPECT_EQ(readRDW(dsc_only.get()), -1);
  EXPECT_TRUE(rec_.reports().empty());
}

// A null path and a negative max_fields are refused with null. A missing file leaves errno as
// ENOENT from the open.
TEST_F(RdwHandle, MissingFileGivesNull) {
  errno = 0;
  EXPECT_EQ(openRDW_R(path("absent.rdw").c_str(), 4, 4), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(openRDW_R(nullptr, 4, 4), nullptr);
  EXPECT_EQ(openRDW_R(path().c_str(), -1, 4), nullptr);
  // A directory opens as a stream but is no file of records (it once read as
  // an empty one).
  errno = 0;
  EXPECT_EQ(openRDW_R(dir_.path().c_str(), 4, 4), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

// A descriptor whose read fails is refused and reported with the system's
// error text, not taken for an empty file.
TEST_F(RdwHandle, DescriptorReadErrorRefusesTheFile) {
  // The read fails at once or after five bytes of descriptor. The handle still opens, but with
  // nFields -1, one DSC_READ report carrying the system error, and readRDW returning 1 rather than
  // -1.
  for (const std::string& before : {std::string(), record({"K", "V"}).substr(0, 5)}) {
    SCOPED_TRACE(before.size());
    rec_.clear();
    Handle h(qx::rdw::open_read(rdwtest::failing_read_stream(before, EIO), "t.rdw", 4, 4));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nFields, -1);
    ASSERT_EQ(rec_.codes(), std::vector<uint32_t>{QX_RDW_DSC_READ});
    EXPECT_EQ(rec_.reports()[0].flags, 0x9001u + QX_MSGF_ERRNO);
    EXPECT_EQ(rec_.reports()[0].error, EIO);
    EXPECT_EQ(readRDW(h.get()), 1);
  }
}

// A descriptor the reader cannot take is refused at open, reported with the
// file's name, and the handle then reads nothing.
TEST_F(RdwHandle, RefusesDescriptorsItCannotHold) {
  // DSC_MANY carries max_fields (2) as an int insert, and DSC_LONG carries max_len (7); the three
  // kinds of damaged descriptor carry only the file name.
  struct Row {
    const char* name;
    std::string bytes;
    int max_fields, max_len;
    uint32_t code;
    std::vector<intptr_t> ints;
  } rows[] = {
      {"more names than maxFields", record({"A", "B", "C"}) + record({"1", "2", "3"}), 2, 8,
       QX_RDW_DSC_MANY, {2}},
      {"name longer than maxLen", record({"A", "LONGNAME"}), 4, 7, QX_RDW_DSC_LONG, {7}},
      {"cut short", record({"A", "B"}).substr(0, 7), 4, 8, QX_RDW_DSC_READ, {}},
      {"negative name length", le16(8) + le16(-1) + "ab" + le16(8), 4, 8, QX_RDW_DSC_READ, {}},
      {"lengths overrun the record", record_with({"NAME", "ADDR"}, 9, 9), 4, 8, QX_RDW_DSC_READ, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rec_.clear();
    write(row.bytes);
    Handle h = open_r(row.max_fields, row.max_len);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nFields, -1);
    ASSERT_EQ(rec_.codes(), std::vector<uint32_t>{row.code});
    EXPECT_EQ(rec_.reports()[0].strings, std::vector<std::string>{path()});
    EXPECT_EQ(rec_.reports()[0].ints, row.ints);
    EXPECT_EQ(rec_.reports()[0].flags, 0x9000u + 1 + row.ints.size());
    rec_.clear();
    // On a refused handle: reads give 1; getRDW gives -1 while no record is read; putRDW returns 0
    // but reports every name as unknown; writeRDW gives 1; and the getRDW that follows returns 0
    // yet copies nothing.
    EXPECT_EQ(readRDW(h.get()), 1);
    char out[16] = "untouched";
    EXPECT_EQ(getRDW(h.get(), "A", out, nullptr), -1) << "no record was read";
    EXPECT_EQ(putRDW(h.get(), nullptr, "A", "x", nullptr), 0);
    EXPECT_EQ(rec_.codes(), std::vector<uint32_t>{QX_RDW_UNKNOWN_NAME}) << "no field is known";
    EXPECT_EQ(writeRDW(h.get()), 1);
    EXPECT_EQ(getRDW(h.get(), "A", out, nullptr), 0);
    EXPECT_STREQ(out, "untouched");
  }
}

// Both limits are inclusive: a 7-character name with max_len 7, and 2 names with max_fields 2, are
// accepted.
TEST_F(RdwHandle, NameOfExactlyMaxLenAndExactlyMaxFieldsAreRead) {
  write(record({"ABCDEFG", "B"}) + record({"1", "2"}));
  Handle h = open_r(2, 7);
  ASSERT_EQ(h->nFields, 2);
  EXPECT_STREQ(h->names[0], "ABCDEFG");
  ASSERT_EQ(readRDW(h.get()), 0);
  EXPECT_STREQ(h->values[1], "2");
}

// putRDW cuts "abcdefgh" to "abcd" at max_len 4, but a reader opened with max_len 4 still refuses
// that record with FLDLEN_RANGE.
TEST_F(RdwHandle, ValueLongerThanMaxLenIsCutAndCannotBeReadBack) {
  {
    Handle w = open_w({"V"}, 4);
    ASSERT_EQ(putRDW(w.get(), nullptr, "V", "abcdefgh", nullptr), 0);
    EXPECT_STREQ(w->values[0], "abcd");
    ASSERT_EQ(writeRDW(w.get()), 0);
  }
  Handle r = open_r(4, 4);
  EXPECT_EQ(readRDW(r.get()), 1);
  EXPECT_EQ(rec_.codes(), std::vector<uint32_t>{QX_RDW_FLDLEN_RANGE});
}

// The unknown name gives one report and leaves its destination untouched, while the known pair
// before it is still served.
TEST_F(RdwHandle, UnknownNameIsReportedAndSkipped) {
  write(record({"K", "V"}) + record({"k1", "v1"}));
  Handle h = open_r();
  ASSERT_EQ(readRDW(h.get()), 0);
  char k[17] = "", other[17] = "untouched";
  EXPECT_EQ(getRDW(h.get(), "K", k, "NOPE", other, nullptr), 0);
  EXPECT_STREQ(k, "k1");
  EXPECT_STREQ(other, "untouched");
  ASSERT_EQ(rec_.reports().size(), 1u);
  const auto& r = rec_.reports()[0];
  EXPECT_EQ(r.code, 0x091D803Au);
  EXPECT_EQ(r.flags, 0x9001u);
  EXPECT_EQ(r.source, "common\\src\\rdw");
  EXPECT_EQ(r.strings, std::vector<std::string>{"NOPE"});

  // Names compare exactly: case and prefixes do not match.
  rec_.clear();
  // "k" differs in case and "KK" is longer, so each misses and makes its own report.
  EXPECT_EQ(getRDW(h.get(), "k", k, "KK", k, nullptr), 0);
  EXPECT_EQ(rec_.reports().size(), 2u);
}

// The second pair has a null destination, so the list stops there: K is served, the third pair is
// never reached, and -1 is returned.
TEST_F(RdwHandle, GetStopsAtANullDestinationAfterServingEarlierPairs) {
  write(record({"K", "V"}) + record({"k1", "v1"}));
  Handle h = open_r();
  char k[17] = "", v[17] = "untouched";
  EXPECT_EQ(getRDW(h.get(), "K", k, nullptr), -1) << "before any read";
  ASSERT_EQ(readRDW(h.get()), 0);
  char key_k[] = "K", key_v[] = "V";
  char* pairs[] = {key_k, k, key_v, nullptr, key_v, v, nullptr, nullptr};
  EXPECT_EQ(getRDWlist(h.get(), pairs), -1);
  EXPECT_STREQ(k, "k1");
  EXPECT_STREQ(v, "untouched");
  EXPECT_EQ(getRDWlist(h.get(), nullptr), -1);
  EXPECT_EQ(getRDW(nullptr, "K", k, nullptr), -1);
}

// Values stay after writeRDW: the second record keeps b1. clearRDW empties every value. putRDWlist
// fills fields in order from positional, giving p1 and p2, and then applies the name pairs, so B
// ends as b3.
TEST_F(RdwHandle, ValuesCarryOverUntilChangedOrCleared) {
  {
    Handle w = open_w({"A", "B"});
    ASSERT_EQ(putRDW(w.get(), nullptr, "A", "a1", "B", "b1", nullptr), 0);
    ASSERT_EQ(writeRDW(w.get()), 0);
    ASSERT_EQ(putRDW(w.get(), nullptr, "A", "a2", nullptr), 0);
    ASSERT_EQ(writeRDW(w.get()), 0);
    clearRDW(w.get());
    ASSERT_EQ(writeRDW(w.get()), 0);
    char b3[] = "b3";
    char* pairs[] = {const_cast<char*>("B"), b3, nullptr};
    char p1[] = "p1", p2[] = "p2";
    char* positional[] = {p1, p2};
    ASSERT_EQ(putRDWlist(w.get(), positional, pairs), 0);
    ASSERT_EQ(writeRDW(w.get()), 0);
  }
  EXPECT_EQ(qxtest::read_file(path()), record({"A", "B"}) + record({"a1", "b1"}) +
                                           record({"a2", "b1"}) + record({"", ""}) +
                                           record({"p1", "b3"}));
}

// A is set before the null value for B stops the call with -1. An unknown name is reported but
// still returns 0.
TEST_F(RdwHandle, PutStopsAtANullValue) {
  Handle w = open_w({"A", "B"});
  EXPECT_EQ(putRDW(w.get(), nullptr, "A", "a", "B", nullptr, nullptr), -1);
  EXPECT_STREQ(w->values[0], "a");
  EXPECT_EQ(putRDW(nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(putRDW(w.get(), nullptr, "ZZ", "z", nullptr), 0);
  EXPECT_EQ(rec_.codes(), std::vector<uint32_t>{QX_RDW_UNKNOWN_NAME});
}

// Before any value is put, writeRDW gives 1 and writes nothing. The file then holds only the
// descriptor written at open.
TEST_F(RdwHandle, WriteBeforeAnyValueAndNullHandles) {
  Handle w = open_w({"A"});
  EXPECT_EQ(writeRDW(w.get()), 1);
  clearRDW(w.get());  // nothing to clear yet; must not crash
  w.reset();
  EXPECT_EQ(writeRDW(nullptr), 1);
  EXPECT_EQ(readRDW(nullptr), 1);
  EXPECT_EQ(closeRDW(nullptr), -1);
  clearRDW(nullptr);
  EXPECT_EQ(qxtest::read_file(path()), record({"A"})) << "only the descriptor was written";
}

// The writer cuts names to max_len in the descriptor: LONGNAME is written as LONG.
TEST_F(RdwHandle, WriteHandleCutsNamesToMaxLen) {
  { Handle w = open_w({"LONGNAME", "X"}, 4); }
  EXPECT_EQ(qxtest::read_file(path()), record({"LONG", "X"}));
}

// A negative field count or a negative max_len is refused before the file is opened, so "keep"
// survives.
TEST_F(RdwHandle, OpenForWriteFailsWithoutTouchingAnExistingFile) {
  write("keep");
  char n[] = "N";
  char* names[] = {n};
  EXPECT_EQ(openRDW_W(path().c_str(), -1, 4, names), nullptr);
  EXPECT_EQ(openRDW_W(path().c_str(), 1, -4, names), nullptr);
  EXPECT_EQ(qxtest::read_file(path()), "keep");
  EXPECT_EQ(openRDW_W(path("no/such/dir.rdw").c_str(), 1, 4, names), nullptr);
}

// Buffered records reach the device at close; a full device shows there.
TEST_F(RdwHandle, CloseReportsRecordsThatCouldNotBeWritten) {
  // Opening /dev/full and writeRDW both succeed because the record is only buffered; the failure
  // shows when closeRDW flushes and returns EOF.
  char n[] = "N";
  char* names[] = {n};
  RDW_HANDLE* h = openRDW_W("/dev/full", 1, 8, names);
  if (!h) GTEST_SKIP() << "/dev/full is not available";
  ASSERT_EQ(putRDW(h, nullptr, "N", "value", nullptr), 0);
  ASSERT_EQ(writeRDW(h), 0);
  EXPECT_EQ(closeRDW(h), EOF);
}

// putRDW still fills the value, but the read handle's stream cannot take the record: the first
// write step fails with LEAD_WRITE and writeRDW returns 1.
TEST_F(RdwHandle, ReadHandleStreamRefusesWrites) {
  write(record({"A"}));
  Handle h = open_r();
  ASSERT_EQ(putRDW(h.get(), nullptr, "A", "x", nullptr), 0);
  EXPECT_EQ(writeRDW(h.get()), 1);
  EXPECT_EQ(rec_.codes(), std::vector<uint32_t>{QX_RDW_LEAD_WRITE});
}

}  // namespace
