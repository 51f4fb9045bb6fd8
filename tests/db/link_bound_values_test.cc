// Values handed to the link typed beside an INSERT's text (SENDSQL word 1)
// are stored exactly as the text's literals would be; a record whose places
// do not fit the text is ignored and the text runs. Every engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/engine_fixture.h"

namespace qxtest {
namespace {

// Each row goes in three ways: as plain literals, as the same literals with a value record, and
// with a record whose last place is wrong. All three tables must then read back alike.
class LinkBoundValues : public EngineTest {
 protected:
  // The statement with one literal per value, and the values with their places.
  struct Statement {
    std::string text;
    std::vector<SQLLINK_VALUE> values;
    std::vector<std::string> keep;  // the bytes the values point to
  };
  // Builds the INSERT text and notes each literal's offset and length within it. For example, in
  // t_text the text before the values is 27 characters, so "-5" sits at offset 27 and 'it''s' at
  // offset 31 with length 7.
  static Statement insert(const std::string& table, const std::vector<std::pair<std::string, SQLLINK_VALUE>>& row) {
    Statement s;
    s.text = "INSERT INTO " + table + " VALUES (";
    s.keep.reserve(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) s.text += ", ";
      SQLLINK_VALUE v = row[i].second;
      v.offset = static_cast<int32_t>(s.text.size());
      v.length = static_cast<int32_t>(row[i].first.size());
      s.text += row[i].first;
      s.values.push_back(v);
    }
    s.text += ") ";
    return s;
  }
  // Integer records carry the number and no bytes; byte records carry a pointer and a length. The
  // offset and length start at zero and are filled in by insert.
  static std::pair<std::string, SQLLINK_VALUE> integer(const char* literal, int64_t n) {
    return {literal, {SQLLINK_VALUE_INTEGER, 0, 0, 0, n, nullptr}};
  }
  static std::pair<std::string, SQLLINK_VALUE> bytes(const char* literal, int type, const char* data, int len) {
    return {literal, {type, 0, 0, len, 0, data}};
  }
  // Reads every row through cursor 2 as one string, with columns joined by | and NULL written out,
  // then frees the cursor.
  std::vector<std::string> rows(LinkClient& c, const std::string& query) {
    LinkNode node;
    node.cursor = 2;
    std::vector<std::string> out;
    EXPECT_EQ(c.send(node, query), SQLLINK_RC_OK) << c.error_text();
    while (c.fetch(node) == SQLLINK_RC_OK) {
      std::string row;
      for (int i = 0; i < node.sqlda->sqld; ++i) row += (i ? "|" : "") + (is_null(node, i) ? "NULL" : any_value(node, i));
      out.push_back(row);
    }
    c.free(node);
    return out;
  }
};

TEST_P(LinkBoundValues, AreStoredAsTheLiteralsWouldBe) {
  LinkClient c;
  connect(c);
  // The binary column has a different type name on each engine.
  std::string binary = postgres() ? "bytea" : "blob";
  for (const char* table : {"t_text", "t_bound", "t_misplaced"}) {
    exec(c, std::string("CREATE TABLE ") + table + " (i integer, t varchar(20), b " + binary +
                ", d numeric(7,2), r varchar(20))");
  }
  std::vector<std::vector<std::pair<std::string, SQLLINK_VALUE>>> rows_in = {
      {integer("-5", -5), bytes("'it''s'", SQLLINK_VALUE_TEXT, "it's", 4),
       bytes("0x0AFF", SQLLINK_VALUE_BLOB, "\x0A\xFF", 2), bytes("12.50", SQLLINK_VALUE_DECIMAL, "12.50", 5),
       bytes("7", SQLLINK_VALUE_DECIMAL, "7", 1)},
      {integer("0", 0), bytes("''", SQLLINK_VALUE_TEXT, "", 0), bytes("0x", SQLLINK_VALUE_BLOB, "", 0),
       bytes("-0.25", SQLLINK_VALUE_DECIMAL, "-0.25", 5), bytes("12.50", SQLLINK_VALUE_DECIMAL, "12.50", 5)},
  };
  LinkNode node;
  node.cursor = 1;
  for (const auto& row : rows_in) {
    Statement plain = insert("t_text", row);
    ASSERT_EQ(c.send(node, plain.text), SQLLINK_RC_OK) << c.error_text();
    Statement bound = insert("t_bound", row);
    // The record starts with the four bytes Q, X, V, B, then the count of values and the values
    // themselves.
    SQLLINK_VALUES values{{'Q', 'X', 'V', 'B'}, static_cast<int32_t>(bound.values.size()), bound.values.data()};
    ASSERT_EQ(c.send(node, bound.text, &values), SQLLINK_RC_OK) << c.error_text();
    EXPECT_EQ(c.rows(), 1);
    Statement misplaced = insert("t_misplaced", row);
    // Offset 1000 lies past the end of every text built here, so the record's places do not fit,
    // and t_misplaced must still match t_text.
    misplaced.values.back().offset = 1000;
    SQLLINK_VALUES bad{{'Q', 'X', 'V', 'B'}, static_cast<int32_t>(misplaced.values.size()), misplaced.values.data()};
    ASSERT_EQ(c.send(node, misplaced.text, &bad), SQLLINK_RC_OK) << c.error_text();
  }
  // On SQLite the typeof columns also compare each value's storage class, not just its text.
  std::string columns = postgres() ? "i, t, b, d, r" : "i, t, b, d, r, typeof(i), typeof(t), typeof(b), typeof(d), typeof(r)";
  std::vector<std::string> expected = rows(c, "SELECT " + columns + " FROM t_text ORDER BY i");
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(rows(c, "SELECT " + columns + " FROM t_bound ORDER BY i"), expected);
  EXPECT_EQ(rows(c, "SELECT " + columns + " FROM t_misplaced ORDER BY i"), expected);
  // A second statement after the values' is refused, not half run.
  Statement two = insert("t_bound", rows_in[0]);
  // With a second statement appended the send must fail, and t_bound still holding 2 rows shows
  // the INSERT itself did not run either.
  two.text += "; DELETE FROM t_bound";
  SQLLINK_VALUES values{{'Q', 'X', 'V', 'B'}, static_cast<int32_t>(two.values.size()), two.values.data()};
  EXPECT_NE(c.send(node, two.text, &values), SQLLINK_RC_OK);
  EXPECT_EQ(rows(c, "SELECT i FROM t_bound ORDER BY i").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Engines, LinkBoundValues, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
