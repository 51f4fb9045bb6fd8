/*
 * Fixture methods that connect rvsdb to the engine's test database and wrap its calls in test
 * expectations. SetUp derives the server text from the engine's connect text and sets the
 * library's environment variables. Each test then opens handles with open_handle and must close
 * them with close_handle before TearDown, which fails while the shared statics are still
 * allocated.
 */
#include "db/rvsdb_fixture.h"

#include <cstdlib>
#include <cstring>

namespace qxtest {

void RvsdbTest::SetUp() {
  EngineTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  // This drops the last six characters, the length of ",qxdb,", whatever they are; for example,
  // "host=x,qxdb," becomes "host=x".
  server_ = connect_text_.substr(0, connect_text_.size() - std::strlen(",qxdb,"));
  link_ = std::make_unique<ScopedEnv>("QX_SQLLINK", QX_TEST_SQLLINK);
  dbserver_ = std::make_unique<ScopedEnv>("QXI_DBSERVER", server_.c_str());
  kind_ = std::make_unique<ScopedEnv>("QXI_DBKIND", nullptr);
}

void RvsdbTest::TearDown() {
  EXPECT_EQ(api_statics_p, nullptr) << "a handle was left open";
  EngineTest::TearDown();
}

RVMDB_HANDLE* RvsdbTest::open_handle(const char* program) {
  RVMDB_HANDLE* h = nullptr;
  uint32_t rc = rvsdb(&h, &fb_, _RVMDB_OPEN, database_.c_str(), program);
  EXPECT_EQ(rc, RVMDB_RC_SUCCESS) << msg();
  return h;
}

void RvsdbTest::close_handle(RVMDB_HANDLE*& h) {
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE, database_.c_str()), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(h, nullptr);
}

uint32_t RvsdbTest::run_sql(RVMDB_HANDLE* h, std::string_view sql) {
  // The buffer holds a two-byte native-order length, the text, then a NUL written by hand because
  // a string_view need not end in one: sql.size() + 3 bytes in all.
  auto* buffer = static_cast<char*>(std::malloc(sql.size() + 3));
  uint16_t len = static_cast<uint16_t>(sql.size());
  std::memcpy(buffer, &len, 2);
  std::memcpy(buffer + 2, sql.data(), sql.size());
  buffer[sql.size() + 2] = '\0';
  h->feedback_p = &fb_;
  h->cur_tsqlreq_p = h->first_tsqlreq_p;
  return rvsdb_call_sendsql(h, &api_statics_p->sqlca_p, buffer);
}

std::vector<std::string> RvsdbTest::read_texts(RVMDB_HANDLE* h, const char* column, const char* table,
                                               const char* where) {
  std::vector<std::string> rows;
  RVMDB_SQLREQ* cursor = nullptr;
  uint32_t rc = rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, column, _RVMDB_FROM, table,
                      _RVMDB_WHERE, where, _RVMDB_ORDER_BY, column, _RVMDB_END);
  EXPECT_EQ(rc, RVMDB_RC_SUCCESS) << msg();
  if (rc != RVMDB_RC_SUCCESS) {
    if (cursor) rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
    return rows;
  }
  // Each row is fetched into this one 64 KiB buffer, which is reused for every row; a clean end is
  // RECOVER with ENDOFDATA.
  std::vector<char> data(1 << 16);
  for (;;) {
    RVMDB_VARCHAR_HV hv{0, {}, data.data()};
    rc = rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_END);
    if (rc != RVMDB_RC_SUCCESS) break;
    rows.emplace_back(hv.data_p, hv.len);
  }
  EXPECT_EQ(rc, RVMDB_RC_RECOVER) << msg();
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_ENDOFDATA);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(cursor, nullptr);
  return rows;
}

std::string RvsdbTest::msg() const {
  char code[40];
  std::snprintf(code, sizeof code, "rc %08X fdbk %08X: ", fb_.rc, fb_.fdbk);
  // strnlen stops at the first NUL, so padding after the message is not shown.
  return code + std::string(fb_.msg, strnlen(fb_.msg, sizeof fb_.msg));
}

}  // namespace qxtest
