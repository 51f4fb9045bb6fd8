// The link's six operations, run alike on both engines.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/engine_fixture.h"

namespace qxtest {
namespace {

// The table every case starts with, created in SetUp, with a column for each type the link maps.
constexpr const char* kTable =
    "CREATE TABLE items (id integer PRIMARY KEY, name varchar(32), amount numeric(9,2), small smallint, "
    "ratio double precision, code char(4), data bytea, big bigint, note text)";

// SetUp connects client_ to the fresh database and creates items before each case runs.
class LinkEngineTest : public EngineTest {
 protected:
  // Runs `body` with a connection of its own in a child process. The
  // body's result is the child's exit code: 0 done, others failed.
  template <typename Body>
  pid_t spawn(Body body) {
    // The child makes a connection of its own and ends with _exit, so it never returns into the
    // test framework or runs the parent's cleanup.
    pid_t child = fork();
    if (child == 0) {
      LinkClient c;
      LinkNode n;
      n.cursor = 1;
      // Exit code 3 marks a failed connect, apart from the body's own codes.
      if (c.connect(connect_text_, database_) != 0) _exit(3);
      _exit(body(c, n));
    }
    return child;
  }
  static int wait_for(pid_t child) {
    int status = -1;
    // If fork failed, child is -1, so there is no wait and the result is -1.
    if (child > 0) waitpid(child, &status, 0);
    return status;
  }
  void SetUp() override {
    EngineTest::SetUp();
    // A skipped PostgreSQL run has no connect text, so nothing is connected or created.
    if (IsSkipped()) return;
    connect(client_);
    exec(client_, kTable);
  }
  // Reads every row of a query through a fresh cursor: the first column as text.
  std::vector<std::string> names(std::string_view query, int cursor = 50) {
    // The default cursor 50 keeps these helper reads clear of the cursor numbers the cases use
    // themselves.
    LinkNode node;
    node.cursor = cursor;
    std::vector<std::string> out;
    EXPECT_EQ(client_.send(node, query), SQLLINK_RC_OK) << client_.error_text();
    while (client_.fetch(node) == SQLLINK_RC_OK) out.push_back(is_null(node, 0) ? "NULL" : any_value(node, 0));
    EXPECT_EQ(client_.free(node), SQLLINK_RC_OK);
    return out;
  }
  LinkClient client_;
};

TEST_P(LinkEngineTest, ConnectCountsCursorsAndDisconnectReleases) {
  // A fresh connection reports SQLLINK_MAX_CURSORS cursors, and its SQLCA begins with the 8 bytes
  // "SQLCA" and three spaces.
  EXPECT_EQ(client_.cursors(), SQLLINK_MAX_CURSORS);
  ASSERT_NE(client_.sqlca(), nullptr);
  EXPECT_EQ(std::memcmp(client_.sqlca()->sqlcaid, "SQLCA   ", 8), 0);
  EXPECT_EQ(client_.disconnect(), SQLLINK_RC_OK);
  EXPECT_EQ(client_.sqlca(), nullptr);
  EXPECT_EQ(client_.disconnect(), SQLLINK_RC_BADREQ);  // a slot without a connection is refused
}

TEST_P(LinkEngineTest, RowsProcessedAndEveryColumnType) {
  exec(client_,
       "INSERT INTO items (id, name, amount, small, ratio, code, data, big) VALUES (1, 'one', 12.5, -7, 0.25, 'ab', 0x0AFF, 9000000000), "
       "(2, NULL, -0.01, 32767, -1e10, 'abcd', 0x, -5)");
  EXPECT_EQ(client_.rows(), 2);
  // The count is of matched rows: 2, although the update changes no value.
  exec(client_, "UPDATE items SET small = small WHERE id > 0 ");
  EXPECT_EQ(client_.rows(), 2);

  LinkNode node;
  node.cursor = 2;
  ASSERT_EQ(client_.send(node, "SELECT id, name, amount, small, ratio, code, data, big FROM items ORDER BY id "),
            SQLLINK_RC_OK)
      << client_.error_text();
  ASSERT_NE(node.sqlda, nullptr);
  ASSERT_EQ(node.sqlda->sqld, 8);
  const int types[] = {SQLTYPE_INT,   SQLTYPE_VARCHAR, SQLTYPE_DECIMAL, SQLTYPE_SMALLINT,
                       SQLTYPE_FLOAT, SQLTYPE_CHAR,    SQLTYPE_BINARY,  SQLTYPE_DECIMAL};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(column(node, i).sqltype, types[i]);
  }
  // The decimal's sqllen packs precision 9 in the low byte and scale 2 above it; char(4) reports
  // 4, and bigint comes back as a 19-digit decimal.
  EXPECT_EQ(column(node, 2).sqllen, 9u | 2u << 8);  // numeric(9,2)
  EXPECT_EQ(column(node, 5).sqllen, 4u);
  EXPECT_EQ(column(node, 7).sqllen, 19u);
  EXPECT_EQ(std::string(column(node, 1).sqlnamec, column(node, 1).sqlnamel), "name");

  ASSERT_EQ(client_.fetch(node), SQLLINK_RC_OK) << client_.error_text();
  EXPECT_EQ(int_value(node, 0), 1);
  EXPECT_EQ(text_value(node, 1), "one");
  // Decimals read back zero-padded to their full precision, so 12.5 in numeric(9,2) is 0000012.50,
  // and a negative value has its sign in front.
  EXPECT_EQ(decimal_value(node, 2), "0000012.50");
  EXPECT_EQ(int_value(node, 3), -7);
  EXPECT_EQ(float_value(node, 4), 0.25);
  EXPECT_EQ(text_value(node, 5), "ab  ");
  EXPECT_EQ(text_value(node, 6), std::string("\x0A\xFF", 2));
  EXPECT_EQ(decimal_value(node, 7), "0000000009000000000");
  EXPECT_FALSE(is_null(node, 1));

  ASSERT_EQ(client_.fetch(node), SQLLINK_RC_OK) << client_.error_text();
  EXPECT_TRUE(is_null(node, 1));
  // A NULL varchar still reads as empty text; only the indicator tells it apart.
  EXPECT_EQ(text_value(node, 1), "");
  EXPECT_EQ(decimal_value(node, 2), "-0000000.01");
  EXPECT_EQ(int_value(node, 3), 32767);
  EXPECT_EQ(float_value(node, 4), -1e10);
  EXPECT_EQ(text_value(node, 6), "");
  EXPECT_EQ(decimal_value(node, 7), "-0000000000000000005");

  // After the last row every fetch gives SQLLINK_RC_NODATA, with sqlcode 100 and the row count at
  // 2. Once freed, the cursor answers SQLLINK_RC_NOCURSOR to both free and fetch.
  EXPECT_EQ(client_.fetch(node), SQLLINK_RC_NODATA);
  EXPECT_EQ(client_.sqlca()->sqlcode, 100);
  EXPECT_EQ(client_.rows(), 2);
  EXPECT_EQ(client_.fetch(node), SQLLINK_RC_NODATA);
  EXPECT_EQ(client_.free(node), SQLLINK_RC_OK);
  EXPECT_EQ(client_.free(node), SQLLINK_RC_NOCURSOR);
  EXPECT_EQ(client_.fetch(node), SQLLINK_RC_NOCURSOR);
}

TEST_P(LinkEngineTest, CursorsInterleaveWithChangesOnOneConnection) {
  // In each of 300 steps, both open cursors fetch one row and then an UPDATE runs on the same
  // connection; neither cursor may lose its order.
  for (int i = 1; i <= 300; ++i) exec(client_, "INSERT INTO items (id, name) VALUES (" + std::to_string(i) + ", 'n')");
  LinkNode a, b;
  a.cursor = 3;
  b.cursor = 4;
  ASSERT_EQ(client_.send(a, "SELECT id FROM items ORDER BY id"), SQLLINK_RC_OK) << client_.error_text();
  ASSERT_EQ(client_.send(b, "SELECT id FROM items ORDER BY id DESC"), SQLLINK_RC_OK) << client_.error_text();
  int seen = 0;
  for (int i = 1; i <= 300; ++i) {
    ASSERT_EQ(client_.fetch(a), SQLLINK_RC_OK) << client_.error_text();
    ASSERT_EQ(int_value(a, 0), i);
    ASSERT_EQ(client_.fetch(b), SQLLINK_RC_OK) << client_.error_text();
    ASSERT_EQ(int_value(b, 0), 301 - i);
    exec(client_, "UPDATE items SET name = 'seen' WHERE id = " + std::to_string(i));
    ASSERT_EQ(client_.rows(), 1);
    ++seen;
  }
  EXPECT_EQ(client_.fetch(a), SQLLINK_RC_NODATA);
  EXPECT_EQ(seen, 300);
  // A count through a third cursor shows all 300 updates took effect.
  EXPECT_EQ(names("SELECT CAST(count(*) AS integer) FROM items WHERE name = 'seen'"), std::vector<std::string>{"300"});
  EXPECT_EQ(client_.free(a), SQLLINK_RC_OK);
  EXPECT_EQ(client_.free(b), SQLLINK_RC_OK);
}

// Engine errors come back as SQLLINK_RC_SQLERR with the same native numbers on both engines: 2627
// for a duplicate key, 2601 for a duplicate in a unique index, 208 for an unknown table. The
// sqlcode is the native number negated.
TEST_P(LinkEngineTest, NativeErrorsBecomeKind8Numbers) {
  exec(client_, "INSERT INTO items (id) VALUES (1)");
  LinkNode node;
  node.cursor = 1;
  EXPECT_EQ(client_.send(node, "INSERT INTO items (id) VALUES (1)"), SQLLINK_RC_SQLERR);
  EXPECT_EQ(client_.native(), 2627) << client_.error_text();
  EXPECT_EQ(client_.sqlca()->sqlcode, -2627);
  EXPECT_GT(client_.sqlca()->sqlerrml, 0);
  EXPECT_EQ(client_.rows(), 0);

  exec(client_, "CREATE UNIQUE INDEX items_name ON items (name)");
  exec(client_, "INSERT INTO items (id, name) VALUES (2, 'x')");
  EXPECT_EQ(client_.send(node, "INSERT INTO items (id, name) VALUES (3, 'x')"), SQLLINK_RC_SQLERR);
  EXPECT_EQ(client_.native(), 2601) << client_.error_text();

  EXPECT_EQ(client_.send(node, "SELECT * FROM no_such_table"), SQLLINK_RC_SQLERR);
  EXPECT_EQ(client_.native(), 208) << client_.error_text();
  EXPECT_NE(client_.error_text().find("no_such_table"), std::string::npos) << client_.error_text();

  EXPECT_EQ(client_.send(node, "SELEKT 1"), SQLLINK_RC_SQLERR);
  EXPECT_NE(client_.native(), 0);
  // One statement per send: a second one is refused, not run; so is a
  // statement that a NUL would cut short.
  EXPECT_EQ(client_.send(node, "DELETE FROM items; DROP TABLE items"), SQLLINK_RC_SQLERR);
  EXPECT_EQ(client_.send(node, "SELECT 1; DROP TABLE items"), SQLLINK_RC_SQLERR);
  // The 42-byte text has a NUL after "id = 2"; reading only up to it would delete row 2. Instead
  // the send fails with native 50000, and row 2 still reads x.
  EXPECT_EQ(client_.send(node, std::string("DELETE FROM items WHERE id = 2\0 AND id = 3", 42)), SQLLINK_RC_SQLERR);
  EXPECT_EQ(client_.native(), 50000);
  EXPECT_EQ(names("SELECT name FROM items WHERE id = 2"), std::vector<std::string>{"x"});
}

TEST_P(LinkEngineTest, SessionSettingsAndFullStorage) {
  if (postgres()) {
    // Backslashes are plain characters in strings; a doubled quote the only escape.
    EXPECT_EQ(names("SHOW standard_conforming_strings"), std::vector<std::string>{"on"});
    EXPECT_EQ(names("SELECT 'a\\'''"), std::vector<std::string>{"a\\'"});
    return;
  }
  // A database that cannot grow: SQLite's "full" is the kind-8 1105.
  exec(client_, "PRAGMA max_page_count = " + names("PRAGMA page_count").front());
  LinkNode node;
  node.cursor = 1;
  int rc = SQLLINK_RC_OK;
  for (int i = 1; i <= 1000 && rc == SQLLINK_RC_OK; ++i) {
    rc = client_.send(node, "INSERT INTO items (id, note) VALUES (" + std::to_string(i) + ", '" +
                                std::string(2000, 'f') + "')");
  }
  EXPECT_EQ(rc, SQLLINK_RC_SQLERR);
  EXPECT_EQ(client_.native(), 1105) << client_.error_text();
}

TEST_P(LinkEngineTest, UseSwitchesDatabaseAndRefusesOtherNames) {
  exec(client_, "INSERT INTO items (id, name) VALUES (1, 'first')");
  LinkNode node;
  node.cursor = 1;
  // Each of these is refused with native 50000: a path, quotes, a space, a leading digit, a
  // semicolon followed by more text, an empty name, and a 33-character name. A single trailing
  // semicolon is accepted, as the later USE shows.
  const char* refused[] = {"USE ../etc", "USE \"x\"", "USE a b", "USE 1abc", "USE a;DROP", "USE ",
                           "USE abcdefghijklmnopqrstuvwxyz1234567"};
  for (const char* use : refused) {
    SCOPED_TRACE(use);
    EXPECT_EQ(client_.send(node, use), SQLLINK_RC_SQLERR);
    EXPECT_EQ(client_.native(), 50000);
  }
  {
    // With QXI_DBCREATE cleared for this connection, USE of a missing database gives native 911
    // and does not create it.
    ScopedEnv no_create("QXI_DBCREATE", nullptr);  // read at connect
    LinkClient plain;
    connect(plain);
    EXPECT_EQ(plain.send(node, "USE " + database_ + "_missing "), SQLLINK_RC_SQLERR);
    EXPECT_EQ(plain.native(), 911);
  }
  std::string other = database_ + "_b";
  // client_ was connected while QXI_DBCREATE was Y, so USE of a new name gives an empty database
  // without items (native 208). The USE back then finds the first row again.
  ASSERT_EQ(client_.send(node, "USE " + other + " "), SQLLINK_RC_OK) << client_.error_text();
  EXPECT_EQ(client_.send(node, "SELECT * FROM items"), SQLLINK_RC_SQLERR);
  EXPECT_EQ(client_.native(), 208);
  ASSERT_EQ(client_.send(node, "USE " + database_ + ";"), SQLLINK_RC_OK) << client_.error_text();
  EXPECT_EQ(names("SELECT name FROM items"), std::vector<std::string>{"first"});
  // On PostgreSQL the extra name is a schema of its own, which TearDown does not drop, since it
  // drops only database_.
  if (postgres()) exec(client_, "DROP SCHEMA " + other + " CASCADE");
}

TEST_P(LinkEngineTest, TransactionWordsOfBothDialects) {
  struct Case {
    const char* begin;
    const char* end;
    bool kept;
  } cases[] = {
      {"Begin Tran ", "Rollback Tran ", false},
      {"Begin Tran ", "Commit Tran ", true},
      {"BEGIN WORK TRANSIENT;", "ROLLBACK WORK;", false},
      {"BEGIN WORK MULTI;", "COMMIT WORK;", true},
  };
  // Both spellings of the transaction words are accepted: each case's own id shows a rollback
  // leaves no row and a commit leaves one.
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + c.end);
    ++id;
    exec(client_, c.begin);
    exec(client_, "INSERT INTO items (id, name) VALUES (" + std::to_string(id) + ", 'tx')");
    exec(client_, c.end);
    EXPECT_EQ(names("SELECT name FROM items WHERE id = " + std::to_string(id)).size(), c.kept ? 1u : 0u);
  }
}

TEST_P(LinkEngineTest, InsertedLiteralsKeepTheEnginesOwnReading) {
  // Digits whose correctly rounded double differs from SQLite's own reading:
  // an INSERT stores what the same literal elsewhere in SQL compares equal to.
  const char* reals[] = {"0.35287618675351759", "999796786.455697", "-123801012.288741", "12.34"};
  // Each id has its own row, so a count of 1 shows the stored value equals the literal exactly.
  int id = 0;
  for (const char* real : reals) {
    SCOPED_TRACE(real);
    ++id;
    exec(client_, "INSERT INTO items (id, ratio) VALUES (" + std::to_string(id) + ", " + real + ")");
    EXPECT_EQ(names("SELECT CAST(count(*) AS integer) FROM items WHERE ratio = " + std::string(real)),
              std::vector<std::string>{"1"});
  }
}

TEST_P(LinkEngineTest, HexLiteralsBecomeBinaryOnlyOutsideQuotes) {
  // Inside quotes, 0x0AFF stays text; outside them it becomes the two bytes 0A FF.
  exec(client_, "INSERT INTO items (id, name, data) VALUES (1, '0x0AFF', 0x0AFF)");
  // Block comments, line comments and a quoted -- are passed over; 0xabc has an odd digit count
  // and becomes 0A BC, with a zero nibble in front.
  exec(client_, "INSERT INTO items (id, name, data) VALUES (2, /* 0x01 */ 'a--0x02', 0xabc) -- 0x03");
  LinkNode node;
  node.cursor = 5;
  ASSERT_EQ(client_.send(node, "SELECT name, data FROM items ORDER BY id"), SQLLINK_RC_OK) << client_.error_text();
  ASSERT_EQ(client_.fetch(node), SQLLINK_RC_OK);
  EXPECT_EQ(text_value(node, 0), "0x0AFF");
  EXPECT_EQ(text_value(node, 1), std::string("\x0A\xFF", 2));
  ASSERT_EQ(client_.fetch(node), SQLLINK_RC_OK);
  EXPECT_EQ(text_value(node, 0), "a--0x02");
  EXPECT_EQ(text_value(node, 1), std::string("\x0A\xBC", 2));
  client_.free(node);
}

TEST_P(LinkEngineTest, ValueCorpusRoundTrips) {
  // The corpus holds quotes, backslashes, comment and dollar-quote openers, a semicolon, multibyte
  // UTF-8, an empty string and a 1 MiB value. None of them may change the statement around it.
  std::vector<std::string> corpus = {"it's",     "back\\slash\\", "--comment", "/* open",   "a;b",
                                     "$$",       "$q$x$q$",       "E'\\''",    "Grüße ✓ 日本", std::string(1 << 20, 'm'),
                                     "\"quoted\"", "0x0AFF",        ""};
  int id = 0;
  for (const std::string& value : corpus) {
    SCOPED_TRACE(value.substr(0, 20));
    std::string literal = "'";
    // Only single quotes are doubled; every other byte goes into the literal unchanged.
    for (char c : value) literal += c == '\'' ? std::string("''") : std::string(1, c);
    literal += "'";
    // The text goes in as a literal and, hex-encoded, as binary with a NUL added.
    std::string hex = "0x00";
    // Only the first 64 bytes go into the hex literal, after a 00 byte, so data reads back as a
    // NUL plus that prefix.
    for (unsigned char c : value.substr(0, 64)) {
      const char* digits = "0123456789ABCDEF";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    ++id;
    exec(client_, "INSERT INTO items (id, note, data) VALUES (" + std::to_string(id) + ", " + literal + ", " + hex + ")");
    LinkNode node;
    node.cursor = 6;
    ASSERT_EQ(client_.send(node, "SELECT note, data FROM items WHERE id = " + std::to_string(id)), SQLLINK_RC_OK);
    ASSERT_EQ(client_.fetch(node), SQLLINK_RC_OK) << client_.error_text();
    // sqldatalen gives the full length, even for the 1 MiB value, which is past the 0xFFFF limit
    // of the 2-byte prefix.
    EXPECT_EQ(column(node, 0).sqldatalen, static_cast<int32_t>(value.size()));
    EXPECT_TRUE(text_value(node, 0) == value);
    EXPECT_EQ(text_value(node, 1), std::string(1, '\0') + value.substr(0, 64));
    client_.free(node);
  }
}

TEST_P(LinkEngineTest, LockWaitEndsInAnErrorAfterTheTimeOut) {
  // With the wait at 200, the other connection's blocked update fails with native 1222 instead of
  // waiting for the commit.
  ScopedEnv wait("QXI_DBLOCKWAIT", "200");
  exec(client_, "INSERT INTO items (id, name) VALUES (1, 'a')");
  LinkClient other;
  connect(other);
  exec(client_, "Begin Tran ");
  exec(client_, "UPDATE items SET name = 'b' WHERE id = 1");
  LinkNode node;
  node.cursor = 1;
  EXPECT_EQ(other.send(node, "UPDATE items SET name = 'c' WHERE id = 1"), SQLLINK_RC_SQLERR);
  EXPECT_EQ(other.native(), 1222) << other.error_text();
  // After the commit the lock is released, and the same update succeeds.
  exec(client_, "Commit Tran ");
  exec(other, "UPDATE items SET name = 'c' WHERE id = 1");
  EXPECT_EQ(names("SELECT name FROM items"), std::vector<std::string>{"c"});
}

TEST_P(LinkEngineTest, KilledProcessLeavesExactlyTheCommittedRows) {
  // client_ is closed before the fork and reopened only after the child is gone, so the parent
  // holds no connection while the child runs.
  client_.disconnect();
  int status = wait_for(spawn([](LinkClient& c, LinkNode& n) {
    for (int i = 1; i <= 20; ++i) {
      if (c.send(n, "INSERT INTO items (id) VALUES (" + std::to_string(i) + ")") != 0) return 4;
    }
    // The 20 inserts outside a transaction are kept, while the insert inside Begin Tran is never
    // committed before SIGKILL ends the process, so exactly 20 rows remain.
    c.send(n, "Begin Tran ");
    c.send(n, "INSERT INTO items (id) VALUES (100)");
    kill(getpid(), SIGKILL);
    return 5;
  }));
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  connect(client_);
  EXPECT_EQ(names("SELECT id FROM items").size(), 20u);
}

TEST_P(LinkEngineTest, ConcurrentProcessesLoseNoUpdate) {
  exec(client_, "INSERT INTO items (id, small) VALUES (1, 0)");
  client_.disconnect();
  // Three processes each add 1 to the same row a hundred times; a child whose update fails exits
  // with 4, and the total must come to 300.
  constexpr int kChildren = 3, kUpdates = 100;
  std::vector<pid_t> children;
  for (int k = 0; k < kChildren; ++k) {
    children.push_back(spawn([](LinkClient& c, LinkNode& n) {
      for (int i = 0; i < kUpdates; ++i) {
        if (c.send(n, "UPDATE items SET small = small + 1 WHERE id = 1") != 0) return 4;
      }
      return 0;
    }));
  }
  for (pid_t child : children) {
    int status = wait_for(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  connect(client_);
  LinkNode node;
  node.cursor = 7;
  ASSERT_EQ(client_.send(node, "SELECT small FROM items WHERE id = 1"), SQLLINK_RC_OK);
  ASSERT_EQ(client_.fetch(node), SQLLINK_RC_OK);
  EXPECT_EQ(int_value(node, 0), kChildren * kUpdates);
}

// Peak resident memory in KiB since the last reset (Linux VmHWM).
long peak_rss_kib() {
  // Returns -1 when the file cannot be opened or has no VmHWM line.
  FILE* status = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (status && std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  }
  if (status) std::fclose(status);
  return kib;
}

TEST_P(LinkEngineTest, LargeResultIsNeverHeldWhole) {
  if (!postgres()) GTEST_SKIP() << "SQLite steps its statement row by row";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory resident: the peak says nothing here";
#endif
  FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (!clear) GTEST_SKIP() << "cannot reset the peak memory figure";
  // Writing 5 to clear_refs resets VmHWM to the current resident size, so the peak measured
  // afterwards belongs to this query.
  std::fputs("5", clear);
  std::fclose(clear);
  long before = peak_rss_kib();
  LinkNode node;
  node.cursor = 8;
  // 120,000 rows of 1 KiB: about 120 MiB if held at once.
  ASSERT_EQ(client_.send(node, "SELECT i, repeat('x', 1024) FROM generate_series(1, 120000) i"), SQLLINK_RC_OK)
      << client_.error_text();
  // Each row is dropped once it is counted; a peak growth under 48 MiB, against about 120 MiB for
  // the whole result, shows the link does not hold the result at once.
  int rows = 0;
  while (client_.fetch(node) == SQLLINK_RC_OK) ++rows;
  EXPECT_EQ(rows, 120000);
  EXPECT_LT(peak_rss_kib() - before, 48 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Engines, LinkEngineTest, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
