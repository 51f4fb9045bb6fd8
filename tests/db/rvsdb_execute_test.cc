// _RVMDB_EXECUTE: a statement the caller wrote, run as it stands, with a
// cursor when it has rows. Every case runs on every engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/rvsdb_fixture.h"

namespace qxtest {
namespace {

class RvsdbExecute : public RvsdbTest {
 protected:
  // The int column of every row, through a cursor of _RVMDB_EXECUTE.
  std::vector<int32_t> query_ints(RVMDB_HANDLE* h, const char* sql) {
    std::vector<int32_t> out;
    RVMDB_SQLREQ* cursor = nullptr;
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, &cursor, sql, nullptr), RVMDB_RC_SUCCESS) << sql << ": " << msg();
    if (!cursor) return out;
    int32_t v = 0;
    while (rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &v, _RVMDB_END) == RVMDB_RC_SUCCESS) out.push_back(v);
    EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_ENDOFDATA) << msg();
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS) << msg();
    return out;
  }
};

TEST_P(RvsdbExecute, RunsStatementsAsWritten) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, nullptr, "CREATE TABLE t (a integer, b varchar(10))", nullptr),
            RVMDB_RC_SUCCESS)
      << msg();
  RVMDB_SQLREQ* cursor = reinterpret_cast<RVMDB_SQLREQ*>(&fb_);  // not left as it was
  int32_t count = -1;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, &cursor, "INSERT INTO t (a, b) VALUES (1, 'x'), (2, NULL), (3, 'z')",
                  &count),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(count, 3);
  // Queries of every form, not only SELECT.
  EXPECT_EQ(query_ints(h, "SELECT a FROM t WHERE a < 3 UNION SELECT 7 ORDER BY 1"), (std::vector<int32_t>{1, 2, 7}));
  EXPECT_EQ(query_ints(h, "WITH x AS (SELECT a FROM t) SELECT a FROM x WHERE a > 1 ORDER BY a"),
            (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(query_ints(h, "VALUES (5)"), (std::vector<int32_t>{5}));
  // The where text is the person's own: no match-everything strip.
  count = -1;
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, nullptr, "DELETE FROM t WHERE a = 1 OR b LIKE '%'", &count),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(count, 2);
  // A statement that touches nothing is no failure.
  count = -1;
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, &cursor, "UPDATE t SET a = 0 WHERE a = 99", &count), RVMDB_RC_SUCCESS);
  EXPECT_EQ(count, 0);
  // Row values through the cursor's SQLDA, without host variables.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, &cursor, "SELECT a, b FROM t", nullptr), RVMDB_RC_SUCCESS) << msg();
  ASSERT_NE(cursor, nullptr);
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_END), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(cursor->sqlda->sqld, 2);
  EXPECT_EQ(*cursor->sqlda->sqlvar[1].sqlind, -1);  // b is NULL in the row left
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_END), RVMDB_RC_RECOVER);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS) << msg();
  close_handle(h);
}

TEST_P(RvsdbExecute, AFailureIsTheStatementsOwnAndLeavesNoCursor) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  // More failures than there are cursor numbers: none keeps one.
  for (int i = 0; i < 120; ++i) {
    RVMDB_SQLREQ* cursor = nullptr;
    ASSERT_NE(rvsdb(&h, &fb_, _RVMDB_EXECUTE, &cursor, "SELECT nocolumn FROM no_such_table", nullptr),
              RVMDB_RC_SUCCESS);
    ASSERT_EQ(cursor, nullptr);
  }
  // The statement's own outcome, not that of freeing its request.
  EXPECT_EQ(fb_.rc, RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADCURSOR) << msg();  // an unknown object
  EXPECT_EQ(query_ints(h, "SELECT 1"), (std::vector<int32_t>{1}));
  // Two statements in one text are refused, not half run.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, nullptr, "CREATE TABLE u (a integer)", nullptr), RVMDB_RC_SUCCESS);
  EXPECT_NE(rvsdb(&h, &fb_, _RVMDB_EXECUTE, nullptr, "INSERT INTO u VALUES (1); DROP TABLE u", nullptr),
            RVMDB_RC_SUCCESS);
  EXPECT_EQ(query_ints(h, "SELECT CAST(count(*) AS integer) FROM u"), (std::vector<int32_t>{0}));
  close_handle(h);
}

TEST_P(RvsdbExecute, TransactionsAndTheDatabaseStayTheLibrarys) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  for (const char* sql : {"BEGIN", " -- note\n commit", "ROLLBACK", "START TRANSACTION", "END", "ABORT",
                          "USE other"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_EXECUTE, nullptr, sql, nullptr), RVMDB_RC_FAILURE);
    EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADREQUEST);
  }
  close_handle(h);
}

INSTANTIATE_TEST_SUITE_P(Engines, RvsdbExecute, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
