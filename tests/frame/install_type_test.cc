// The installation type store: the edge cases of query, set and remove, and
// damaged files.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "frame/install_type_store.h"
#include "qx/sysopt.h"
#include "support/test_support.h"

namespace {

// Each test gets a fresh temporary store directory. dir_ is declared before registry_, so the path
// exists when the variable is set, and registry_ is destroyed before the directory goes.
class InstallType : public ::testing::Test {
 protected:
  // The record starts at 99,99, so a query that leaves a field untouched fails the comparison.
  // Each call is also expected to succeed.
  QX_INSTALL_TYPE stored() {
    QX_INSTALL_TYPE r{99, 99};
    EXPECT_EQ(QueryInstallType(&r), 1);
    return r;
  }
  std::string key_file() { return dir_.file("CurrentVersion"); }
  bool has_key_file() { return ::access(key_file().c_str(), F_OK) == 0; }
  // Writes the encoded bytes straight to the key file, without going through SetInstallType.
  void store(uint32_t type, uint32_t second) {
    QX_INSTALL_TYPE r{type, second};
    qxtest::write_file(key_file(), qx::instyp::encode(r));
  }

  qxtest::TempDir dir_;
  qxtest::ScopedEnv registry_{"QX_REGISTRY_DIR", dir_.path().c_str()};
  qxtest::ScopedEnv no_logicals_{"QX_LOGICALS_FILE", nullptr};
};

// EXPECT_TRUE calls below wrap the comparison in an extra pair of parentheses. Without them, the
// comma inside a braced record would split the macro's argument.
bool operator==(const QX_INSTALL_TYPE& a, const QX_INSTALL_TYPE& b) {
  return a.type == b.type && a.second_field == b.second_field;
}

// A directory without a key file reads as success with a zero record. Only the null pointer fails.
TEST_F(InstallType, QueryOfAnEmptyStoreIsZero) {
  QX_INSTALL_TYPE r = stored();
  EXPECT_EQ(r.type, 0u);
  EXPECT_EQ(r.second_field, 0u);
  EXPECT_EQ(QueryInstallType(nullptr), 0);
}

// With the store directory missing, the query fails and clears the record from 7,7 to 0,0. Set,
// remove and a null request all fail.
TEST_F(InstallType, AStoreDirectoryThatIsNotThereFailsEverything) {
  qxtest::ScopedEnv missing("QX_REGISTRY_DIR", dir_.file("missing").c_str());
  QX_INSTALL_TYPE r{7, 7};
  EXPECT_EQ(QueryInstallType(&r), 0);
  EXPECT_TRUE((r == QX_INSTALL_TYPE{0, 0}));
  QX_INSTALL_TYPE request{2, 0};
  EXPECT_EQ(SetInstallType(&request), 0);
  EXPECT_EQ(RemoveInstallType(&request), 0);
  EXPECT_EQ(SetInstallType(nullptr), 0);
}

// The constant is stored as type 2. The file holds a header line, the record as 16 hex digits
// (type 2 shows as 02000000 ahead of the second field), the type's name and an end line.
TEST_F(InstallType, SetStoresTheRecordAndTheName) {
  QX_INSTALL_TYPE request{QX_INSTALL_CLIENT_MINIMUM, 0};
  ASSERT_EQ(SetInstallType(&request), 1);
  EXPECT_TRUE((stored() == QX_INSTALL_TYPE{2, 0}));
  EXPECT_EQ(qxtest::read_file(key_file()),
            "# qxvcomn key SOFTWARE\\Orvalis\\QX-Velmar\\CurrentVersion\n"
            "InstallTypeBin=0200000000000000\nInstallType=Client (minimum)\nend\n");
}

// Each Op is a set or a remove, with its expected return and the record read afterwards.
// file_at_end tells whether the key file should still exist after the case.
TEST_F(InstallType, SetAndRemoveSequences) {
  struct Op {
    bool set;
    QX_INSTALL_TYPE request;
    int expected;
    QX_INSTALL_TYPE after;
  };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    bool file_at_end;
  };
  // The table shows the rules. The type must be 1 to 4 and the second field 0 or 1, otherwise the
  // call returns 0 and changes nothing. A zero field in a set keeps the stored one: {0,1} then
  // {4,0} gives {4,1}. Clearing both fields deletes the file. A remove fails with nothing stored,
  // even for {0,0}.
  const Case cases[] = {
      {"remove of another type changes nothing", {{true, {2, 0}, 1, {2, 0}}, {false, {3, 0}, 0, {2, 0}}}, true},
      {"removing the only type deletes both values", {{true, {3, 0}, 1, {3, 0}}, {false, {3, 0}, 1, {0, 0}}}, false},
      {"second field alone", {{true, {0, 1}, 1, {0, 1}}, {true, {4, 0}, 1, {4, 1}}, {false, {4, 0}, 1, {0, 1}}}, true},
      {"both cleared at once", {{true, {1, 1}, 1, {1, 1}}, {false, {1, 1}, 1, {0, 0}}}, false},
      {"second field must be 1", {{true, {0, 2}, 0, {0, 0}}, {true, {1, 7}, 0, {0, 0}}}, false},
      {"type must be 1 to 4", {{true, {5, 0}, 0, {0, 0}}, {true, {0xFFFFFFFF, 1}, 0, {0, 0}}}, false},
      {"a set replaces the type", {{true, {1, 0}, 1, {1, 0}}, {true, {4, 0}, 1, {4, 0}}}, true},
      {"set of nothing on an empty store", {{true, {0, 0}, 1, {0, 0}}}, false},
      {"remove with nothing stored", {{false, {0, 0}, 0, {0, 0}}, {false, {2, 0}, 0, {0, 0}}}, false},
      {"remove of a second field not set", {{true, {2, 0}, 1, {2, 0}}, {false, {0, 1}, 0, {2, 0}}}, true},
      {"remove of nothing rewrites what is there", {{true, {2, 1}, 1, {2, 1}}, {false, {0, 0}, 1, {2, 1}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(key_file().c_str());
    // Numbers the ops so that a failure names both the case and the step.
    int step = 0;
    for (const Op& op : c.ops) {
      SCOPED_TRACE(++step);
      EXPECT_EQ(op.set ? SetInstallType(&op.request) : RemoveInstallType(&op.request), op.expected);
      EXPECT_TRUE((stored() == op.after));
    }
    EXPECT_EQ(has_key_file(), c.file_at_end);
  }
}

// Every file that is not one the store wrote reads as no type, with a trace
// line naming it; a later set writes a sound file over it.
TEST_F(InstallType, DamagedFilesReadAsNoType) {
  const std::string good = qx::instyp::encode({3, 1});
  std::vector<std::pair<std::string, std::string>> damaged;
  // Every proper prefix of a sound file counts as damaged, from the empty file up to one byte
  // short.
  for (size_t cut = 0; cut < good.size(); ++cut) damaged.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
  const std::string head = "# qxvcomn key SOFTWARE\\Orvalis\\QX-Velmar\\CurrentVersion\n";
  damaged.insert(damaged.end(), {
      {"no header", "InstallTypeBin=0300000001000000\nInstallType=Client (maximum)\nend\n"},
      {"bad hex", head + "InstallTypeBin=03000000010000G0\nInstallType=Client (maximum)\nend\n"},
      {"short record", head + "InstallTypeBin=03000000\nInstallType=Client (maximum)\nend\n"},
      {"type 5", head + "InstallTypeBin=0500000000000000\nInstallType=Client (maximum)\nend\n"},
      {"second field 2", head + "InstallTypeBin=0300000002000000\nInstallType=Client (maximum)\nend\n"},
      {"name of another type", head + "InstallTypeBin=0300000000000000\nInstallType=Server\nend\n"},
      {"name missing", head + "InstallTypeBin=0300000000000000\nend\n"},
      {"name without a type", head + "InstallTypeBin=0000000001000000\nInstallType=Server\nend\n"},
      {"zero record", head + "InstallTypeBin=0000000000000000\nend\n"},
      {"repeated value", head + "InstallTypeBin=0100000000000000\nInstallTypeBin=0100000000000000\nInstallType=Server\nend\n"},
      {"unknown value", head + "Other=1\nInstallTypeBin=0100000000000000\nInstallType=Server\nend\n"},
      {"text after the end", good + "x\n"},
      {"very long", head + std::string(100000, 'A') + "\nend\n"},
      {"carriage returns", "# qxvcomn key SOFTWARE\\Orvalis\\QX-Velmar\\CurrentVersion\r\nInstallTypeBin=0100000000000000\r\nInstallType=Server\r\nend\r\n"},
  });
  // The NUL is appended as a character because a string literal turned into std::string ends at
  // its first NUL.
  std::string nul = head + "InstallTypeBin=01000000";
  nul += '\0';
  nul += "0000000\nInstallType=Server\nend\n";
  damaged.emplace_back("NUL inside", nul);
  qxtest::TempDir trace_dir;
  std::string trace = trace_dir.file("trace");
  qxtest::ScopedEnv trace_file("QX_TRACE_FILE", trace.c_str());
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    ::unlink(trace.c_str());
    // The trace file was removed just before, so any "is damaged" line found belongs to this case
    // alone.
    qxtest::write_file(key_file(), bytes);
    EXPECT_TRUE((stored() == QX_INSTALL_TYPE{0, 0}));
    EXPECT_NE(qxtest::read_file(trace).find("installation type store " + key_file() + " is damaged"),
              std::string::npos);
  }
  // The key file on disk is still the NUL case, and this set must replace it.
  QX_INSTALL_TYPE request{1, 0};
  ASSERT_EQ(SetInstallType(&request), 1);
  EXPECT_TRUE((stored() == QX_INSTALL_TYPE{1, 0}));
  // The file just written parses as written.
  qxtest::write_file(key_file(), good);
  // What encode gives for {3,1} reads back as {3,1}, so the encoder and the query agree.
  EXPECT_TRUE((stored() == QX_INSTALL_TYPE{3, 1}));
}

TEST_F(InstallType, LeftoversOfAKilledWriterAreRemovedByTheNextWrite) {
  // The name has the form of a writer's temporary file: a dot, the key name and ".tmp." with a
  // suffix. The next successful set deletes it.
  std::string leftover = dir_.file(".CurrentVersion.tmp.abc123");
  qxtest::write_file(leftover, "half");
  QX_INSTALL_TYPE request{1, 0};
  ASSERT_EQ(SetInstallType(&request), 1);
  EXPECT_EQ(::access(leftover.c_str(), F_OK), -1);
}

TEST_F(InstallType, AKeyFileThatCannotBeReadFailsTheQuery) {
  ::mkdir(key_file().c_str(), 0755);  // a directory where the file should be
  QX_INSTALL_TYPE r{};
  // The directory is removed right after this, so the fixture's temporary directory is left as the
  // other tests expect.
  EXPECT_EQ(QueryInstallType(&r), 0);
  ::rmdir(key_file().c_str());
}

}  // namespace
