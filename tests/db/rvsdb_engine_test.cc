// What callers' values and processes can do to the data, on every engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/rvsdb_fixture.h"

namespace qxtest {
namespace {

// Runs each case once per engine on a fresh test database. The cases insert quoted, non-ASCII and
// long caller values and select them back, round-trip a mebibyte of text and bytes, and use forked
// child processes to check what survives a killed transaction and two concurrent updaters. Each
// test opens a handle through the fixture, creates its own table with run_sql and closes the
// handle at the end, because the fixture's teardown expects no handle left open. Child processes
// open their own handles with a private feedback block and report only through exit codes or a
// pipe.
class RvsdbEngine : public RvsdbTest {};

// Sixteen values hold quotes, backslashes, comment and statement separators, injection-style text,
// LIKE and glob wildcards, non-ASCII bytes, control characters and a 300-character run that still
// fits the 400-character columns. Each value's index is also its key in table v, so key 1 is
// O'Brien.
const std::vector<std::string>& value_corpus() {
  static const std::vector<std::string> values = {
      "plain", "O'Brien", "''", "'", "back\\slash\\", "a\\'b", "-- comment", "x /* open", "*/", "; DROP TABLE v; --",
      "' OR '1'='1", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "%_*?", "tab\there", "line\nbreak", std::string(300, 'q'),
  };
  return values;
}

// The key of the one row a where text selects, or -1 when it selects none
// or several.
int32_t only_key(RvsdbTest& t, RVMDB_HANDLE* h, RVMDB_FEEDBACK& fb, const char* where) {
  RVMDB_SQLREQ* cursor = nullptr;
  if (rvsdb(&h, &fb, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "k", _RVMDB_FROM, "v", _RVMDB_WHERE, where,
            _RVMDB_END) != RVMDB_RC_SUCCESS) {
    // Returns -2, distinct from the -1 for none or several, when the cursor cannot be opened, so a
    // failed statement never passes for a wrong match.
    return -2;
  }
  (void)t;
  std::vector<int32_t> keys;
  int32_t k;
  while (rvsdb(&h, &fb, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &k, _RVMDB_END) == RVMDB_RC_SUCCESS) keys.push_back(k);
  rvsdb(&h, &fb, _RVMDB_CLOSE_CURSOR, &cursor);
  return keys.size() == 1 ? keys[0] : -1;
}

TEST_P(RvsdbEngine, CallerValuesComeBackUnchangedAndSelectOnlyTheirRow) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE v (k integer, s varchar(400), t varchar(400)) "), RVMDB_RC_SUCCESS) << msg();
  const auto& values = value_corpus();
  for (int32_t k = 0; k < static_cast<int32_t>(values.size()); ++k) {
    SCOPED_TRACE(values[k]);
    const std::string& v = values[k];
    // The same value goes into s as a length-counted string and into t through a varying-character
    // host variable, so both input paths are checked.
    RVMDB_VARCHAR_HV hv{static_cast<uint16_t>(v.size()), {}, const_cast<char*>(v.data())};
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "v (k, s, t)", _RVMDB_INT, &k, _RVMDB_STRING,
                    static_cast<int>(v.size()), v.data(), _RVMDB_VARCHAR, &hv, _RVMDB_END),
              RVMDB_RC_SUCCESS)
        << msg();
  }
  for (int32_t k = 0; k < static_cast<int32_t>(values.size()); ++k) {
    SCOPED_TRACE(values[k]);
    // 2048 bytes leave room for two comparisons on the longest value, 300 characters each, plus
    // the column names.
    char where[2048] = "";
    ASSERT_NE(BldWhereCompN(where, sizeof where, "s", values[k].c_str(), "=", RVMDB_WHERE_QUOTED), nullptr);
    // The comparison on t is written into the same where buffer, after the one on s.
    ASSERT_NE(BldWhereCompN(where, sizeof where, "t", values[k].c_str(), "=", RVMDB_WHERE_QUOTED), nullptr);
    EXPECT_EQ(only_key(*this, h, fb_, where), k) << where;
    char key[16];
    std::snprintf(key, sizeof key, "%d", k);
    char by_key[32] = "";
    ASSERT_NE(BldWhereCompN(by_key, sizeof by_key, "k", key, "", 0), nullptr);
    RVMDB_SQLREQ* cursor = nullptr;
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "s, t", _RVMDB_FROM, "v", _RVMDB_WHERE,
                    by_key, _RVMDB_END),
              RVMDB_RC_SUCCESS);
    char s[512], t[512];
    RVMDB_VARCHAR_HV hs{0, {}, s}, ht{0, {}, t};
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hs, _RVMDB_HOSTVAR, &ht, _RVMDB_END),
              RVMDB_RC_SUCCESS)
        << msg();
    EXPECT_EQ(std::string(s, hs.len), values[k]);
    EXPECT_EQ(std::string(t, ht.len), values[k]);
    rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
  }
  // A wildcard value matches by LIKE, still inside its literal.
  char where[64] = "";
  // Of the corpus values only O'Brien, at index 1, begins with O'Br, so only_key must return 1;
  // any other result means the quote or the star was mishandled.
  ASSERT_NE(BldWhereCompN(where, sizeof where, "s", "O'Br*", "", RVMDB_WHERE_QUOTED | RVMDB_WHERE_WILDCARD),
            nullptr);
  EXPECT_EQ(only_key(*this, h, fb_, where), 1) << where;
  close_handle(h);
}

TEST_P(RvsdbEngine, AMebibyteGoesInAndComesBack) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  // PostgreSQL's binary column type is bytea; SQLite takes blob.
  const char* blob = postgres() ? "bytea" : "blob";
  ASSERT_EQ(run_sql(h, std::string("CREATE TABLE big (s text, b ") + blob + ") "), RVMDB_RC_SUCCESS) << msg();
  std::string text(1 << 20, 'x');
  // This puts a quote every 997 characters, 1052 in all from index 0 to 1047847, so the long text
  // also exercises quoting.
  for (size_t i = 0; i < text.size(); i += 997) text[i] = '\'';
  std::vector<unsigned char> bytes(1 << 20);
  // Because 7 is odd, i * 7 modulo 256 runs through all 256 byte values, zero included; for
  // example, i = 37 gives 259, which is stored as 3.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  RVMDB_BINARY_HV bin{static_cast<uint32_t>(bytes.size()), bytes.data()};
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "big (s, b)", _RVMDB_STRING, static_cast<int>(text.size()),
                  text.data(), _RVMDB_BINARY, &bin, _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  RVMDB_SQLREQ* cursor = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "b", _RVMDB_FROM, "big", _RVMDB_END),
            RVMDB_RC_SUCCESS);
  std::vector<unsigned char> back(bytes.size());
  RVMDB_BINARY_HV got{0, back.data()};
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &got, _RVMDB_END), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(got.len, bytes.size());
  EXPECT_TRUE(back == bytes);
  rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
  // The long text is selected by itself, quotes and all; a varying-character
  // host variable cannot hold it and is refused rather than cut.
  std::vector<char> where(3 << 20);
  // Three mebibytes leave ample room for the column name, the operator and the quoting of the
  // one-mebibyte text with its 1052 quotes.
  ASSERT_NE(BldWhereCompN(where.data(), where.size(), "s", text.c_str(), "=", RVMDB_WHERE_QUOTED), nullptr);
  int32_t count = 0;
  // The delete's row count shows whether the long quoted comparison matched; it must be exactly 1.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "big", _RVMDB_ROWCOUNT, &count, _RVMDB_WHERE, where.data()),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(count, 1);
  close_handle(h);
}

TEST_P(RvsdbEngine, AChildKilledInATransactionLeavesTheCommittedRows) {
  {
    RVMDB_HANDLE* h = open_handle();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(run_sql(h, "CREATE TABLE c (n integer) "), RVMDB_RC_SUCCESS) << msg();
    close_handle(h);
  }
  // The pipe tells the parent when the child has finished its inserts, so the kill lands after the
  // commit and inside the second, still open transaction.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    RVMDB_FEEDBACK fb{};
    RVMDB_HANDLE* h = nullptr;
    if (rvsdb(&h, &fb, _RVMDB_OPEN, database_.c_str(), "CHILD") != RVMDB_RC_SUCCESS) _exit(3);
    for (int32_t n = 0; n < 6; ++n) {
      // Rows 0 to 2 form one committed transaction, and rows 3 to 5 start a second one that is
      // never committed, so exactly 3 rows should remain after the kill.
      if (n == 0 || n == 3) rvsdb(&h, &fb, _RVMDB_BEGIN, 2);
      rvsdb(&h, &fb, _RVMDB_INSERT_INTO, "c", _RVMDB_INT, &n, _RVMDB_END);
      if (n == 2) rvsdb(&h, &fb, _RVMDB_COMMIT);
    }
    char one = 1;
    if (write(ready[1], &one, 1) != 1) _exit(4);
    // The child waits here for SIGKILL, so it never closes its handle or ends the open transaction
    // itself.
    pause();
    _exit(0);
  }
  // Closing the parent's write end lets the read return 0 instead of blocking if the child exits
  // before writing, which fails the assertion.
  close(ready[1]);
  char got = 0;
  ASSERT_EQ(read(ready[0], &got, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  int32_t count = 0;
  // The row count of deleting every row counts them; n >= 0 covers all inserted values, 0 to 5.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "c", _RVMDB_ROWCOUNT, &count, _RVMDB_WHERE, "n >= 0"),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(count, 3);
  close_handle(h);
}

TEST_P(RvsdbEngine, TwoProcessesUpdatingAtOnceLoseNoUpdate) {
  {
    RVMDB_HANDLE* h = open_handle();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(run_sql(h, "CREATE TABLE counter (v integer) "), RVMDB_RC_SUCCESS) << msg();
    int32_t zero = 0;
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "counter", _RVMDB_INT, &zero, _RVMDB_END), RVMDB_RC_SUCCESS);
    close_handle(h);
  }
  constexpr int kUpdates = 100;
  std::vector<pid_t> children;
  // Two children each add 1 a hundred times through their own connections, so any update lost to a
  // race leaves the counter below 200.
  for (int p = 0; p < 2; ++p) {
    pid_t child = fork();
    if (child == 0) {
      RVMDB_FEEDBACK fb{};
      RVMDB_HANDLE* h = nullptr;
      if (rvsdb(&h, &fb, _RVMDB_OPEN, database_.c_str(), "UPD") != RVMDB_RC_SUCCESS) _exit(3);
      for (int i = 0; i < kUpdates; ++i) {
        // The 5-character raw text v + 1 has the server do the increment, so the client never
        // reads a value and writes it back.
        if (rvsdb(&h, &fb, _RVMDB_UPDATE, "counter", _RVMDB_SET, "v", _RVMDB_RAW, 5, "v + 1", _RVMDB_END) !=
            RVMDB_RC_SUCCESS)
          _exit(4);
      }
      // Exit codes 3, 4 and 5 separate open, update and close failures in the status the parent
      // prints.
      _exit(rvsdb(&h, &fb, _RVMDB_CLOSE, database_.c_str()) == RVMDB_RC_SUCCESS ? 0 : 5);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  RVMDB_SQLREQ* cursor = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "v", _RVMDB_FROM, "counter", _RVMDB_END),
            RVMDB_RC_SUCCESS);
  int32_t v = 0;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &v, _RVMDB_END), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(v, 2 * kUpdates);
  rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
  close_handle(h);
}

INSTANTIATE_TEST_SUITE_P(Engines, RvsdbEngine, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
