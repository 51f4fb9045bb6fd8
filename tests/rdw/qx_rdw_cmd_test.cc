// qx rdw end to end: create from CSV, dump in each form, append, and the
// error lines that name the file and the record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rdw_test_util.h"
#include "support/test_support.h"

namespace {

using Result = qxtest::CommandResult;

// Each test drives the qx binary through a shell, with paths inside a fresh temporary directory
// that the fixture owns.
class QxRdw : public ::testing::Test {
 protected:
  void SetUp() override {
    // The binary path comes from the environment, so running the test executable directly skips
    // these tests instead of failing them.
    if (!std::getenv("QX_QX_BIN")) GTEST_SKIP() << "QX_QX_BIN is not set (run through ctest)";
  }
  // Every call is prefixed with the rdw subcommand; callers wrap each path in single quotes
  // because the string goes through a shell.
  Result qx(const std::string& args) { return qxtest::run_qx_shell("rdw " + args); }
  std::string f(const char* name) const { return dir_.file(name); }
  qxtest::TempDir dir_;
};

TEST_F(QxRdw, CreateWritesTheRecordsOfTheCsv) {
  // The CSV mixes a CRLF line end with LF ones, an empty middle field, a quoted comma, doubled
  // quotes and a trailing empty field, and each must reach the record file unchanged.
  qxtest::write_file(f("in.csv"), "A,B,C\r\nA,,xyz\n\"q,1\",\"say \"\"hi\"\"\",\n");
  Result r = qx("create '" + f("t.rdw") + "' --from-csv '" + f("in.csv") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The header line becomes the first record, and an empty field is framed the way record() frames
  // it.
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), rdwtest::record({"A", "B", "C"}) + rdwtest::record({"A", "", "xyz"}) +
                                                 rdwtest::record({"q,1", "say \"hi\"", ""}));

  r = qx("dump '" + f("t.rdw") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each column is as wide as its longest cell, columns are separated by two spaces, and a line
  // ends at its last non-empty cell without padding, as in the last row where C is empty.
  EXPECT_EQ(r.out,
            "A    B         C\n"
            "---  --------  ---\n"
            "A              xyz\n"
            "q,1  say \"hi\"\n");

  r = qx("dump '" + f("t.rdw") + "' --csv");
  // In CSV form an empty field is written as a pair of quotes, while header names and plain values
  // stay bare.
  EXPECT_EQ(r.out, "A,B,C\nA,\"\",xyz\n\"q,1\",\"say \"\"hi\"\"\",\"\"\n");

  r = qx("dump '" + f("t.rdw") + "' --json");
  // The header names become the keys, so the header record gives no object of its own: three
  // records become two objects.
  EXPECT_EQ(r.out,
            "[\n  {\"A\": \"A\", \"B\": \"\", \"C\": \"xyz\"},\n"
            "  {\"A\": \"q,1\", \"B\": \"say \\\"hi\\\"\", \"C\": \"\"}\n]\n");
}

TEST_F(QxRdw, CreateRefusesRaggedCsvAndKeepsTheOldFile) {
  qxtest::write_file(f("t.rdw"), "old");
  qxtest::write_file(f("bad.csv"), "A,B\n1,2\n3\n");
  Result r = qx("create '" + f("t.rdw") + "' --from-csv '" + f("bad.csv") + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 3: 1 fields, the header has 2"), std::string::npos) << r.err;
  // The refused create leaves the existing target exactly as it was.
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), "old");
}

TEST_F(QxRdw, DumpNamesTheDamagedRecord) {
  // The third record declares 7 as its leading length, which matches its framing of 2 + 2 + 3, but
  // 9 as its trailing length, so it is read as damaged.
  qxtest::write_file(f("t.rdw"), rdwtest::record({"K"}) + rdwtest::record({"good"}) +
                                     rdwtest::record_with({"bad"}, 7, 9));
  Result r = qx("dump '" + f("t.rdw") + "'");
  EXPECT_EQ(r.status, 2);
  // Records before the damaged one are still printed.
  EXPECT_NE(r.out.find("good"), std::string::npos);
  EXPECT_NE(r.err.find(f("t.rdw") + ": record 3 is damaged"), std::string::npos) << r.err;
  // The message names the file and the one-based record number, and a further line of the fault
  // carries its own text.
  EXPECT_NE(r.err.find("TRAILGOT"), std::string::npos) << r.err;

  qxtest::write_file(f("many.rdw"), rdwtest::record({"A", "B", "C"}));
  // The descriptor holds three names, one more than the limit of 2 allows.
  r = qx("dump '" + f("many.rdw") + "' --max-fields 2");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("record 1 (the descriptor record) cannot be used"), std::string::npos) << r.err;

  r = qx("dump '" + f("absent.rdw") + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("absent.rdw: cannot open"), std::string::npos);
  // A missing file argument and an unknown subcommand are usage errors with status 2.
  EXPECT_EQ(qx("dump").status, 2);
  EXPECT_EQ(qx("frobnicate x").status, 2);
}

TEST_F(QxRdw, AppendAddsRecordsOrLeavesTheTarget) {
  // Target and source share the descriptor K, and only the source's data records are added after
  // the target's bytes.
  const std::string target = rdwtest::record({"K"}) + rdwtest::record({"t"});
  qxtest::write_file(f("t.rdw"), target);
  qxtest::write_file(f("s.rdw"), rdwtest::record({"K"}) + rdwtest::record({"s"}));
  Result r = qx("append '" + f("t.rdw") + "' '" + f("s.rdw") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), target + rdwtest::record({"s"}));

  // The source's data record declares 5 and 6 as its lengths, so reading it fails.
  qxtest::write_file(f("bad.rdw"), rdwtest::record({"K"}) + rdwtest::record_with({"s"}, 5, 6));
  r = qx("append '" + f("t.rdw") + "' '" + f("bad.rdw") + "'");
  EXPECT_EQ(r.status, 2);
  // The read fault is announced on standard output with the reader's result 1, while the reason
  // goes to standard error.
  EXPECT_EQ(r.out, "appendRDW:readRDW error 1.\n");
  EXPECT_NE(r.err.find("a source record is damaged"), std::string::npos) << r.err;
  // The target still holds what the first append left, so the failing source added nothing.
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), target + rdwtest::record({"s"}));
}

// Every subcommand answers bad arguments and files that are not record
// files with a message and 2, never a crash; an empty file is an empty table.
TEST_F(QxRdw, ExitStatusOfEachSubcommand) {
  qxtest::write_file(f("good.rdw"), rdwtest::record({"K"}) + rdwtest::record({"v"}));
  qxtest::write_file(f("good.csv"), "K\nv\n");
  // Nine names, used below to check how a --max-fields value is parsed.
  qxtest::write_file(f("nine.rdw"), rdwtest::record({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  // A descriptor without names followed by bytes that are no record.
  qxtest::write_file(f("nameless.rdw"), rdwtest::record({}) + "garbage");
  qxtest::write_file(f("locked.rdw"), rdwtest::record({"K"}));
  // With mode 0 an ordinary user cannot open the file.
  chmod(f("locked.rdw").c_str(), 0);
  const bool root = geteuid() == 0;  // root reads the locked file anyway
  // Each row gives the arguments, the expected status and a piece of text standard error must
  // contain, where an empty piece matches anything. --max-fields 010 reads as ten, enough for nine
  // names, while 0x8 is taken as a number but gives a limit the nine-name descriptor cannot use.
  // Appending a file onto itself and appending an empty source both succeed.
  struct Row {
    std::string args;
    int status;
    const char* says;
  } rows[] = {
      {"dump '" + f("good.rdw") + "'", 0, ""},
      {"dump /dev/null", 0, ""},
      {"dump '" + f("absent.rdw") + "'", 2, "No such file"},
      {"dump '" + dir_.path() + "'", 2, "Is a directory"},
      {"dump '" + f("locked.rdw") + "'", root ? 0 : 2, root ? "" : "Permission denied"},
      {"dump '" + f("nameless.rdw") + "'", 2, "record 2 is damaged"},
      {"dump '" + f("nine.rdw") + "' --max-fields 010", 0, ""},  // ten, not eight
      {"dump '" + f("nine.rdw") + "' --max-fields 0x8", 2, "cannot be used"},
      {"dump '" + f("good.rdw") + "' --max-fields -1", 2, "--max-fields needs a number"},
      {"dump '" + f("good.rdw") + "' --max-len 1x", 2, "--max-len needs a number"},
      {"dump", 2, "dump takes one FILE"},
      {"create '" + f("new.rdw") + "' --from-csv '" + f("good.csv") + "'", 0, ""},
      {"create '" + f("new.rdw") + "' --from-csv '" + dir_.path() + "'", 2, "Is a directory"},
      {"create '" + f("new.rdw") + "' --from-csv '" + f("absent.csv") + "'", 2, "No such file"},
      {"create '" + f("new.rdw") + "' --from-csv /dev/null", 2, "no header line"},
      {"create '" + dir_.path() + "' --from-csv '" + f("good.csv") + "'", 2, "cannot replace"},
      {"create '" + f("no/such/dir.rdw") + "' --from-csv '" + f("good.csv") + "'", 2, "cannot create"},
      {"create '" + f("new.rdw") + "'", 2, "create takes FILE --from-csv CSV"},
      {"append '" + f("good.rdw") + "' '" + f("good.rdw") + "'", 0, ""},
      {"append '" + f("good.rdw") + "' '" + dir_.path() + "'", 2, "failed (2)"},
      {"append '" + dir_.path() + "' '" + f("good.rdw") + "'", 2, "failed (1)"},
      {"append '" + f("good.rdw") + "' /dev/null", 0, ""},
      {"append '" + f("good.rdw") + "'", 2, "append takes TARGET SOURCE"},
      {"frobnicate", 2, "unknown subcommand"},
      {"", 2, "give dump, create or append"},
  };
  // SCOPED_TRACE adds the row's arguments to any failure message.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    Result r = qx(row.args);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
}

TEST_F(QxRdw, HelpIsAnsweredForEverySubcommand) {
  // Help is answered at the top level, after a subcommand, after a positional argument and in the
  // short form.
  for (const char* args : {"--help", "dump --help", "create x --help", "append -h"}) {
    SCOPED_TRACE(args);
    Result r = qx(args);
    EXPECT_EQ(r.status, 0);
    // rfind from position 0 can only match at the start, so this checks that the output begins
    // with the usage line.
    EXPECT_EQ(r.out.rfind("usage: qx rdw ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
  }
}

TEST_F(QxRdw, JsonKeepsUtf8AndEscapesOtherBytes) {
  // The second record holds valid UTF-8 in its first field, and in its second field lone bytes and
  // a lead byte with nothing after it, which are not UTF-8.
  qxtest::write_file(f("t.rdw"), rdwtest::record({"NAME", "N\xC3\xA4ME"}) +
                                     rdwtest::record({"caf\xC3\xA9 \xE2\x82\xAC", "\xE9t\xE9 \xC3"}));
  Result r = qx("dump '" + f("t.rdw") + "' --json");
  ASSERT_EQ(r.status, 0) << r.err;
  // UTF-8 as it stands; each byte outside a UTF-8 sequence as its Latin-1 code point.
  EXPECT_EQ(r.out, "[\n  {\"NAME\": \"caf\xC3\xA9 \xE2\x82\xAC\", \"N\xC3\xA4ME\": \"\\u00E9t\\u00E9 \\u00C3\"}\n]\n");

  r = qx("dump '" + f("t.rdw") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Widths count characters, not bytes: the first column is six characters wide although its value
  // takes nine bytes, and the second is fourteen, the length of the value once each stray byte is
  // written as a four-character hex escape.
  EXPECT_EQ(r.out,
            "NAME    N\xC3\xA4ME\n"
            "------  --------------\n"
            "caf\xC3\xA9 \xE2\x82\xAC  \\xE9t\\xE9 \\xC3\n");
}

TEST_F(QxRdw, CreateDropsAByteOrderMark) {
  // The mark opens the file and also opens the second line.
  qxtest::write_file(f("in.csv"), "\xEF\xBB\xBFK,V\n\xEF\xBB\xBFk,v\n");
  Result r = qx("create '" + f("t.rdw") + "' --from-csv '" + f("in.csv") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the mark at the start of the file; one inside is data.
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), rdwtest::record({"K", "V"}) + rdwtest::record({"\xEF\xBB\xBFk", "v"}));
}

// The file is written under an unpredictable name beside the target and
// renamed; a link planted where a guessable name would be is never followed.
TEST_F(QxRdw, CreateWritesNoPlantedLinkAndGivesTheUsualMode) {
  qxtest::write_file(f("in.csv"), "K\nv\n");
  qxtest::write_file(f("victim"), "precious");
  // The next process ids, as a guessable temporary name would use them.
  pid_t probe = fork();
  // The child exits at once; its id only marks where the next process ids will start.
  if (probe == 0) _exit(0);
  ASSERT_GT(probe, 0);
  waitpid(probe, nullptr, 0);
  // Links to the victim file are planted for the next 399 ids, each under the target name with a
  // suffix and the id.
  for (pid_t pid = probe + 1; pid < probe + 400; ++pid) {
    symlink(f("victim").c_str(), (f("t.rdw") + ".qxtmp." + std::to_string(pid)).c_str());
  }
  // A mask of 027 turns the usual mode 0666 into 0640, which the mode check below expects; the old
  // mask is restored right after the run.
  const mode_t old_mask = umask(027);
  Result r = qx("create '" + f("t.rdw") + "' --from-csv '" + f("in.csv") + "'");
  umask(old_mask);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qxtest::read_file(f("victim")), "precious");
  EXPECT_EQ(qxtest::read_file(f("t.rdw")), rdwtest::record({"K"}) + rdwtest::record({"v"}));
  struct stat st;
  // lstat rather than stat, so a target that had become a link would show as one.
  ASSERT_EQ(lstat(f("t.rdw").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
