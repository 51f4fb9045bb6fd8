// The session a process shares: every statement lands in its handle's
// database, on every engine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/rvsdb_fixture.h"

namespace qxtest {
namespace {

class RvsdbSession : public RvsdbTest {
 protected:
  void TearDown() override {
    if (postgres() && !other_.empty()) {
      LinkClient client;
      if (client.connect(connect_text_, "") == SQLLINK_RC_OK) {
        LinkNode node;
        node.cursor = 1;
        client.send(node, "DROP SCHEMA IF EXISTS " + other_ + " CASCADE");
      }
    }
    RvsdbTest::TearDown();
  }

  // A second database beside the fixture's, with the same table t (s).
  RVMDB_HANDLE* open_other() {
    other_ = database_ + "b";
    RVMDB_HANDLE* h = nullptr;
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN, other_.c_str(), "OTHER"), RVMDB_RC_SUCCESS) << msg();
    return h;
  }
  void close_other(RVMDB_HANDLE*& h) {
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE, other_.c_str()), RVMDB_RC_SUCCESS) << msg();
  }
  uint32_t insert(RVMDB_HANDLE* h, const std::string& s) {
    return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "t (s)", _RVMDB_STRING, static_cast<int>(s.size()), s.c_str(),
                 _RVMDB_END);
  }

  std::string other_;
};

using Rows = std::vector<std::string>;

// Statements through the first handle after the second database was used:
// each must land in the first handle's database.
TEST_P(RvsdbSession, EveryStatementRunsInItsHandlesDatabase) {
  RVMDB_HANDLE* a = open_handle();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(run_sql(a, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  RVMDB_HANDLE* b = open_other();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(run_sql(b, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(b, "b1"), RVMDB_RC_SUCCESS) << msg();

  struct Step {
    const char* what;
    std::function<uint32_t()> run;
    Rows in_a, in_b;
  };
  const std::vector<Step> steps = {
      {"INSERT", [&] { return insert(a, "a1"); }, {"a1"}, {"b1"}},
      {"UPDATE",
       [&] {
         const char* v = "a2";
         return rvsdb(&a, &fb_, _RVMDB_UPDATE, "t", _RVMDB_SET, "s", _RVMDB_STRING, 2, v, _RVMDB_WHERE, "s = 'a1'",
                      _RVMDB_END);
       },
       {"a2"},
       {"b1"}},
      {"BEGIN, INSERT, ROLLBACK",
       [&] {
         uint32_t rc = rvsdb(&a, &fb_, _RVMDB_BEGIN, 2);
         if (rc == RVMDB_RC_SUCCESS) rc = insert(a, "gone");
         read_texts(b, "s", "t");  // the other database is used in between
         if (rc == RVMDB_RC_SUCCESS) rc = rvsdb(&a, &fb_, _RVMDB_ROLLBACK);
         return rc;
       },
       {"a2"},
       {"b1"}},
      {"BEGIN, INSERT, COMMIT",
       [&] {
         uint32_t rc = rvsdb(&a, &fb_, _RVMDB_BEGIN, 2);
         read_texts(b, "s", "t");
         if (rc == RVMDB_RC_SUCCESS) rc = insert(a, "a3");
         read_texts(b, "s", "t");
         if (rc == RVMDB_RC_SUCCESS) rc = rvsdb(&a, &fb_, _RVMDB_COMMIT);
         return rc;
       },
       {"a2", "a3"},
       {"b1"}},
      {"DELETE", [&] { return rvsdb(&a, &fb_, _RVMDB_DELETE_FROM, "t", _RVMDB_WHERE, "s = 'a2'"); }, {"a3"}, {"b1"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    read_texts(b, "s", "t");  // a cursor leaves the connection in the other database
    ASSERT_EQ(step.run(), RVMDB_RC_SUCCESS) << msg();
    EXPECT_EQ(read_texts(a, "s", "t"), step.in_a);
    EXPECT_EQ(read_texts(b, "s", "t"), step.in_b);
  }
  close_other(b);
  close_handle(a);
}

INSTANTIATE_TEST_SUITE_P(Engines, RvsdbSession, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
