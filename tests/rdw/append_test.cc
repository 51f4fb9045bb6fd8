// appendRDW: records matched by position, the documented failure results and
// texts, and the promise that a failed append leaves the target as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "qx/rdw.h"
#include "rdw_test_util.h"
#include "support/test_support.h"

namespace {

using rdwtest::record;
using rdwtest::record_with;

class AppendRdw : public ::testing::Test {
 protected:
  std::string target() const { return dir_.file("target.rdw"); }
  std::string source() const { return dir_.file("source.rdw"); }
  // Runs appendRDW and keeps what it printed.
  int append(const std::string& t, const std::string& s, int max_fields = 4, int max_len = 16) {
    // The capture on descriptor 1 is taken before rc is returned, so printed_ holds only what this
    // one call wrote to standard output, and a silent success leaves it empty.
    qxtest::CaptureFd out(1);
    int rc = appendRDW(t.c_str(), s.c_str(), max_fields, max_len);
    printed_ = out.take();
    return rc;
  }
  qxtest::TempDir dir_;
  rdwtest::ReportRecorder rec_;
  std::string printed_;
};

// The target's descriptor has two names and the source's has three, so each source record is cut
// to its first two values: x1,y1 and x2,"" are appended, z1 and z2 are dropped, and the source's
// own descriptor record is never copied.
TEST_F(AppendRdw, AppendsRecordsByPosition) {
  const std::string before = record({"K", "V"}) + record({"k1", "v1"});
  qxtest::write_file(target(), before);
  // Different names and one field more: only position counts.
  qxtest::write_file(source(), record({"X", "Y", "Z"}) + record({"x1", "y1", "z1"}) +
                                   record({"x2", "", "z2"}));
  EXPECT_EQ(append(target(), source()), 0);
  EXPECT_EQ(printed_, "");
  EXPECT_EQ(qxtest::read_file(target()), before + record({"x1", "y1"}) + record({"x2", ""}));
}

// Two sources hold no data: one has only a descriptor record, the other is an empty file. Both
// return 0 and leave the target byte for byte.
TEST_F(AppendRdw, SourceWithoutDataLeavesTargetUnchanged) {
  const std::string before = record({"K", "V"}) + record({"k1", "v1"});
  qxtest::write_file(target(), before);
  qxtest::write_file(source(), record({"K", "V"}));
  EXPECT_EQ(append(target(), source()), 0);
  EXPECT_EQ(qxtest::read_file(target()), before);
  qxtest::write_file(source(), "");
  EXPECT_EQ(append(target(), source()), 0);
  EXPECT_EQ(qxtest::read_file(target()), before);
}

// Only the two records present when the call starts are copied, so the target ends as dsc, a, b,
// a, b rather than growing without end.
TEST_F(AppendRdw, AppendingAFileToItselfDoublesItsRecordsOnce) {
  const std::string dsc = record({"K"});
  const std::string data = record({"a"}) + record({"b"});
  qxtest::write_file(target(), dsc + data);
  EXPECT_EQ(append(target(), target()), 0);
  EXPECT_EQ(qxtest::read_file(target()), dsc + data + data);
}

// Each row's rc shows which side failed: 1 for the target, 2 for the source. "target descriptor
// refused" alters the record lengths of a one-name descriptor, and "source descriptor refused" has
// five names against the max_fields of 4 that append() passes.
TEST_F(AppendRdw, FailuresToOpenGiveTheirCodesAndTexts) {
  const std::string good = record({"K"}) + record({"k"});
  const std::string missing = dir_.file("missing.rdw");
  struct Row {
    const char* name;
    std::string target_bytes;  // written to target() unless empty marker
    bool target_exists;
    bool source_exists;
    std::string source_bytes;
    int rc;
    std::string text;
  } rows[] = {
      {"target missing", "", false, true, good, 1, "appendRDW:error 2 opening file " + missing + "\n"},
      {"source missing", good, true, false, "", 2, "appendRDW:error 2 opening file " + missing + "\n"},
      {"empty target", "", true, true, good, 1,
       "appendRDW:file " + target() + " has no usable descriptor record\n"},
      {"target descriptor refused", record_with({"K"}, 3, 3), true, true, good, 1,
       "appendRDW:file " + target() + " has no usable descriptor record\n"},
      {"source descriptor refused", good, true, true, record({"A", "B", "C", "D", "E"}), 2,
       "appendRDW:file " + source() + " has no usable descriptor record\n"},
  };
  // Both files are removed first so that no row sees files left by an earlier row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::remove(target().c_str());
    std::remove(source().c_str());
    if (row.target_exists) qxtest::write_file(target(), row.target_bytes);
    if (row.source_exists) qxtest::write_file(source(), row.source_bytes);
    // The absent side is given the same missing path, which is why both "missing" rows expect an
    // identical text.
    EXPECT_EQ(append(row.target_exists ? target() : missing, row.source_exists ? source() : missing),
              row.rc);
    EXPECT_EQ(printed_, row.text);
    // Every failure must leave an existing target exactly as it was written.
    if (row.target_exists) {
      EXPECT_EQ(qxtest::read_file(target()), row.target_bytes);
    }
  }
}

// The source's third record has leading length 7 and trailing length 8. The read fails with rc 6,
// and the "good" record already appended must be withdrawn. The two reports, TRAIL_DIFF then
// TRAIL_DIFF_GOT, carry the two lengths.
TEST_F(AppendRdw, DamagedSourceRecordStopsAndRollsBack) {
  const std::string before = record({"K"}) + record({"k"});
  qxtest::write_file(target(), before);
  qxtest::write_file(source(), record({"K"}) + record({"good"}) + record_with({"bad"}, 7, 8) +
                                   record({"after"}));
  EXPECT_EQ(append(target(), source()), 6);
  EXPECT_EQ(printed_, "appendRDW:readRDW error 1.\n");
  EXPECT_EQ(qxtest::read_file(target()), before) << "the good record before the damage is withdrawn";
  EXPECT_EQ(rec_.codes(), (std::vector<uint32_t>{QX_RDW_TRAIL_DIFF, QX_RDW_TRAIL_DIFF_GOT}));
}

// The file-size limit makes the target's writes fail part-way (EFBIG): the
// target must come back byte for byte.
TEST_F(AppendRdw, WriteFailureLeavesTheTargetAsItWas) {
  const std::string before = record({"K", "V"}) + record({"k1", "v1"});
  qxtest::write_file(target(), before);
  std::string src = record({"K", "V"});
  // Two thousand data records make the output far larger than the 5000 extra bytes the limit
  // allows, so the write must fail part-way.
  for (int i = 0; i < 2000; ++i) src += record({"key" + std::to_string(i), "value"});
  qxtest::write_file(source(), src);

  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // With SIGXFSZ ignored, going past the limit makes the write fail instead of ending the test
  // process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = before.size() + 5000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The call is made directly, without append(), and the limit and signal handler are restored
  // before any EXPECT runs, so the test's own output is never under the small limit.
  int rc = appendRDW(target().c_str(), source().c_str(), 4, 16);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(rc, 5);
  EXPECT_EQ(qxtest::read_file(target()), before);
}

}  // namespace
