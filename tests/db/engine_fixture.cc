/*
 * Prepares a fresh database for every link case. SetUp checks that the link library loads, names
 * the database uniquely per process and test, holds QXI_DBCREATE at Y, and takes the connect text
 * from QX_TEST_PG or builds it on a new temporary directory for SQLite. TearDown drops the
 * PostgreSQL schema, and connect and exec fail the test on any result other than OK.
 */
#include "db/engine_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace qxtest {

std::string engine_label(const testing::TestParamInfo<EngineName>& info) {
  return info.param == EngineName::kSqlite ? "SQLite" : "PostgreSQL";
}

void EngineTest::SetUp() {
  ASSERT_NE(sqllink_entry(), nullptr) << "cannot load " << QX_TEST_SQLLINK;
  static std::atomic<int> serial{0};
  // The name is, for example, qxt_4242_3 for the third test of process 4242: the counter separates
  // tests within a process and the pid separates processes.
  database_ = "qxt_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  create_ = std::make_unique<ScopedEnv>("QXI_DBCREATE", "Y");
  if (postgres()) {
    const char* pg = std::getenv("QX_TEST_PG");
    if (!pg || !*pg) GTEST_SKIP() << "QX_TEST_PG is not set: no PostgreSQL cluster (scripts/pg-test-cluster.sh)";
    connect_text_ = std::string(pg) + ",qxdb,";
  } else {
    dir_ = std::make_unique<TempDir>();
    connect_text_ = "sqlite:" + dir_->path() + ",qxdb,";
  }
}

void EngineTest::TearDown() {
  // A skipped PostgreSQL run leaves connect_text_ empty, so there is nothing to drop.
  if (postgres() && !connect_text_.empty()) {
    LinkClient client;
    if (client.connect(connect_text_, "") == SQLLINK_RC_OK) {
      LinkNode node;
      node.cursor = 1;
      client.send(node, "DROP SCHEMA IF EXISTS " + database_ + " CASCADE");
    }
  }
}

void EngineTest::connect(LinkClient& client) {
  ASSERT_EQ(client.connect(connect_text_, database_), SQLLINK_RC_OK) << client.error_text();
}

void EngineTest::exec(LinkClient& client, std::string_view sql) {
  LinkNode node;
  node.cursor = 1;
  ASSERT_EQ(client.send(node, sql), SQLLINK_RC_OK) << sql << ": " << client.error_text();
}

}  // namespace qxtest
