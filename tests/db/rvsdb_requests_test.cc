// The request interface end to end, on every engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/rvsdb_fixture.h"

namespace qxtest {
namespace {

// Exercises each request code of rvsdb on every engine: insert, cursor select and fetch, update
// and delete with row counts, transactions, a shared connection, the cursor limit and refused NUL
// values. Most tests build the files table with make_files and fill it with insert, and both stop
// the test on failure. Outcomes are read from the fixture's fb_, which every call overwrites, so
// each check of fb_.fdbk must follow the call it describes with no other call in between.
class RvsdbRequests : public RvsdbTest {
 protected:
  void make_files(RVMDB_HANDLE* h) {
    ASSERT_EQ(run_sql(h, "CREATE TABLE files (name varchar(32) PRIMARY KEY, size integer, amount numeric(7,2)) "),
              RVMDB_RC_SUCCESS)
        << msg();
  }
  void insert(RVMDB_HANDLE* h, const char* name, int32_t size) {
    // The name goes in with its strlen as the explicit length, and size goes in by address as an
    // int.
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "files (name, size)", _RVMDB_STRING, (int)std::strlen(name), name,
                    _RVMDB_INT, &size, _RVMDB_END),
              RVMDB_RC_SUCCESS)
        << msg();
  }
};

TEST_P(RvsdbRequests, InsertSelectUpdateDeleteRoundTrip) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  // The program name comes back padded, here with one trailing space.
  EXPECT_STREQ(h->calling_pgm, "RVSTEST ");
  make_files(h);
  insert(h, "a", 5);
  insert(h, "b", 20);
  insert(h, "c", 30);

  RVMDB_SQLREQ* cursor = nullptr;
  // Of a at 5, b at 20 and c at 30, only b and c pass size > 10, and they come back in name order.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "name, size", _RVMDB_FROM, "files",
                  _RVMDB_WHERE, "size > 10", _RVMDB_ORDER_BY, "name", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  ASSERT_NE(cursor, nullptr);
  std::vector<std::pair<std::string, int32_t>> rows;
  for (;;) {
    char name[32];
    RVMDB_VARCHAR_HV hv{0, {}, name};
    int32_t size = -1;
    if (rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_HOSTVAR, &size, _RVMDB_END) !=
        RVMDB_RC_SUCCESS)
      break;
    rows.emplace_back(std::string(name, hv.len), size);
  }
  // The fetch loop ends at its first non-success, and a clean end is RECOVER with ENDOFDATA.
  EXPECT_EQ(fb_.rc, RVMDB_RC_RECOVER);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_ENDOFDATA);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int32_t>>{{"b", 20}, {"c", 30}}));
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(cursor, nullptr);

  int32_t count = -1, size = 42;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_UPDATE, "files", _RVMDB_ROWCOUNT, &count, _RVMDB_SET, "size", _RVMDB_INT,
                  &size, _RVMDB_WHERE, "name = 'a'", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(count, 1);
  // An update that matches no row is reported as NOTFOUND with NOROW, not as success with a zero
  // count.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_UPDATE, "files", _RVMDB_SET, "size", _RVMDB_INT, &size, _RVMDB_WHERE,
                  "name = 'zz'", _RVMDB_END),
            RVMDB_RC_NOTFOUND);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NOROW);

  count = -1;
  // After the update, a is the only row with size 42, so exactly one row is deleted.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "files", _RVMDB_ROWCOUNT, &count, _RVMDB_WHERE, "size = 42"),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "files", _RVMDB_WHERE, "size = 0"), RVMDB_RC_NOTFOUND);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NOROW);
  EXPECT_EQ(read_texts(h, "name", "files"), (std::vector<std::string>{"b", "c"}));
  close_handle(h);
}

TEST_P(RvsdbRequests, FailedStatementsKeepTheirOwnOutcome) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  make_files(h);
  insert(h, "a", 1);
  int32_t size = 2;
  // A second row named a breaks the primary key and must be reported as DUPKEY.
  EXPECT_NE(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "files (name, size)", _RVMDB_STRING, 1, "a", _RVMDB_INT, &size,
                  _RVMDB_END),
            RVMDB_RC_SUCCESS);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_DUPKEY) << msg();
  // A DELETE or UPDATE the server refuses is not "no row".
  EXPECT_NE(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "no_such_table", _RVMDB_WHERE, "x = 1"), RVMDB_RC_NOTFOUND);
  EXPECT_NE(fb_.fdbk, RVMDB_FDBK_NOROW);
  EXPECT_NE(rvsdb(&h, &fb_, _RVMDB_UPDATE, "files", _RVMDB_SET, "nocolumn", _RVMDB_INT, &size, _RVMDB_END),
            RVMDB_RC_NOTFOUND);
  EXPECT_NE(fb_.fdbk, RVMDB_FDBK_NOROW);
  close_handle(h);
}

TEST_P(RvsdbRequests, FetchCopiesEveryColumnType) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  const char* blob = postgres() ? "bytea" : "blob";
  ASSERT_EQ(run_sql(h, std::string("CREATE TABLE t (i integer, s smallint, d numeric(7,2), f double precision, "
                                   "c char(4), b ") +
                           blob + ") "),
            RVMDB_RC_SUCCESS)
      << msg();
  int32_t i = -7;
  // 65535 / 3 is 21845, under the int16_t limit of 32767, so the smallint comes back equal in the
  // signed gs.
  uint16_t s = 65535 / 3;
  unsigned char packed[] = {0x00, 0x12, 0x34, 0x5D};  // -123.45
  RVMDB_DECDESC dec{7, 2, {}, packed};
  unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x27};
  RVMDB_BINARY_HV bin{sizeof bytes, bytes};
  // The raw text 2.5 with its trailing space is 4 bytes long. The 2-byte string ab lands in
  // char(4) and is fetched blank-padded, as ab followed by two spaces.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "t (i, s, d, f, c, b)", _RVMDB_INT, &i, _RVMDB_USHORT, &s,
                  _RVMDB_DECIMAL, &dec, _RVMDB_RAW, 4, "2.5 ", _RVMDB_STRING, 2, "ab", _RVMDB_BINARY, &bin,
                  _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  RVMDB_SQLREQ* cursor = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "i, s, d, f, c, b", _RVMDB_FROM, "t",
                  _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  int32_t gi = 0;
  int16_t gs = 0;
  // Eight bytes receive the decimal, but only the first four, the inserted size, are compared;
  // precision and scale start at 0 to show that the fetch sets them.
  unsigned char gpacked[8] = {};
  RVMDB_DECDESC gdec{0, 0, {}, gpacked};
  double gf = 0;
  // gc has no room for a terminator, so its four bytes are compared by length.
  char gc[4];
  unsigned char gbytes[8] = {};
  RVMDB_BINARY_HV gbin{0, gbytes};
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &gi, _RVMDB_HOSTVAR, &gs, _RVMDB_HOSTVAR, &gdec,
                  _RVMDB_HOSTVAR, &gf, _RVMDB_HOSTVAR, gc, _RVMDB_HOSTVAR, &gbin, _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(gi, -7);
  EXPECT_EQ(gs, 65535 / 3);
  EXPECT_EQ(gdec.precision, 7);
  EXPECT_EQ(gdec.scale, 2);
  EXPECT_EQ(0, std::memcmp(gpacked, packed, sizeof packed));
  EXPECT_EQ(gf, 2.5);
  EXPECT_EQ(std::string(gc, 4), "ab  ");
  ASSERT_EQ(gbin.len, sizeof bytes);
  EXPECT_EQ(0, std::memcmp(gbytes, bytes, sizeof bytes));
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS);

  // Fewer host variables than columns: only the first are filled.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "i, s", _RVMDB_FROM, "t", _RVMDB_END),
            RVMDB_RC_SUCCESS);
  gi = 0;
  // 99 is a marker: with only one host variable, s must stay untouched.
  gs = 99;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &gi, _RVMDB_END), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(gi, -7);
  EXPECT_EQ(gs, 99);
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS);
  close_handle(h);
}

TEST_P(RvsdbRequests, TransactionsCommitAndRollBack) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  make_files(h);
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  insert(h, "kept", 1);
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  insert(h, "undone", 2);
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_ROLLBACK), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(read_texts(h, "name", "files"), (std::vector<std::string>{"kept"}));
  close_handle(h);
}

TEST_P(RvsdbRequests, TwoHandlesShareOneConnection) {
  RVMDB_HANDLE* a = open_handle("A");
  ASSERT_NE(a, nullptr) << msg();
  ASSERT_NE(api_statics_p, nullptr);
  // The connection is shared process-wide through api_statics_p, so the second open must reuse it
  // and raise both counts to 2.
  SQLCA* connection = api_statics_p->sqlca_p;
  RVMDB_HANDLE* b = open_handle("B");
  ASSERT_NE(b, nullptr) << msg();
  EXPECT_EQ(api_statics_p->sqlca_p, connection);
  EXPECT_EQ(api_statics_p->open_count, 2);
  EXPECT_EQ(a->open_db_p, b->open_db_p);
  EXPECT_EQ(a->open_db_p->nbr_users, 2);
  // A close naming another database leaves the handle usable.
  EXPECT_EQ(rvsdb(&a, &fb_, _RVMDB_CLOSE, "other"), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_DBNAME);
  EXPECT_NE(std::string(fb_.msg, sizeof fb_.msg).find("other"), std::string::npos) << msg();
  ASSERT_NE(a, nullptr);
  close_handle(a);
  // The statics outlive the first close and are freed only when the last handle closes.
  EXPECT_NE(api_statics_p, nullptr);
  close_handle(b);
  EXPECT_EQ(api_statics_p, nullptr);
}

TEST_P(RvsdbRequests, TheHundredAndFirstRequestNodeFails) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  make_files(h);
  // The test name counts the handle's own first request, so the hundredth cursor is the hundred
  // and first request node.
  std::vector<RVMDB_SQLREQ*> cursors(100, nullptr);
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursors[i], _RVMDB_SELECT, "name", _RVMDB_FROM, "files",
                    _RVMDB_END),
              RVMDB_RC_SUCCESS)
        << i << ": " << msg();
  }
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursors[99], _RVMDB_SELECT, "name", _RVMDB_FROM, "files",
                  _RVMDB_END),
            RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NOCURSOR);
  EXPECT_EQ(cursors[99], nullptr);
  // Closing one cursor frees its number, and the next open takes that same number back.
  int freed = cursors[41]->cursor;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursors[41]), RVMDB_RC_SUCCESS);
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursors[41], _RVMDB_SELECT, "name", _RVMDB_FROM, "files",
                  _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(cursors[41]->cursor, freed);
  close_handle(h);  // frees every cursor
}

TEST_P(RvsdbRequests, ValuesHoldingANulAreRefused) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  make_files(h);
  char with_nul[] = {'a', '\0', 'b'};
  RVMDB_VARCHAR_HV hv{3, {}, with_nul};
  // A 3-byte value with a NUL in the middle is refused both as a counted string and through a
  // varying-character host variable, and nothing reaches the table.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "files (name)", _RVMDB_STRING, 3, with_nul, _RVMDB_END),
            RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NULVALUE);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "files (name)", _RVMDB_VARCHAR, &hv, _RVMDB_END), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NULVALUE);
  EXPECT_TRUE(read_texts(h, "name", "files").empty());
  close_handle(h);
}

INSTANTIATE_TEST_SUITE_P(Engines, RvsdbRequests, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
