// The family's catalogue entries, and faults reaching standard error through
// the real message output.
#include <gtest/gtest.h>

#include <string>

#include "qx/msg.h"
#include "qx/rdw.h"
#include "rdw_test_util.h"
#include "support/test_support.h"

namespace {

struct Entry {
  uint32_t code;
  const char* prefix;  // "%FACILITY-L-IDENT"
  std::vector<intptr_t> inserts;
  std::vector<std::string> expected;  // pieces the formatted text holds
};

// Every code the family reports has an entry of the same number and severity,
// taking its inserts in the order they are passed.
TEST(RdwCatalogue, EveryReportedCodeHasItsEntry) {
  qxtest::ScopedEnv dpath("DPATH", QX_TEST_MSG_DIR);
  const char* path = "/data/t.rdw";
  const char* name = "NOPE";
  const char* setting = "QX-Velmar QXIGLBL0000";
  Entry entries[] = {
      {QX_RDW_FLDLEN_READ, "%QXRDW-F-LENREAD,", {}, {}},
      {QX_RDW_FLDLEN_RANGE, "%QXRDW-F-LENRANGE,", {}, {}},
      {QX_RDW_FLD_SHORT, "%QXRDW-F-SHORTFLD,", {7}, {"7"}},
      {QX_RDW_FLD_SHORT_GOT, "%QXRDW-F-SHORTGOT,", {3}, {"3"}},
      {QX_RDW_TRAIL_READ, "%QXRDW-F-TRAILREAD,", {}, {}},
      {QX_RDW_TRAIL_DIFF, "%QXRDW-F-TRAILDIFF,", {13}, {"13"}},
      {QX_RDW_TRAIL_DIFF_GOT, "%QXRDW-F-TRAILGOT,", {14}, {"14"}},
      {QX_RDW_LEAD_WRITE, "%QXRDW-F-LEADWRITE,", {}, {}},
      {QX_RDW_FLDLEN_WRITE, "%QXRDW-F-LENWRITE,", {}, {}},
      {QX_RDW_FLD_WRITE, "%QXRDW-F-FLDWRITE,", {}, {}},
      {QX_RDW_TRAIL_WRITE, "%QXRDW-F-TRAILWRITE,", {}, {}},
      {QX_RDW_DSC_READ, "%QXRDW-F-DSCREAD,", {QX_INS(path)}, {path}},
      {QX_RDW_DSC_MANY, "%QXRDW-F-DSCMANY,", {QX_INS(path), 9}, {path, "than 9"}},
      {QX_RDW_DSC_LONG, "%QXRDW-F-DSCLONG,", {QX_INS(path), 8}, {path, "than 8"}},
      {QX_RDW_REC_SUM, "%QXRDW-F-RECSUM,", {21, 20}, {"21", "is 20"}},
      {QX_RDW_REC_LONG, "%QXRDW-F-RECLONG,", {40000}, {"40000"}},
      {QX_RDW_UNKNOWN_NAME, "%QXRDWNAME-E-NOFIELD,", {QX_INS(name)}, {"\"NOPE\""}},
      {QX_DDC_NO_ROOT, "%QXDDCPATH-F-NOROOT,", {QX_INS(setting)}, {setting}},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.prefix);
    // Number and severity as the code carries them.
    EXPECT_EQ(e.code & 0x7u, std::string(e.prefix).find("-F-") != std::string::npos ? 4u : 2u);
    intptr_t inserts[QX_MSG_INSERTS] = {};
    for (size_t i = 0; i < e.inserts.size(); ++i) inserts[i] = e.inserts[i];
    QX_MSGBLOCK block{};
    block.code = e.code;
    ASSERT_EQ(qximsgv("rdw_test", __LINE__, &block, inserts, 2), QX_STS_SUCCESS) << block.text;
    std::string text(block.text);
    EXPECT_EQ(text.rfind(e.prefix, 0), 0u) << text;
    for (const auto& piece : e.expected) EXPECT_NE(text.find(piece), std::string::npos) << text;
  }
  // The codes are the ones the system uses.
  EXPECT_EQ(QX_RDW_FLDLEN_READ, QX_MSGCODE(7, 100, QX_SEV_FATAL));
  EXPECT_EQ(QX_RDW_TRAIL_WRITE, QX_MSGCODE(7, 112, QX_SEV_FATAL));
  EXPECT_EQ(QX_RDW_UNKNOWN_NAME, QX_MSGCODE(285, 7, QX_SEV_ERROR));
  EXPECT_EQ(QX_DDC_NO_ROOT, QX_MSGCODE(297, 531, QX_SEV_FATAL));
}

// Without a recorder the faults go through QXmsgf to standard error.
TEST(RdwCatalogue, FaultLinesReachStandardError) {
  qxtest::ScopedEnv dpath("DPATH", QX_TEST_MSG_DIR);
  qxtest::TempDir dir;
  qxtest::write_file(dir.file("t.rdw"), rdwtest::record({"K"}) + rdwtest::record_with({"v"}, 5, 6));
  RDW_HANDLE* h = openRDW_R(dir.file("t.rdw").c_str(), 4, 8);
  ASSERT_TRUE(h);
  qxtest::CaptureFd err(2);
  EXPECT_EQ(readRDW(h), 1);
  char out[9];
  EXPECT_EQ(getRDW(h, "MISSING", out, nullptr), 0);
  std::string text = err.take();
  closeRDW(h);
  EXPECT_NE(text.find("%QXRDW-F-TRAILDIFF, the record length at the start of the record is 5"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("%QXRDW-F-TRAILGOT, but the trailing record length is 6"), std::string::npos);
  EXPECT_NE(text.find("%QXRDWNAME-E-NOFIELD, no field is named \"MISSING\""), std::string::npos);
}

}  // namespace
