// Requests the link refuses or answers without an engine round trip, and
// connections used from several threads at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/link_client.h"
#include "support/test_support.h"

namespace qxtest {
namespace {

// Each connect text fails before any engine work is done. The test checks four things: the rc,
// that the SQLCA is still handed out with a negative sqlcode, that the error text carries the
// expected phrase, and that the password field "topsecret" never appears in that text.
TEST(LinkRequests, FailedConnectKeepsItsSqlcaAndNeverShowsThePassword) {
  struct Row {
    const char* text;
    int rc;
    const char* says;
  } rows[] = {
      {"mydb,u,topsecret", SQLLINK_RC_SQLERR, "names no engine"},
      {"sqlite:/nonexistent/dir,u,topsecret", SQLLINK_RC_SQLERR, "not a writable directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    LinkClient client;
    EXPECT_EQ(client.connect(row.text, "x"), row.rc);
    ASSERT_NE(client.sqlca(), nullptr);
    EXPECT_NE(client.error_text().find(row.says), std::string::npos) << client.error_text();
    EXPECT_EQ(client.error_text().find("topsecret"), std::string::npos);
    EXPECT_LT(client.sqlca()->sqlcode, 0);
    // Disconnect must still return OK after a failed connect, so the SQLCA kept from the failed
    // attempt does not carry over into the next row.
    EXPECT_EQ(client.disconnect(), SQLLINK_RC_OK);  // releases the failed connection
  }
}

TEST(LinkRequests, MissingClientLibraryGivesMinus9NamingIt) {
  // QX_PQLIB names a client library file that cannot be found. A key=value connect text picks
  // PostgreSQL, so the connect must end in SQLLINK_RC_NOLINK, and the error text must name that
  // file.
  ScopedEnv pq("QX_PQLIB", "libqx-no-such-pq.so.5");
  LinkClient client;
  EXPECT_EQ(client.connect("host=/nonexistent dbname=x,qxdb,", ""), SQLLINK_RC_NOLINK);
  EXPECT_NE(client.error_text().find("libqx-no-such-pq.so.5"), std::string::npos) << client.error_text();
  // SQLite needs no client library.
  TempDir dir;
  LinkClient sqlite;
  // QX_PQLIB still names the absent file here, yet a sqlite: connect succeeds, so the failed
  // library lookup does not block the SQLite path.
  EXPECT_EQ(sqlite.connect("sqlite:" + dir.path() + ",qxdb,", ""), SQLLINK_RC_OK) << sqlite.error_text();
}

TEST(LinkRequests, UnknownSlotsAndNullWordsAreRefused) {
  SQLLINK_ENTRY link = sqllink_entry();
  ASSERT_NE(link, nullptr);
  // This SQLCA address was never handed out by a connect, so every request that names it must be
  // refused.
  SQLCA* stranger = reinterpret_cast<SQLCA*>(0x1000);
  int cursor = 1;
  SQLDA* sqlda = nullptr;
  // Each argument of the link entry is an intptr_t word, so pointers are passed through this cast.
  auto w = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
  // CONNECT with all-zero words has no node name to read and is refused.
  EXPECT_EQ(link(SQLLINK_CONNECT, 0, 0, 0, 0, 0), SQLLINK_RC_BADREQ);
  EXPECT_EQ(link(SQLLINK_SENDSQL, w("\1\0x"), 0, w(&stranger), w(&sqlda), w(&cursor)), SQLLINK_RC_BADREQ);
  EXPECT_EQ(link(SQLLINK_FETCHROW, 0, 0, w(&stranger), w(&sqlda), w(&cursor)), SQLLINK_RC_BADREQ);
  // FREECURSOR on an unknown SQLCA reports NOCURSOR rather than BADREQ.
  EXPECT_EQ(link(SQLLINK_FREECURSOR, 0, 0, w(&stranger), 0, w(&cursor)), SQLLINK_RC_NOCURSOR);
  // DISCONNECT "ABRT" with a zero SQLCA word is refused; with the SQLCA of a live connection the
  // same call returns OK, as in ConnectWithoutTextReadsTheLogicals.
  EXPECT_EQ(link(SQLLINK_DISCONNECT, w("ABRT"), 0, 0, 0, 0), SQLLINK_RC_BADREQ);
  EXPECT_EQ(link(99, 0, 0, 0, 0, 0), SQLLINK_RC_BADREQ);

  TempDir dir;
  ScopedEnv create("QXI_DBCREATE", "Y");
  LinkClient client;
  ASSERT_EQ(client.connect("sqlite:" + dir.path() + ",qxdb,", "db"), SQLLINK_RC_OK);
  SQLCA* sqlca = client.sqlca();
  // Even with a live SQLCA, SENDSQL needs both the statement word (first) and the cursor word
  // (last); a null in either one gives BADREQ.
  EXPECT_EQ(link(SQLLINK_SENDSQL, 0, 0, w(&sqlca), w(&sqlda), w(&cursor)), SQLLINK_RC_BADREQ);
  EXPECT_EQ(link(SQLLINK_SENDSQL, w("\1\0x"), 0, w(&sqlca), w(&sqlda), 0), SQLLINK_RC_BADREQ);
  LinkNode node;
  node.cursor = 1;
  // A statement holding only blanks and a comment succeeds but describes no result, so node.sqlda
  // stays null.
  EXPECT_EQ(client.send(node, "  -- nothing to run\n"), SQLLINK_RC_OK);
  EXPECT_EQ(node.sqlda, nullptr);
}

// Four threads connect with node names db0 to db3 in one directory. Each creates t, inserts 50
// rows and counts them back through a second cursor. Every count must be exactly 50, so no thread
// sees the rows of another.
TEST(LinkRequests, ConnectionsOfSeveralThreadsStayApart) {
  TempDir dir;
  ScopedEnv create("QXI_DBCREATE", "Y");
  const std::string text = "sqlite:" + dir.path() + ",qxdb,";
  constexpr int kThreads = 4, kRows = 50;
  // A thread whose connect fails leaves -1 in its slot, so the final check fails for it instead of
  // passing on a default value.
  std::vector<int> counted(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      LinkClient client;
      if (client.connect(text, "db" + std::to_string(t)) != SQLLINK_RC_OK) return;
      LinkNode node;
      node.cursor = 1;
      client.send(node, "CREATE TABLE t (n integer)");
      for (int i = 0; i < kRows; ++i) client.send(node, "INSERT INTO t VALUES (" + std::to_string(i) + ")");
      LinkNode cursor;
      cursor.cursor = 2;
      client.send(cursor, "SELECT n FROM t");
      int n = 0;
      while (client.fetch(cursor) == SQLLINK_RC_OK) ++n;
      counted[t] = n;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counted[t], kRows) << t;
}

}  // namespace
}  // namespace qxtest

namespace qxtest {
namespace {

// Four threads share one connection and interleave 1000 INSERT and SELECT count(*) pairs each. Any
// nonzero rc from send or fetch counts as a failure. The final count must be 4 × 1000 = 4000 rows.
TEST(LinkRequests, OneConnectionSharedByThreadsIsSerialized) {
  TempDir dir;
  ScopedEnv create("QXI_DBCREATE", "Y");
  LinkClient client;
  ASSERT_EQ(client.connect("sqlite:" + dir.path() + ",qxdb,", "shared"), SQLLINK_RC_OK);
  LinkNode setup;
  setup.cursor = 1;
  ASSERT_EQ(client.send(setup, "CREATE TABLE t (k integer, n integer)"), SQLLINK_RC_OK);
  constexpr int kThreads = 4, kRows = 1000;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      LinkNode node;
      node.cursor = 10 + t;  // each thread its own cursor number, one connection
      for (int i = 0; i < kRows; ++i) {
        if (client.send(node, "INSERT INTO t VALUES (" + std::to_string(t) + ", " + std::to_string(i) + ")") != 0) {
          ++failures[t];
        }
        if (client.send(node, "SELECT count(*) FROM t WHERE k = " + std::to_string(t)) != 0 || client.fetch(node) != 0) {
          ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
  LinkNode count;
  count.cursor = 2;
  ASSERT_EQ(client.send(count, "SELECT count(*) FROM t"), SQLLINK_RC_OK);
  ASSERT_EQ(client.fetch(count), SQLLINK_RC_OK);
  EXPECT_EQ(int_value(count, 0), kThreads * kRows);
}

// Only the node name "kind0db" is passed, with no connect text. The server comes from
// QXI_DBSERVER, and the user and password logicals are unset. The SQLite file must then be named
// after the node: kind0db.db in that directory.
TEST(LinkRequests, ConnectWithoutTextReadsTheLogicals) {
  TempDir dir;
  ScopedEnv server("QXI_DBSERVER", ("sqlite:" + dir.path()).c_str());
  ScopedEnv user("QXI_DBUID", nullptr);
  ScopedEnv password("QXI_DBPWD", nullptr);
  ScopedEnv create("QXI_DBCREATE", "Y");
  SQLCA* sqlca = nullptr;
  SQLDA* sqlda = nullptr;
  char node[32] = "kind0db";
  auto w = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
  ASSERT_EQ(sqllink_entry()(SQLLINK_CONNECT, w(node), 0, w(&sqlca), w(&sqlda), 0), SQLLINK_RC_OK);
  EXPECT_TRUE(std::filesystem::exists(dir.file("kind0db.db")));
  EXPECT_EQ(sqllink_entry()(SQLLINK_DISCONNECT, w("ABRT"), 0, w(&sqlca), 0, 0), SQLLINK_RC_OK);
}

}  // namespace
}  // namespace qxtest
