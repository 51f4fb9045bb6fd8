// qx takes DPATH as a logical: from the environment or the logicals file,
// and its embedded default only when the logical is defined nowhere. That
// default names installed places only: a build directory (often under /tmp,
// where anyone may make it) is never searched by what gets installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qx/msg.h"
#include "support/test_support.h"

namespace {

TEST(QxDpath, TheLogicalsFileNamesTheCatalogues) {
  qxtest::TempDir dir;
  qxtest::compile_catalogue(dir.path(), "FAC285", ".FACILITY QXNAMED 285\n.SEVERITY ERROR\n.BASE 7\nNOFIELD from the file %s\n.END\n");
  qxtest::write_file(dir.file("logicals"), "DPATH = " + dir.path() + "\n");
  const std::string code = std::to_string(QX_MSGCODE(285, 7, QX_SEV_ERROR));
  const std::string file = "QX_LOGICALS_FILE=" + dir.file("logicals");
  struct {
    const char* name;
    std::vector<std::string> env;
    const char* found;  // the start of the message, naming the catalogue it came from
  } rows[] = {
      {"file only", {"DPATH", file}, "%QXNAMED-E-NOFIELD, from the file"},
      {"environment before the file", {"DPATH=" QX_TEST_MSG_DIR, file}, "%QXRDWNAME-E-NOFIELD, "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = qxtest::run_qx({"msg", code, "name"}, row.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(row.found, 0), 0u) << r.out << r.err;
  }
}

TEST(QxDpath, NoBuildCatalogueDirectoryIsCompiledIn) {
  const char* qx = std::getenv("QX_QX_BIN");
  ASSERT_NE(qx, nullptr);
  for (const std::string& file : {std::string(qx), std::string(QX_TEST_BINARY_DIR) + "/libqxvcomn.so"}) {
    SCOPED_TRACE(file);
    std::string bytes = qxtest::read_file(file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(QX_TEST_MSG_DIR), std::string::npos);
  }
}

}  // namespace
