// The engines every link case runs on: SQLite in a temporary directory, and
// PostgreSQL when the test script has started a cluster (QX_TEST_PG holds
// its connection text); without one the PostgreSQL rows are skipped.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/link_client.h"
#include "support/test_support.h"

namespace qxtest {

enum class EngineName { kSqlite, kPostgres };

std::string engine_label(const testing::TestParamInfo<EngineName>& info);

// A fresh database on the engine (a file, or a schema dropped afterwards),
// and the connect text that reaches it.
class EngineTest : public testing::TestWithParam<EngineName> {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool postgres() const { return GetParam() == EngineName::kPostgres; }
  // Connects `client` to the test database.
  void connect(LinkClient& client);
  // Sends a statement that must succeed on the connection's first node.
  void exec(LinkClient& client, std::string_view sql);

  std::string connect_text_;
  std::string database_;

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedEnv> create_;
};

}  // namespace qxtest
