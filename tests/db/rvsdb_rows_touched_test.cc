// Statements must touch exactly the rows their request describes: the
// where-clause strip, a refused BldWhereCompN value and text after the first
// statement never widen one. Every case runs on every engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/rvsdb_fixture.h"

namespace qxtest {
namespace {

class RvsdbRowsTouched : public RvsdbTest {
 protected:
  // Rows 1 'a', 2 'b', 3 NULL.
  void make_table(RVMDB_HANDLE* h) {
    ASSERT_EQ(run_sql(h, "CREATE TABLE m (id varchar(4) PRIMARY KEY, name varchar(10)) "), RVMDB_RC_SUCCESS)
        << msg();
    ASSERT_EQ(run_sql(h, "INSERT INTO m (id, name) VALUES ('1', 'a'), ('2', 'b'), ('3', NULL) "), RVMDB_RC_SUCCESS)
        << msg();
  }
  std::vector<std::string> ids(RVMDB_HANDLE* h) { return read_texts(h, "id", "m"); }
};

TEST_P(RvsdbRowsTouched, MatchEverythingIsDroppedOnlyFromATopLevelConjunction) {
  struct Row {
    const char* where;
    std::vector<std::string> left;  // ids left after the DELETE
  } rows[] = {
      // A top-level conjunct: dropped, so the NULL name is deleted too.
      {"id > '1' AND name LIKE '%'", {"1"}},
      // Under OR the predicate decides which rows go.
      {"id = '3' or name LIKE '%'", {}},
      {"id = '1' AND (id = '3' OR name LIKE '%')", {"2", "3"}},
      {"NOT name LIKE '%' OR id = '1'", {"2", "3"}},
      // With ESCAPE it is another predicate.
      {"name LIKE '%' ESCAPE '!' AND id > '1'", {"1", "3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    RVMDB_HANDLE* h = open_handle();
    ASSERT_NE(h, nullptr);
    make_table(h);
    rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "m", _RVMDB_WHERE, row.where);
    EXPECT_EQ(ids(h), row.left) << msg();
    EXPECT_EQ(run_sql(h, "DROP TABLE m "), RVMDB_RC_SUCCESS) << msg();
    close_handle(h);
  }
}

TEST_P(RvsdbRowsTouched, ARefusedCriterionDeletesNothing) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  make_table(h);
  // The usual idiom: append each criterion, then run the statement.
  char where[128] = "";
  BldWhereCompN(where, sizeof where, "name", "'b'", "=", 0);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "m", _RVMDB_WHERE, where), RVMDB_RC_NOTFOUND) << where;
  EXPECT_EQ(ids(h), (std::vector<std::string>{"1", "2", "3"}));
  // An empty value is a criterion skipped: the others still apply.
  where[0] = '\0';
  EXPECT_EQ(BldWhereCompN(where, sizeof where, "name", "", "=", RVMDB_WHERE_QUOTED), nullptr);
  EXPECT_EQ(BldWhereCompN(where, sizeof where, "id", "2", "=", RVMDB_WHERE_QUOTED), where);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "m", _RVMDB_WHERE, where), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(ids(h), (std::vector<std::string>{"1", "3"}));
  close_handle(h);
}

TEST_P(RvsdbRowsTouched, TextAfterTheFirstStatementIsRefused) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  make_table(h);
  const char* tail = "'4'); DELETE FROM m WHERE (1 = 1";
  int32_t count = -1;
  EXPECT_NE(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "m (id)", _RVMDB_ROWCOUNT, &count, _RVMDB_RAW,
                  static_cast<int>(std::strlen(tail)), tail, _RVMDB_END),
            RVMDB_RC_SUCCESS);
  EXPECT_EQ(ids(h), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_NE(run_sql(h, "INSERT INTO m (id) VALUES ('5'); DELETE FROM m "), RVMDB_RC_SUCCESS);
  EXPECT_EQ(ids(h), (std::vector<std::string>{"1", "2", "3"}));
  close_handle(h);
}

TEST_P(RvsdbRowsTouched, ACallersTextIsNeverFreedWhateverItsCode) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  make_table(h);
  // DELETE takes its one clause code unchecked; a value code there once
  // made the builder free the caller's text.
  static const char kCondition[] = "id = '1'";
  rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "m", _RVMDB_VALUE, kCondition);
  EXPECT_STREQ(kCondition, "id = '1'");
  EXPECT_EQ(ids(h).size(), 3u);
  close_handle(h);
}

INSTANTIATE_TEST_SUITE_P(Engines, RvsdbRowsTouched, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
