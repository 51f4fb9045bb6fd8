// Statement texts, the where-clause strip, packed decimals, BldWhereComp and
// the entry checks. Texts are read back from the trace file in display
// mode D, which sends nothing.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "db/rvsdb_fixture.h"
#include "db/where_strip.h"

namespace qxtest {
namespace {

class RvsdbStatements : public RvsdbTest {
 protected:
  // Opens, then writes statements to a fresh trace file without sending them.
  RVMDB_HANDLE* open_displaying(const char* kind) {
    // QXI_DBKIND is set only while the handle opens; the two example tests show kind 8 ending each
    // text with a blank and kind 0 ending it with a semicolon.
    ScopedEnv k("QXI_DBKIND", kind);
    RVMDB_HANDLE* h = open_handle();
    if (!h) return h;
    // The setting is kept in trace_ so it outlives this method and is in place before the display
    // request below. A later call in the same test reuses the same trace file.
    trace_ = std::make_unique<ScopedEnv>("QX_RVSDBDSQL", dir_.file("trace.txt").c_str());
    // In display mode D, each statement is written to the trace file and none is sent. Because of
    // this, the examples below succeed even though table "files" need not exist.
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DISPSQL, "D"), RVMDB_RC_SUCCESS);
    EXPECT_EQ(h->display_mode, 'D');
    return h;
  }
  // The flush is needed because statement texts can still sit in the stream buffer, and read_file
  // opens the file separately.
  std::string written(RVMDB_HANDLE* h) {
    std::fflush(h->trace_fp);
    return read_file(dir_.file("trace.txt"));
  }
  // Issues one call of each statement kind, so the two kind tests can compare the whole trace text
  // against their own endings.
  void run_examples(RVMDB_HANDLE* h) {
    RVMDB_SQLREQ* cursor = nullptr;
    int32_t count = 0, size = 42;
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "name, size", _RVMDB_FROM, "files",
                    _RVMDB_WHERE, "size > 10", _RVMDB_ORDER_BY, "name", _RVMDB_END),
              RVMDB_RC_SUCCESS)
        << msg();
    EXPECT_EQ(cursor, nullptr);  // nothing ran, so there is no cursor
    // A fetch through a still-null cursor is accepted here. Only the null cursor address tested in
    // EntryChecks is refused.
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &size, _RVMDB_END), RVMDB_RC_SUCCESS);
    // The row count address comes before SET. The int host variable is written as its value, so 42
    // appears in the text and no placeholder does.
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_UPDATE, "files", _RVMDB_ROWCOUNT, &count, _RVMDB_SET, "size", _RVMDB_INT,
                    &size, _RVMDB_WHERE, "name = 'a'", _RVMDB_END),
              RVMDB_RC_SUCCESS);
    // _RVMDB_STRING takes a length and then a pointer, so the 3 and "abc" give 'abc'. The column
    // list in the table text is copied unchanged.
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "files (name, size)", _RVMDB_STRING, 3, "abc", _RVMDB_INT, &size,
                    _RVMDB_END),
              RVMDB_RC_SUCCESS);
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "files", _RVMDB_WHERE, "size = 0"), RVMDB_RC_SUCCESS);
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS);
  }

  TempDir dir_;
  std::unique_ptr<ScopedEnv> trace_;
};

// Kind 8 ends every statement, commit included, with a space and a blank line, and writes the
// commit as "Commit Tran".
TEST_P(RvsdbStatements, ExamplesEndWithABlankForKind8) {
  RVMDB_HANDLE* h = open_displaying("8");
  ASSERT_NE(h, nullptr);
  run_examples(h);
  EXPECT_EQ(written(h),
            "SELECT name, size FROM files WHERE size > 10 ORDER BY name \n\n"
            "UPDATE files SET size = 42 WHERE name = 'a' \n\n"
            "INSERT INTO files (name, size) VALUES ('abc', 42) \n\n"
            "DELETE FROM files WHERE size = 0 \n\n"
            "Commit Tran \n\n");
  close_handle(h);
}

// Kind 0 ends every statement with a semicolon and writes the commit as "COMMIT WORK". The bodies
// match kind 8 word for word.
TEST_P(RvsdbStatements, ExamplesEndWithASemicolonForKind0) {
  RVMDB_HANDLE* h = open_displaying("0");
  ASSERT_NE(h, nullptr);
  run_examples(h);
  EXPECT_EQ(written(h),
            "SELECT name, size FROM files WHERE size > 10 ORDER BY name;\n\n"
            "UPDATE files SET size = 42 WHERE name = 'a';\n\n"
            "INSERT INTO files (name, size) VALUES ('abc', 42);\n\n"
            "DELETE FROM files WHERE size = 0;\n\n"
            "COMMIT WORK;\n\n");
  close_handle(h);
}

TEST_P(RvsdbStatements, ValueCodesFormatTheirLiterals) {
  RVMDB_HANDLE* h = open_displaying("8");
  ASSERT_NE(h, nullptr);
  // The binary host variable's two bytes are written as one hex literal, 0x0AFF.
  unsigned char bytes[] = {0x0A, 0xFF};
  RVMDB_BINARY_HV bin{2, bytes};
  // The apostrophe is doubled in the text for both the plain string and the varchar. The caller's
  // buffer is not changed.
  char name[] = "O'Brien";
  RVMDB_VARCHAR_HV vc{7, {}, name};
  // Packed decimal with precision 5 and scale 2: the digits 0, 0, 1, 2, 5 with sign half byte C
  // give 001.25. The leading zeros are kept.
  unsigned char packed[] = {0x00, 0x12, 0x5C};
  RVMDB_DECDESC dec{5, 2, {}, packed};
  // 65535 shows that the unsigned short is written unsigned. _RVMDB_RAW then copies its 5
  // characters, "now()", with no quotes.
  uint16_t us = 65535;
  int32_t i = -3;
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_UPDATE, "t", _RVMDB_SET, "a", _RVMDB_STRING, 7, name, _RVMDB_SET, "b",
                  _RVMDB_BINARY, &bin, _RVMDB_SET, "c", _RVMDB_VARCHAR, &vc, _RVMDB_SET, "d", _RVMDB_DECIMAL, &dec,
                  _RVMDB_SET, "e", _RVMDB_USHORT, &us, _RVMDB_SET, "f", _RVMDB_RAW, 5, "now()", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "t", _RVMDB_STRING, 7, name, _RVMDB_INT, &i, _RVMDB_BINARY, &bin,
                  _RVMDB_END),
            RVMDB_RC_SUCCESS);
  // The break falls just before ", f", so the separator of the next assignment starts the new
  // line.
  EXPECT_EQ(written(h),
            // 78 characters a line
            "UPDATE t SET a = 'O''Brien', b = 0x0AFF, c = 'O''Brien', d = 001.25, e = 65535\n, f = now() \n\n"
            "INSERT INTO t VALUES ('O''Brien', -3, 0x0AFF) \n\n");
  // Precision 3 fills two bytes, and the last half byte, 4, is none of the signs the
  // packed-decimal table accepts (C, F, D, B). The insert is therefore refused as recoverable.
  unsigned char bad[] = {0x12, 0x34};
  RVMDB_DECDESC baddec{3, 0, {}, bad};
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "t (amount)", _RVMDB_SET, "amount", _RVMDB_DECIMAL, &baddec,
                  _RVMDB_END),
            RVMDB_RC_RECOVER);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_DECIMAL);
  // The message names the column whose value failed, which is taken from the SET clause.
  EXPECT_NE(msg().find("amount"), std::string::npos) << msg();
  // 99 is not a value code, so the insert fails outright with BADVALUE rather than being
  // recoverable.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "t", 99, _RVMDB_END), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADVALUE);
  close_handle(h);
}

// The first cursor's where text is passed in a writable copy so the test can check afterwards that
// the stripping left the caller's text untouched.
TEST_P(RvsdbStatements, WhereStripWorksOnACopy) {
  RVMDB_HANDLE* h = open_displaying("8");
  ASSERT_NE(h, nullptr);
  const char where[] = "a = 1 AND name LIKE '%'";
  char copy[sizeof where];
  std::memcpy(copy, where, sizeof where);
  RVMDB_SQLREQ* cursor = nullptr;
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "a", _RVMDB_FROM, "t", _RVMDB_WHERE, copy,
                  _RVMDB_END),
            RVMDB_RC_SUCCESS);
  // Here the whole where text is the match-everything predicate. The trace shows that the WHERE
  // keyword is dropped along with it.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "a", _RVMDB_FROM, "t", _RVMDB_WHERE,
                  "name LIKE '%'", _RVMDB_END),
            RVMDB_RC_SUCCESS);
  EXPECT_STREQ(copy, where);
  EXPECT_EQ(written(h), "SELECT a FROM t WHERE a = 1 \n\nSELECT a FROM t \n\n");
  close_handle(h);
}

// Builds a one-node qualifier list by hand and calls the statement builder directly. calloc leaves
// every other field of the node zero.
TEST_P(RvsdbStatements, AStatementThatDoesNotFitIsRefused) {
  RVMDB_HANDLE* h = open_displaying("8");
  ASSERT_NE(h, nullptr);
  auto* root = static_cast<RVMDB_QUALIFIER*>(std::calloc(1, sizeof(RVMDB_QUALIFIER)));
  root->request = _RVMDB_DELETE_FROM;
  root->text = const_cast<char*>("a_rather_long_table_name");
  root->len_of_text = 24;
  // Captures standard error so the refusal's message does not reach the test output.
  CaptureFd err(2);
  EXPECT_EQ(rvsdb_sql(h, root, 20, 0), RVMDB_RC_BADCALL);
  err.take();
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_TOOLONG);
  // Nothing reaches the trace, so a text that does not fit is refused before any of it is written.
  EXPECT_EQ(written(h), "");
  close_handle(h);
}

TEST_P(RvsdbStatements, EntryChecks) {
  CaptureFd err(2);
  // Without a feedback area the call can only return the bare code 99 and write its complaint to
  // standard error.
  EXPECT_EQ(rvsdb(nullptr, nullptr, _RVMDB_COMMIT), 99u);
  RVMDB_HANDLE* none = nullptr;
  EXPECT_EQ(rvsdb(&none, &fb_, _RVMDB_COMMIT), RVMDB_RC_BADCALL);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADHANDLE);
  // The handle is zeroed, and its id text is not the one an open handle carries, so the id check
  // refuses it the same way as a null handle.
  RVMDB_HANDLE foreign{};
  std::memcpy(foreign.handle_id, "RVMDB_HANDLX", 13);
  RVMDB_HANDLE* fp = &foreign;
  EXPECT_EQ(rvsdb(&fp, &fb_, _RVMDB_ROLLBACK), RVMDB_RC_BADCALL);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADHANDLE);
  std::string said = err.take();
  EXPECT_NE(said.find("Database API called without FEEDBACK area address.\n"), std::string::npos);

  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  // 55 is not a request code and is reported as BADREQUEST.
  EXPECT_EQ(rvsdb(&h, &fb_, 55), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADREQUEST);
  // _RVMDB_ARGV: a null vector reads on from the variable list, a vector holds the call.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_ARGV, nullptr, 55), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADREQUEST);
  RVMDB_SQLREQ* cursor = nullptr;
  // The vector opens a cursor with FROM but no SELECT, so the check for a select list fails first.
  intptr_t words[] = _RVMDB_ARGV_WORDS(_RVMDB_OPEN_CURSOR, &cursor, _RVMDB_FROM, "t", _RVMDB_END);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_ARGV, words), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NOSELECT);
  // 77 sits where a clause code belongs, so the clause check rejects it.
  intptr_t bad_clause[] = _RVMDB_ARGV_WORDS(_RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "a", 77, "x", _RVMDB_END);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_ARGV, bad_clause), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADCLAUSE);
  // Here the cursor address itself is null, which differs from a null cursor behind a valid
  // address.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, nullptr, _RVMDB_HOSTVAR, &cursor, _RVMDB_END), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADCURSOR);
  // The connection's own request is not a cursor to fetch from or close.
  RVMDB_SQLREQ* first = h->first_tsqlreq_p;
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &first), RVMDB_RC_FAILURE);
  // The list head is unchanged, so the refused close left the connection's request in place.
  EXPECT_EQ(h->first_tsqlreq_p, first);
  // With the trace variable unset, a request for display mode Y still returns success. It warns on
  // standard error and leaves both modes at N.
  ScopedEnv no_trace("QX_RVSDBDSQL", nullptr);
  CaptureFd err2(2);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DISPSQL, "Y"), RVMDB_RC_SUCCESS);
  EXPECT_NE(err2.take().find("RVSDB: PLEASE point the QX_RVSDBDSQL logical"), std::string::npos);
  EXPECT_EQ(h->display_mode, 'N');
  EXPECT_EQ(h->trace_mode, 'N');
  ScopedEnv k("QXI_DBKIND", "0");
  close_handle(h);
}

// Each thread has its own handle and feedback area, but both open the same database by name, so
// they share the state that all handles share.
TEST_P(RvsdbStatements, ThreadsWithTheirOwnHandlesShareTheStateSafely) {
  RVMDB_HANDLE* setup = open_handle();
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(run_sql(setup, "CREATE TABLE n (v integer) "), RVMDB_RC_SUCCESS) << msg();
  // ASSERT_EQ inside the lambda returns only from the lambda, so a failed open ends that thread's
  // loop and not the test.
  auto worker = [this](int base) {
    for (int i = 0; i < 40; ++i) {
      RVMDB_FEEDBACK fb{};
      RVMDB_HANDLE* h = nullptr;
      ASSERT_EQ(rvsdb(&h, &fb, _RVMDB_OPEN, database_.c_str(), "T"), RVMDB_RC_SUCCESS);
      // Bases 0 and 1000 keep the two threads' values apart. All 80 values are at least 0, so the
      // delete below counts every inserted row.
      int32_t v = base + i;
      EXPECT_EQ(rvsdb(&h, &fb, _RVMDB_INSERT_INTO, "n", _RVMDB_INT, &v, _RVMDB_END), RVMDB_RC_SUCCESS);
      RVMDB_SQLREQ* cursor = nullptr;
      EXPECT_EQ(rvsdb(&h, &fb, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "v", _RVMDB_FROM, "n", _RVMDB_END),
                RVMDB_RC_SUCCESS);
      EXPECT_EQ(rvsdb(&h, &fb, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS);
      EXPECT_EQ(rvsdb(&h, &fb, _RVMDB_CLOSE, database_.c_str()), RVMDB_RC_SUCCESS);
    }
  };
  std::thread a(worker, 0), b(worker, 1000);
  a.join();
  b.join();
  int32_t count = 0;
  EXPECT_EQ(rvsdb(&setup, &fb_, _RVMDB_DELETE_FROM, "n", _RVMDB_ROWCOUNT, &count, _RVMDB_WHERE, "v >= 0"),
            RVMDB_RC_SUCCESS);
  EXPECT_EQ(count, 80);
  close_handle(setup);
}

TEST_P(RvsdbStatements, TheCallTraceShowsFullAddressesAndNoSecret) {
  TempDir dir;
  std::string path = dir.file("calls.txt");
  ScopedEnv trace("QX_RVSDBDSQL", path.c_str());
  ScopedEnv password("QXI_DBPWD", "s3cret-pw");
  ScopedEnv debug("DEBUG_RVSDB_CLOSE", "1");  // no debugger attached: the close goes on
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  // Setting QX_RVSDBDSQL before the open is enough to get trace mode C and display mode Y, with no
  // display request.
  EXPECT_EQ(h->trace_mode, 'C');
  EXPECT_EQ(h->display_mode, 'Y');
  // The table does not exist, so the delete fails. Its text and the feedback line are still
  // traced.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_DELETE_FROM, "nowhere", _RVMDB_WHERE, "x = 1"), RVMDB_RC_FAILURE);
  std::fflush(h->trace_fp);
  std::string text = read_file(path);
  char line[64];
  // The handle address is written as 16 upper-case hex digits padded with zeros, the same way the
  // trace writes it.
  std::snprintf(line, sizeof line, "RVSDB: handle_p = %016" PRIXPTR "\n", reinterpret_cast<uintptr_t>(h));
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_NE(text.find("DELETE FROM nowhere WHERE x = 1 \n\n"), std::string::npos);
  EXPECT_NE(text.find("RVSDB: feedback_p->fdbk = "), std::string::npos);
  close_handle(h);
  text = read_file(path);
  // The file is read again after the close, so the check also covers what the close wrote.
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find(server_), std::string::npos);
}

TEST_P(RvsdbStatements, TheCallTraceFollowsValuesTheBuilderAndFetch) {
  TempDir dir;
  std::string path = dir.file("calls.txt");
  ScopedEnv trace("QX_RVSDBDSQL", path.c_str());
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE q (name varchar(20)) "), RVMDB_RC_SUCCESS) << msg();
  // "it's" is 4 characters. Doubling the quote makes 5, which the trace reports as nbr_chars while
  // string_len stays 4.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "q (name)", _RVMDB_STRING, 4, "it's", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  RVMDB_SQLREQ* cursor = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "name", _RVMDB_FROM, "q", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  // The varchar host variable gets only a data pointer. The fetch fills the buffer and sets len,
  // and len limits the comparison because the data has no terminator.
  char data[32] = {};
  RVMDB_VARCHAR_HV name{};
  name.data_p = data;
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &name, _RVMDB_END), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(std::string(data, name.len), "it's");
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS);
  std::fflush(h->trace_fp);
  std::string text = read_file(path);
  for (const char* line : {"_RVMDB_INSERT_INTO: SINGLE_QUOTE found, reformat.\n", "_RVMDB_INSERT_INTO: nbr_chars = 5\n",
                           "_RVMDB_INSERT_INTO: *sq_text = it''s\n", "_RVMDB_INSERT_INTO: string_len = 4\n",
                           "RVSDB_SQL: buffer+2 = INSERT INTO q (name) ", "RVSDB_SQL: end_of_buffer = ",
                           "RVSDB_FETCH: varchar_p->len = 04\n", "RVSDB_FETCH: sqlvarn->sqldata+2 = it's\n",
                           "RVSDB_SQL: return\n"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
  close_handle(h);
  // The last close takes the only node out of the tree.
  EXPECT_NE(read_file(path).find("RVSDB_DELETE_DB: rootdb_p->lt_p & ->gt_p NULL.\n"), std::string::npos);
}

// Walks both subtrees depth-first. An empty tree contains nothing, so a null root gives false.
bool reachable(const RVMDB_DBNODE* root, const RVMDB_DBNODE* node) {
  return root && (root == node || reachable(root->lt_p, node) || reachable(root->gt_p, node));
}

TEST_P(RvsdbStatements, ClosingOneOfTwoSameNamedNodesKeepsTheOther) {
  std::string first = database_ + "_a", second = database_ + "_b";
  RVMDB_HANDLE *a = nullptr, *b = nullptr, *c = nullptr;
  // Two different names, with the second opened twice, so the second database's node has two users
  // until one handle closes.
  ASSERT_EQ(rvsdb(&a, &fb_, _RVMDB_OPEN, first.c_str(), "A"), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&b, &fb_, _RVMDB_OPEN, second.c_str(), "B"), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&c, &fb_, _RVMDB_OPEN, second.c_str(), "C"), RVMDB_RC_SUCCESS) << msg();
  ASSERT_NE(b->open_db_p, c->open_db_p);  // the shared node is the first database's
  // Closing c must only lower the user count on b's node, which stays in the tree with one user.
  ASSERT_EQ(rvsdb(&c, &fb_, _RVMDB_CLOSE, second.c_str()), RVMDB_RC_SUCCESS) << msg();
  EXPECT_TRUE(reachable(api_statics_p->rootdb_p, b->open_db_p));
  EXPECT_EQ(b->open_db_p->nbr_users, 1);
  EXPECT_EQ(rvsdb(&b, &fb_, _RVMDB_CLOSE, second.c_str()), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(rvsdb(&a, &fb_, _RVMDB_CLOSE, first.c_str()), RVMDB_RC_SUCCESS) << msg();
}

TEST_P(RvsdbStatements, DeletingANodeWithTwoChildrenKeepsTheOthersReachable) {
  RVMDB_FEEDBACK fb{};
  // A zeroed handle whose only field set is its feedback area is enough for these tree calls.
  RVMDB_HANDLE h{};
  h.feedback_p = &fb;
  // With a null tree the call makes the node "m", and the test uses the returned node as the root
  // from then on.
  RVMDB_DBNODE* root = rvsdb_find_db(&h, nullptr, nullptr, "m");
  std::vector<RVMDB_DBNODE*> nodes;
  // Inserted in this order, f goes left of m and t right. c and h go under f, p and w under t, and
  // g goes left of h.
  for (const char* name : {"f", "t", "c", "h", "p", "w", "g"}) nodes.push_back(rvsdb_find_db(&h, nullptr, root, name));
  root = rvsdb_delete_db(&h, root, "f");  // nodes[0], with children c and h
  for (size_t i = 1; i < nodes.size(); ++i) EXPECT_TRUE(reachable(root, nodes[i])) << nodes[i]->dbname;
  // Removing the root and then a name that is not present must leave a tree from which the six
  // remaining names can still be removed.
  root = rvsdb_delete_db(&h, root, "m");
  root = rvsdb_delete_db(&h, root, "nothing");
  for (const char* name : {"t", "c", "h", "p", "w", "g"}) root = rvsdb_delete_db(&h, root, name);
  // After all seven names are gone the tree is empty and the root is null.
  EXPECT_EQ(root, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, RvsdbStatements, testing::Values(EngineName::kSqlite), engine_label);

TEST(WhereStrip, DropsOnlyMatchEverythingPredicates) {
  struct Row {
    const char* in;
    const char* out;
    // left is the return value: true when any where text remains, false when nothing does.
    bool left;
  } rows[] = {
      {"name LIKE '%'", "", false},
      {"a = 1 AND name LIKE '%'", "a = 1", true},
      {"name LIKE '%' AND a = 1", "a = 1", true},
      {"a = 1 and b LIKE '%' and c = 2", "a = 1 and c = 2", true},
      {"t.name like '%' AND \"x\" LIKE '%' AND a = 1", "a = 1", true},
      {"a BETWEEN 1 AND 2 AND name LIKE '%'", "a BETWEEN 1 AND 2", true},
      {"a = 'it''s' AND name LIKE '%'", "a = 'it''s'", true},
      {"name NOT LIKE '%'", "name NOT LIKE '%'", true},
      {"name LIKE '%''x'", "name LIKE '%''x'", true},  // a longer literal
      // Under OR, NOT or shared parentheses the predicate decides rows.
      {"id = 1 or name LIKE '%'", "id = 1 or name LIKE '%'", true},
      {"name like '%' or a = 1", "name like '%' or a = 1", true},
      {"a = 1 AND (b = 2 OR name LIKE '%')", "a = 1 AND (b = 2 OR name LIKE '%')", true},
      {"(name LIKE '%' AND a = 1)", "(name LIKE '%' AND a = 1)", true},
      {"(name LIKE '%')", "(name LIKE '%')", true},
      {"NOT name LIKE '%'", "NOT name LIKE '%'", true},
      {"a = 1 AND NOT name LIKE '%'", "a = 1 AND NOT name LIKE '%'", true},
      {"a = 1 AND CASE WHEN b = 1 AND name LIKE '%' THEN 1 END = 1",
       "a = 1 AND CASE WHEN b = 1 AND name LIKE '%' THEN 1 END = 1", true},
      // ESCAPE and expressions are other predicates.
      {"name LIKE '%' ESCAPE '!'", "name LIKE '%' ESCAPE '!'", true},
      {"first || last LIKE '%'", "first || last LIKE '%'", true},
      {"name LIKE '%' || x", "name LIKE '%' || x", true},
      {"lower(name) LIKE '%'", "lower(name) LIKE '%'", true},
      // The match inside a literal is no predicate; texts read otherwise by
      // an engine are left alone.
      {"a = ' AND name LIKE ''%'' ' AND b = 1", "a = ' AND name LIKE ''%'' ' AND b = 1", true},
      {"a = E'\\' AND name LIKE '%' AND b = '\\'", "a = E'\\' AND name LIKE '%' AND b = '\\'", true},
      {"a = 1 -- x\n AND name LIKE '%'", "a = 1 -- x\n AND name LIKE '%'", true},
      {"a = 'open AND name LIKE '%'", "a = 'open AND name LIKE '%'", true},
      {"AND name LIKE '%'", "AND name LIKE '%'", true},
      {"   ", "", false},
  };
  // SCOPED_TRACE puts the input in each failure message, because many rows differ only slightly.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    std::string text = row.in;
    EXPECT_EQ(qx::db::strip_where(text), row.left);
    EXPECT_EQ(text, row.out);
  }
  // With 1000 trailing blanks the predicate is not stripped: the text keeps its 13 + 1000 = 1013
  // characters and the call reports text left.
  std::string long_text = "name LIKE '%'" + std::string(1000, ' ');
  EXPECT_TRUE(qx::db::strip_where(long_text));
  EXPECT_EQ(long_text.size(), 1013u);
}

TEST(PackedDecimal, WritesSignDigitsAndPoint) {
  struct Row {
    uint8_t precision, scale;
    std::vector<unsigned char> bytes;
    // Each byte holds two digits. The last half byte is the sign, and the scale counts the digits
    // after the point.
    const char* text;  // null: refused
  } rows[] = {
      {5, 2, {0x00, 0x12, 0x5C}, "001.25"},
      {5, 2, {0x12, 0x34, 0x5D}, "-123.45"},
      {5, 0, {0x12, 0x34, 0x5F}, "12345"},
      {3, 3, {0x12, 0x3B}, "-.123"},
      {4, 1, {0x01, 0x23, 0x4C}, "123.4"},  // even: one unused half byte first
      {5, 2, {0x12, 0x34, 0x59}, nullptr},  // bad sign
      {3, 0, {0x1A, 0x2C}, nullptr},        // bad digit
      {2, 3, {0x01, 0x2C}, nullptr},        // scale above precision
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text ? row.text : "refused");
    std::vector<unsigned char> data = row.bytes;
    RVMDB_DECDESC d{row.precision, row.scale, {}, data.data()};
    // The output starts as "x", so a refused row must clear it to an empty string for the check to
    // pass.
    char out[300] = "x";
    // A null handle is passed, so decoding works without a connection.
    uint32_t rc = rvsdb_ptoa(nullptr, &d, out);
    EXPECT_EQ(rc, row.text ? RVMDB_RC_SUCCESS : RVMDB_RC_RECOVER);
    EXPECT_STREQ(out, row.text ? row.text : "");
  }
}

TEST(BldWhereComp, ComposesSafeComparisons) {
  char where[64] = "";
  char value[] = "ab*";
  // Flags 5 with an empty operator turns * into % and uses LIKE. The value is rewritten into the
  // where text, not in place.
  EXPECT_EQ(BldWhereComp(where, "name", value, "", 5), where);
  EXPECT_STREQ(where, "name LIKE 'ab%'");
  EXPECT_STREQ(value, "ab*");  // the caller's value is left alone
  // A second comparison with flags 8 is joined to the existing text with "or".
  EXPECT_EQ(BldWhereComp(where, "size", "3", ">", 8), where);
  EXPECT_STREQ(where, "name LIKE 'ab%' or size > 3");

  struct Row {
    const char* value;
    const char* op;
    // In these rows, flag 1 quotes the value, flag 4 adds the wildcard translation where ? becomes
    // _ and the operator becomes LIKE or NOT LIKE, and 0 writes the value bare.
    int flags;
    const char* text;  // null: skipped, nothing appended
  } rows[] = {
      {"O'Brien", "=", 1, "c = 'O''Brien'"},
      {"x?", "!=", 5, "c NOT LIKE 'x_'"},
      {"x?", "<>", 1, "c <> 'x?'"},
      {"-1.5", "", 0, "c = -1.5"},
      // A refused value is a criterion no row meets, never a skipped one.
      {"1 OR 1=1", "", 0, "1 = 0"},
      {"1; DROP TABLE t", "<", 0, "1 = 0"},
      {"", "=", 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    char w[64] = "";
    // BldWhereCompN takes the buffer size. Each row starts from an empty buffer, so no joining
    // word appears.
    char* r = BldWhereCompN(w, sizeof w, "c", row.value, row.op, row.flags);
    EXPECT_EQ(r, row.text ? w : nullptr);
    EXPECT_STREQ(w, row.text ? row.text : "");
  }
  char small[16] = "a = 1";
  // "a = 1 and b = 2" is 15 characters plus the terminator, which exactly fills the 16 bytes.
  EXPECT_EQ(BldWhereCompN(small, sizeof small, "b", "2", "=", 0), small);
  EXPECT_STREQ(small, "a = 1 and b = 2");
  // What does not fit is not left out: the text then matches no row.
  EXPECT_EQ(BldWhereCompN(small, sizeof small, "c", "3", "=", 0), small);
  EXPECT_STREQ(small, "1 = 0");
  char joined[64] = "a = 1";
  // The bare value x is refused, so its false criterion is still joined by "or".
  EXPECT_EQ(BldWhereCompN(joined, sizeof joined, "b", "x", "=", RVMDB_WHERE_OR), joined);
  EXPECT_STREQ(joined, "a = 1 or 1 = 0");
  // Five bytes cannot hold "1 = 0" and its terminator, so the call returns null and the buffer
  // stays empty.
  char tiny[5] = "";
  EXPECT_EQ(BldWhereCompN(tiny, sizeof tiny, "b", "2", "=", 0), nullptr);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
}  // namespace qxtest
