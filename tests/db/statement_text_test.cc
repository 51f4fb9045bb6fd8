// Statement text as a table: qualifier chains and a server kind in, SQL
// text out, with neither the link nor a trace file. The expected texts and
// sizes are written out here by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/statement_keywords.h"
#include "db/statement_text.h"
#include "qx/db.h"

namespace {

// One qualifier as a test writes it: a request code and a NUL-terminated text. The chain keeps the
// pointer and not a copy of the text, so the text must outlive the chain; string literals do.
struct Record {
  int request;
  const char* text;
};

// A chain of records over a vector that outlives it.
class TestChain {
 public:
  // The vector is sized once, before any address is taken, so the prev and next pointers stay
  // valid; growing records_ afterwards would move the elements. Only neighbours are linked, so the
  // first record's prev and the last record's next keep whatever resize gave them.
  explicit TestChain(std::vector<Record> records) {
    records_.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      RVMDB_QUALIFIER& q = records_[i];
      q.request = records[i].request;
      q.text = const_cast<char*>(records[i].text);
      // The length stops at the first NUL. That is why the NUL test below builds its records by
      // hand instead of using this class.
      q.len_of_text = static_cast<int32_t>(std::char_traits<char>::length(records[i].text));
      if (i > 0) {
        q.prev = &records_[i - 1];
        records_[i - 1].next = &q;
      }
    }
  }
  // compose_statement starts from this record and follows next.
  const RVMDB_QUALIFIER* root() const { return &records_[0]; }
  // Each comparison adds 0 or 1. The update row of the table counts 2, and so does the kind 0
  // insert row.
  int values() const {
    int n = 0;
    for (const RVMDB_QUALIFIER& q : records_) n += q.request == _RVMDB_VALUE;
    return n;
  }

 private:
  std::vector<RVMDB_QUALIFIER> records_;
};

constexpr int kOtherKind = 5;  // neither of the two known kinds

// The value count comes from the chain, the NUL check is on and no typed-value array is given. The
// default room of 4096 holds every row's text. The outcome is copied out only when the caller asks
// for it.
std::string compose(const TestChain& chain, int kind, qx::db::StatementOutcome* outcome = nullptr,
                    size_t room = 4096) {
  std::string text;
  qx::db::StatementInput in{chain.root(), room, chain.values(), kind, true, nullptr};
  qx::db::StatementOutcome out = qx::db::compose_statement(in, text);
  if (outcome) *outcome = out;
  return text;
}

// The rows show two endings. For SERVER_KIND_SQLSRV the text ends with the blank after the last
// clause. For SERVER_KIND_DBVAX and any other kind, a semicolon takes that blank's place.
TEST(StatementText, ChainsAndServerKindsGiveTheirTexts) {
  struct Row {
    const char* name;
    std::vector<Record> chain;
    int kind;
    const char* expected;
  } rows[] = {
      {"select kind 8 ends in a blank",
       {{_RVMDB_SELECT, "a, b"}, {_RVMDB_FROM, "t"}, {_RVMDB_WHERE, "x = 1"}, {_RVMDB_ORDER_BY, "a"}},
       SERVER_KIND_SQLSRV,
       "SELECT a, b FROM t WHERE x = 1 ORDER BY a "},
      {"select kind 0 ends in a semicolon",
       {{_RVMDB_SELECT, "a, b"}, {_RVMDB_FROM, "t"}, {_RVMDB_WHERE, "x = 1"}, {_RVMDB_ORDER_BY, "a"}},
       SERVER_KIND_DBVAX,
       "SELECT a, b FROM t WHERE x = 1 ORDER BY a;"},
      {"another kind ends as kind 0",
       {{_RVMDB_SELECT, "a"}, {_RVMDB_FROM, "t"}},
       kOtherKind,
       "SELECT a FROM t;"},
      {"group by and having",
       {{_RVMDB_SELECT, "k, count(*)"}, {_RVMDB_FROM, "t"}, {_RVMDB_GROUP_BY, "k"}, {_RVMDB_HAVING, "count(*) > 1"}},
       SERVER_KIND_DBVAX,
       "SELECT k, count(*) FROM t GROUP BY k HAVING count(*) > 1;"},
      {"delete",
       {{_RVMDB_DELETE_FROM, "t"}, {_RVMDB_WHERE, "id = 3"}},
       SERVER_KIND_DBVAX,
       "DELETE FROM t WHERE id = 3;"},
      {"update writes SET once and separates its values",
       {{_RVMDB_UPDATE, "t"},
        {_RVMDB_SET, "a"},
        {_RVMDB_VALUE, "= 1"},
        {_RVMDB_SET, "b"},
        {_RVMDB_VALUE, "= 'x'"},
        {_RVMDB_WHERE, "id = 2"}},
       SERVER_KIND_SQLSRV,
       "UPDATE t SET a = 1, b = 'x' WHERE id = 2 "},
      {"insert kind 0",
       {{_RVMDB_INSERT_INTO, "t (a, b)"}, {_RVMDB_VALUE, "1"}, {_RVMDB_VALUE, "'x'"}},
       SERVER_KIND_DBVAX,
       "INSERT INTO t (a, b) VALUES (1, 'x');"},
      {"insert kind 8",
       {{_RVMDB_INSERT_INTO, "t"}, {_RVMDB_VALUE, "0x0AFF"}},
       SERVER_KIND_SQLSRV,
       "INSERT INTO t VALUES (0x0AFF) "},
      {"a where that matches everything goes with its keyword",
       {{_RVMDB_SELECT, "a"}, {_RVMDB_FROM, "t"}, {_RVMDB_WHERE, "name LIKE '%'"}},
       SERVER_KIND_DBVAX,
       "SELECT a FROM t;"},
      {"only the match-everything conjunct goes",
       {{_RVMDB_SELECT, "a"}, {_RVMDB_FROM, "t"}, {_RVMDB_WHERE, "a = 1 AND name LIKE '%'"}},
       SERVER_KIND_SQLSRV,
       "SELECT a FROM t WHERE a = 1 "},
      {"a record without a keyword writes its text alone",
       {{_RVMDB_SELECT, "a"}, {_RVMDB_FROM, "t"}, {_RVMDB_INT, "AS r"}},
       SERVER_KIND_DBVAX,
       "SELECT a FROM t AS r;"},
  };
  // The chain is a temporary that lives until the end of the full expression, so the records
  // compose_statement follows stay valid for the whole call.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qx::db::StatementOutcome outcome;
    EXPECT_EQ(compose(TestChain(row.chain), row.kind, &outcome), row.expected);
    EXPECT_FALSE(outcome.too_long);
    EXPECT_FALSE(outcome.nul_inside);
  }
}

TEST(StatementText, TypedValuesGetTheirPlaceInTheText) {
  TestChain chain({{_RVMDB_INSERT_INTO, "t"}, {_RVMDB_VALUE, "1"}, {_RVMDB_VALUE, "'ab'"}});
  SQLLINK_VALUE typed[2] = {};
  std::string text;
  // The typed array receives the offset and length of each value in the text. "INSERT INTO t
  // VALUES (" is 22 bytes, so "1" sits at 22. After ", ", "'ab'" starts at 25 and takes 4 bytes,
  // quotes included.
  qx::db::StatementInput in{chain.root(), 4096, 2, SERVER_KIND_DBVAX, true, typed};
  qx::db::StatementOutcome outcome = qx::db::compose_statement(in, text);
  ASSERT_EQ(text, "INSERT INTO t VALUES (1, 'ab');");
  EXPECT_EQ(outcome.values_placed, 2);
  EXPECT_EQ(typed[0].offset, 22);
  EXPECT_EQ(typed[0].length, 1);
  EXPECT_EQ(typed[1].offset, 25);
  EXPECT_EQ(typed[1].length, 4);
}

TEST(StatementText, ARoomOneShortRefusesTheText) {
  TestChain chain({{_RVMDB_DELETE_FROM, "t"}, {_RVMDB_WHERE, "id = 3"}});
  const std::string expected = "DELETE FROM t WHERE id = 3;";
  qx::db::StatementOutcome outcome;
  // A room equal to the 27-byte text is enough, so room counts no terminating byte. One byte less,
  // 26, sets too_long.
  EXPECT_EQ(compose(chain, SERVER_KIND_DBVAX, &outcome, expected.size()), expected);
  EXPECT_FALSE(outcome.too_long);
  compose(chain, SERVER_KIND_DBVAX, &outcome, expected.size() - 1);
  EXPECT_TRUE(outcome.too_long);
}

TEST(StatementText, ANulInsideACallersTextIsReported) {
  // The literal "a\0b" with len_of_text 3 puts a NUL inside the counted text. Only records[0].next
  // is linked; the second record's prev stays as the vector made it.
  static const char with_nul[] = "a\0b";
  std::vector<RVMDB_QUALIFIER> records(2);
  records[0].request = _RVMDB_SELECT;
  records[0].text = const_cast<char*>(with_nul);
  records[0].len_of_text = 3;
  records[0].next = &records[1];
  records[1].request = _RVMDB_FROM;
  records[1].text = const_cast<char*>("t");
  records[1].len_of_text = 1;
  std::string text;
  qx::db::StatementInput in{records.data(), 4096, 0, SERVER_KIND_DBVAX, true, nullptr};
  EXPECT_TRUE(qx::db::compose_statement(in, text).nul_inside);
  // With check_nul off, the same text passes without a report, so the NUL is found only when the
  // flag asks for it.
  in.check_nul = false;
  EXPECT_FALSE(qx::db::compose_statement(in, text).nul_inside);
}

// The rooms a request reserves: keyword, text and its blank, and what its
// statement kind always adds. Counted by hand from the texts above.
TEST(StatementText, RequestsReserveTheRoomTheirTextsTake) {
  // root_room is keyword, text, blank and the fixed part of the statement kind. SELECT gives 7+4+1
  // = 12. INSERT INTO gives 12+1+1, plus 8 for "VALUES (" and 1 for ")", which is 23.
  EXPECT_EQ(qx::db::root_room(_RVMDB_SELECT, 4), 12);       // "SELECT " "a, b" " "
  EXPECT_EQ(qx::db::root_room(_RVMDB_DELETE_FROM, 1), 14);  // "DELETE FROM " "t" " "
  EXPECT_EQ(qx::db::root_room(_RVMDB_UPDATE, 1), 13);       // "UPDATE " "t" " " and "SET "
  EXPECT_EQ(qx::db::root_room(_RVMDB_INSERT_INTO, 1), 23);  // "INSERT INTO " "t" " " "VALUES (" ")"
  // clause_room is the keyword with its blank, then the text, then one blank. WHERE gives 6+6+1 =
  // 13, and GROUP BY gives 9+1+1 = 11.
  EXPECT_EQ(qx::db::clause_room(_RVMDB_FROM, 1), 7);
  EXPECT_EQ(qx::db::clause_room(_RVMDB_WHERE, 6), 13);
  EXPECT_EQ(qx::db::clause_room(_RVMDB_GROUP_BY, 1), 11);
  EXPECT_EQ(qx::db::clause_room(_RVMDB_HAVING, 1), 9);
  EXPECT_EQ(qx::db::clause_room(_RVMDB_ORDER_BY, 1), 11);
  // statement_room adds one byte to the reserve. A negative reserve still gives that one byte.
  EXPECT_EQ(qx::db::statement_room(20), 21u);
  EXPECT_EQ(qx::db::statement_room(-5), 1u);

  // What a SELECT reserves holds it, with one byte to spare.
  TestChain select({{_RVMDB_SELECT, "a"}, {_RVMDB_FROM, "t"}, {_RVMDB_WHERE, "id = 3"}});
  // 9 ("SELECT a ") + 7 ("FROM t ") + 13 ("WHERE id = 3 ") = 29, and statement_room makes it 30.
  // The text is 29 bytes because its semicolon uses the blank reserved after WHERE.
  long long reserved = qx::db::root_room(_RVMDB_SELECT, 1) + qx::db::clause_room(_RVMDB_FROM, 1) +
                       qx::db::clause_room(_RVMDB_WHERE, 6);
  qx::db::StatementOutcome outcome;
  EXPECT_EQ(compose(select, SERVER_KIND_DBVAX, &outcome, qx::db::statement_room(reserved)),
            "SELECT a FROM t WHERE id = 3;");
  EXPECT_FALSE(outcome.too_long);
  // An INSERT's reserve holds it exactly.
  TestChain insert({{_RVMDB_INSERT_INTO, "t"}, {_RVMDB_VALUE, "1"}, {_RVMDB_VALUE, "2"}});
  // The root reserve of 23 covers "INSERT INTO t VALUES ()". The two values and kValueSeparator
  // add 4 more, which for this sum holds a 2-byte ", ". That gives 27, and the semicolon takes the
  // byte statement_room adds: 28 in all.
  reserved = qx::db::root_room(_RVMDB_INSERT_INTO, 1) + 1 + 1 + qx::db::kValueSeparator;
  EXPECT_EQ(compose(insert, SERVER_KIND_DBVAX, &outcome, qx::db::statement_room(reserved)),
            "INSERT INTO t VALUES (1, 2);");
  EXPECT_FALSE(outcome.too_long);
  // 27 bytes cannot hold the 28-byte text, so too_long is set.
  compose(insert, SERVER_KIND_DBVAX, &outcome, qx::db::statement_room(reserved) - 1);
  EXPECT_TRUE(outcome.too_long);
}

// Only SELECT and its clause requests count. UPDATE, SET, DELETE FROM, INSERT INTO, VALUE and INT
// do not.
TEST(StatementText, OnlyTheSelectClausesMayFollowASelectList) {
  for (int code : {_RVMDB_SELECT, _RVMDB_FROM, _RVMDB_WHERE, _RVMDB_GROUP_BY, _RVMDB_HAVING, _RVMDB_ORDER_BY}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(qx::db::is_select_clause(code));
  }
  for (int code : {_RVMDB_SET, _RVMDB_UPDATE, _RVMDB_DELETE_FROM, _RVMDB_INSERT_INTO, _RVMDB_VALUE, _RVMDB_INT}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(qx::db::is_select_clause(code));
  }
}

}  // namespace
