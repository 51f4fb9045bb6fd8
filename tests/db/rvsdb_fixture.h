// rvsdb on a real engine: the library's own logicals point at the built SQL
// link and at the engine's fresh test database.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/engine_fixture.h"
#include "qx/db.h"

namespace qxtest {

class RvsdbTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the test database on a new handle; the test fails when it cannot.
  RVMDB_HANDLE* open_handle(const char* program = "RVSTEST");
  void close_handle(RVMDB_HANDLE*& h);
  // A statement sent as it stands on the handle's first request (DDL has
  // no request code of its own).
  uint32_t run_sql(RVMDB_HANDLE* h, std::string_view sql);
  // Every row of a one-text-column query, through OPEN_CURSOR and FETCH.
  std::vector<std::string> read_texts(RVMDB_HANDLE* h, const char* column, const char* table,
                                      const char* where = "");
  std::string msg() const;

  RVMDB_FEEDBACK fb_{};
  std::string server_;

 private:
  std::unique_ptr<ScopedEnv> link_, dbserver_, kind_;
};

}  // namespace qxtest
