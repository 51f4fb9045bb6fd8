// QXddcpath: the path under data/ddclist, the directories it creates, and the
// names and settings it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "qx/rdw.h"
#include "rdw_test_util.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Paths returned by QXddcpath are released with std::free, so Path owns each result.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using Path = std::unique_ptr<char, FreeDeleter>;

// root_ is declared before env_, so its directory exists when env_ points QXIGLBL0000 at it.
// QXddcpath then builds paths under root/data/ddclist, and SetUp creates only root/data.
class DdcPath : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_.path() + "/data"); }
  std::string ddclist() const { return root_.path() + "/data/ddclist"; }
  qxtest::TempDir root_;
  qxtest::ScopedEnv env_{"QXIGLBL0000", root_.path().c_str()};
  rdwtest::ReportRecorder rec_;
};

// Both names are lower-cased, ddclist and jobs are created as directories, and no report is made.
TEST_F(DdcPath, BuildsLowerCasePathAndCreatesBothLevels) {
  Path p(QXddcpath("Jobs", "List.DAT"));
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p.get()), ddclist() + "/jobs/list.dat");
  EXPECT_TRUE(fs::is_directory(ddclist() + "/jobs"));
  EXPECT_FALSE(fs::exists(ddclist() + "/jobs/list.dat")) << "the file itself is not created";
  EXPECT_TRUE(rec_.reports().empty());
}

TEST_F(DdcPath, ExistingDirectoriesAreUsedAsTheyAre) {
  fs::create_directories(ddclist() + "/jobs");
  qxtest::write_file(ddclist() + "/jobs/marker", "x");
  Path p(QXddcpath("jobs", "a"));
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p.get()), ddclist() + "/jobs/a");
  EXPECT_TRUE(fs::exists(ddclist() + "/jobs/marker"));
}

// A plain file where either directory should be gives null, first at the ddclist level and then at
// the jobs level.
TEST_F(DdcPath, ComponentsThatAreNoDirectoryGiveNull) {
  qxtest::write_file(ddclist(), "plain file");
  EXPECT_EQ(QXddcpath("jobs", "a"), nullptr);

  fs::remove(ddclist());
  fs::create_directories(ddclist());
  qxtest::write_file(ddclist() + "/jobs", "plain file");
  EXPECT_EQ(QXddcpath("jobs", "a"), nullptr);
}

// data itself is never created: without it the call fails and leaves nothing behind.
TEST_F(DdcPath, MissingDataDirectoryGivesNullAndCreatesNothing) {
  fs::remove_all(root_.path() + "/data");
  EXPECT_EQ(QXddcpath("jobs", "a"), nullptr);
  EXPECT_FALSE(fs::exists(root_.path() + "/data"));
}

TEST_F(DdcPath, MissingRootIsReported) {
  // An unset variable and an empty one are handled alike: null is returned and exactly one report
  // is made, with the setting's name as its only string insert.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    rec_.clear();
    qxtest::ScopedEnv unset("QXIGLBL0000", value);
    EXPECT_EQ(QXddcpath("jobs", "a"), nullptr);
    ASSERT_EQ(rec_.reports().size(), 1u);
    const auto& r = rec_.reports()[0];
    EXPECT_EQ(r.code, 0x0929909Cu);
    EXPECT_EQ(r.flags, 0xC001u);
    EXPECT_EQ(r.source, "common\\src\\qxddcpth");
    EXPECT_EQ(r.strings, std::vector<std::string>{"QX-Velmar QXIGLBL0000"});
  }
}

// Names come from callers: none may lead out of the data directory.
TEST_F(DdcPath, RefusesNamesThatAreNoSingleComponent) {
  // A 24-character name is accepted and a 25-character one refused, for the directory and for the
  // file. "..a" and "b.." pass, so only "." and ".." themselves are refused, not dots inside a
  // name.
  const std::string long25(25, 'a');
  const std::string long24(24, 'a');
  struct Row {
    const char* dir;
    const char* file;
    bool ok;
  } rows[] = {
      {"..", "a", false},         {"jobs", "..", false},      {".", "a", false},
      {"jobs", ".", false},       {"../x", "a", false},       {"jobs", "../../etc", false},
      {"a/b", "c", false},        {"jobs", "sub/file", false}, {"a\\b", "c", false},
      {"", "a", false},           {"jobs", "", false},        {nullptr, "a", false},
      {"jobs", nullptr, false},   {long25.c_str(), "a", false}, {"jobs", long25.c_str(), false},
      {long24.c_str(), long24.c_str(), true}, {"..a", "b..", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.dir ? row.dir : "(null)") + " | " + (row.file ? row.file : "(null)"));
    Path p(QXddcpath(row.dir, row.file));
    EXPECT_EQ(p != nullptr, row.ok);
  }
  // Nothing was created outside ddclist.
  for (const auto& entry : fs::directory_iterator(root_.path() + "/data")) {
    EXPECT_EQ(entry.path().filename(), "ddclist");
  }
  // Refused names are not reported; only a missing root is.
  EXPECT_TRUE(rec_.reports().empty());
}

// The root is padded past 1010 characters, so the built path would be too long, and the call must
// give null.
TEST_F(DdcPath, OverlongPathIsRefused) {
  qxtest::TempDir deep;
  std::string root = deep.path();
  while (root.size() < 1010) root += "/dddddddddddddddddddddddddddddddddddddddddddddddddd";
  fs::create_directories(root + "/data");
  qxtest::ScopedEnv env("QXIGLBL0000", root.c_str());
  EXPECT_EQ(QXddcpath("jobs", "file"), nullptr);
}

}  // namespace
