// The link's readers of outside text: connect texts, statement dialects,
// INSERT shapes and packed decimals.
#include <gtest/gtest.h>

#include <string>

#include "connect_text.h"
#include "dialect.h"
#include "insert_shape.h"
#include "packed_decimal.h"

namespace {

using qxvsqi::Engine;

TEST(ConnectText, SplitsAndPicksTheEngine) {
  struct Row {
    const char* text;
    bool ok;
    Engine engine;
    const char* server;
    const char* user;
    const char* password;
  } rows[] = {
      {"sqlite:/var/db,qxdb,", true, Engine::kSqlite, "/var/db", "qxdb", ""},
      {"/var/db,me,secret", true, Engine::kSqlite, "/var/db", "me", "secret"},
      {"./db", true, Engine::kSqlite, "./db", "", ""},
      {"postgresql://h/db,u,p,w,x", true, Engine::kPostgres, "postgresql://h/db", "u", "p,w,x"},
      {"host='a,b' port=5,u,", true, Engine::kPostgres, "host='a,b' port=5", "u", ""},
      {"host='a\\',b',u,p", true, Engine::kPostgres, "host='a\\',b'", "u", "p"},
      {"postgres://x,,", true, Engine::kPostgres, "postgres://x", "", ""},
      {"mydb,u,p", false, Engine::kSqlite, "", "", ""},
      {"sqlite:,u,p", false, Engine::kSqlite, "", "", ""},
      {"", false, Engine::kSqlite, "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    qxvsqi::ConnectText out;
    std::string error;
    ASSERT_EQ(qxvsqi::parse_connect_text(row.text, out, error), row.ok) << error;
    // A refusal must explain itself but must not echo the password.
    if (!row.ok) {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(error.find("secret"), std::string::npos);
      continue;
    }
    EXPECT_EQ(out.engine, row.engine);
    EXPECT_EQ(out.server, row.server);
    EXPECT_EQ(out.user, row.user);
    EXPECT_EQ(out.password, row.password);
  }
}

// Accepted names start with an ASCII letter or an underscore, contain only letters, digits and
// underscores, and are at most 32 characters long. The 33-character name is refused, as are path
// pieces, quotes, blanks and a non-ASCII letter.
TEST(ConnectText, PlainIdentifiers) {
  for (const char* good : {"a", "_x", "Sales_2024", "abcdefghijklmnopqrstuvwxyz123456"}) {
    EXPECT_TRUE(qxvsqi::is_plain_identifier(good)) << good;
  }
  for (const char* bad : {"", "1a", "a-b", "a b", "../x", "a/b", "\"a\"", "abcdefghijklmnopqrstuvwxyz1234567", "é"}) {
    EXPECT_FALSE(qxvsqi::is_plain_identifier(bad)) << bad;
  }
}

// Only a whole transaction statement is rewritten, without regard to case: the Tran forms with
// their trailing blank and the WORK forms with a semicolon. A trailing extra word, as in "Begin
// Tran x", leaves the text unchanged. For SQLite a plain begin becomes BEGIN IMMEDIATE, but the
// TRANSIENT forms become plain BEGIN. Hex literals become X'..' for SQLite and '\x..'::bytea for
// PostgreSQL. They are left alone inside strings, quoted names and comments, when joined to a
// name, and when followed by a non-hex letter.
TEST(Dialect, TranslatesExactlyTheTransactionWordsAndHexLiterals) {
  struct Row {
    const char* in;
    const char* sqlite;
    const char* postgres;
  } rows[] = {
      {"Begin Tran ", "BEGIN IMMEDIATE", "BEGIN"},
      {"Commit Tran ", "COMMIT", "COMMIT"},
      {"Rollback Tran ", "ROLLBACK", "ROLLBACK"},
      {"BEGIN WORK TRANSIENT;", "BEGIN", "BEGIN"},
      {"BEGIN WORK MULTI TRANSIENT;", "BEGIN", "BEGIN"},
      {"BEGIN WORK;", "BEGIN IMMEDIATE", "BEGIN"},
      {"COMMIT WORK;", "COMMIT", "COMMIT"},
      {"rollback work ;", "ROLLBACK", "ROLLBACK"},
      {"BEGIN", "BEGIN", "BEGIN"},
      {"Begin Tran x", "Begin Tran x", "Begin Tran x"},
      {"Error Tran (rvsdb_sync)", "Error Tran (rvsdb_sync)", "Error Tran (rvsdb_sync)"},
      {"INSERT INTO t VALUES (0x0AFF) ", "INSERT INTO t VALUES (X'0AFF') ", "INSERT INTO t VALUES ('\\x0AFF'::bytea) "},
      {"SELECT 0xabc, 0x", "SELECT X'0abc', X''", "SELECT '\\x0abc'::bytea, '\\x'::bytea"},
      {"SELECT '0x01', \"0x02\" -- 0x03", "SELECT '0x01', \"0x02\" -- 0x03", "SELECT '0x01', \"0x02\" -- 0x03"},
      {"SELECT /* 0x01 */ x0x1, 0x1g, a0x1", "SELECT /* 0x01 */ x0x1, 0x1g, a0x1", "SELECT /* 0x01 */ x0x1, 0x1g, a0x1"},
      {"SELECT 'it''s 0x1'", "SELECT 'it''s 0x1'", "SELECT 'it''s 0x1'"},
      {"SELECT [0x1], `0x2`", "SELECT [0x1], `0x2`", "SELECT ['\\x01'::bytea], `'\\x02'::bytea`"},
      {"SELECT $$0x1$$, $t$0x2$t$, E'\\'0x3'", "SELECT $$0x1$$, $t$0x2$t$, E'\\'X'03''",
       "SELECT $$0x1$$, $t$0x2$t$, E'\\'0x3'"},
      {"SELECT /* /* 0x1 */ 0x2 */ 0x3", "SELECT /* /* 0x1 */ X'02' */ X'03'", "SELECT /* /* 0x1 */ 0x2 */ '\\x03'::bytea"},
      {"SELECT 'open 0x1", "SELECT 'open 0x1", "SELECT 'open 0x1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(qxvsqi::translate_statement(row.in, Engine::kSqlite), row.sqlite);
    EXPECT_EQ(qxvsqi::translate_statement(row.in, Engine::kPostgres), row.postgres);
  }
}

// A query is a SELECT after leading comments, a parenthesised SELECT or a WITH; INSERT ... SELECT
// counts as other, and comment-only text counts as empty. has_more_than_blanks also skips
// semicolons, yet "; DROP TABLE t" still has more.
TEST(Dialect, StatementKinds) {
  EXPECT_EQ(qxvsqi::statement_kind(" /* c */ select 1", Engine::kPostgres), qxvsqi::StatementKind::kQuery);
  EXPECT_EQ(qxvsqi::statement_kind("(SELECT 1) UNION (SELECT 2)", Engine::kPostgres), qxvsqi::StatementKind::kQuery);
  EXPECT_EQ(qxvsqi::statement_kind("WITH x AS (SELECT 1) SELECT * FROM x", Engine::kPostgres),
            qxvsqi::StatementKind::kQuery);
  EXPECT_EQ(qxvsqi::statement_kind("INSERT INTO t SELECT 1", Engine::kPostgres), qxvsqi::StatementKind::kOther);
  EXPECT_EQ(qxvsqi::statement_kind(" -- only a comment", Engine::kPostgres), qxvsqi::StatementKind::kEmpty);
  EXPECT_FALSE(qxvsqi::has_more_than_blanks(" ; -- x\n /* y */ ", Engine::kSqlite));
  EXPECT_TRUE(qxvsqi::has_more_than_blanks("; DROP TABLE t", Engine::kSqlite));
}

TEST(InsertShape, TakesOnlyTheValuesLiterals) {
  qxvsqi::InsertShape shape;
  // Each VALUES literal becomes ?. A leading minus stays in the shape and only the magnitude
  // becomes the value, so -12 gives "-?" and 12. The string '' unescapes to a single quote. 1.50
  // is bound as text inside CAST(? AS REAL), and X'0AFF' becomes two raw bytes.
  ASSERT_TRUE(qxvsqi::split_insert("INSERT INTO t (a, b, c, d) VALUES (-12, 'it''s', 1.50, X'0AFF') ", shape));
  EXPECT_EQ(shape.shape, "INSERT INTO t (a, b, c, d) VALUES (-?, ?, CAST(? AS REAL), ?) ");
  ASSERT_EQ(shape.values.size(), 4u);
  EXPECT_EQ(shape.values[0].integer, 12);
  EXPECT_EQ(shape.values[1].bytes, "it's");
  EXPECT_EQ(shape.values[2].kind, qxvsqi::ShapeValue::kReal);
  EXPECT_EQ(shape.values[2].bytes, "1.50");
  EXPECT_EQ(shape.values[3].bytes, std::string("\x0A\xFF", 2));
  // The same shape for other values; texts without a VALUES literal, or
  // with parameters of their own, are run as they stand.
  qxvsqi::InsertShape other;
  ASSERT_TRUE(qxvsqi::split_insert("INSERT INTO t (a, b, c, d) VALUES (-7, '', 2, X'')", other));
  // 2 has no decimal point, so it is kept as an integer, unlike 1.50 above.
  EXPECT_EQ(other.values[2].kind, qxvsqi::ShapeValue::kInteger);
  // Also refused: NULL, a 20-digit integer too large for 64 bits, and any text holding a second
  // statement, even one after the INSERT.
  for (const char* text : {"INSERT INTO t SELECT 1", "UPDATE t SET a = 1", "INSERT INTO t VALUES (?)",
                           "INSERT INTO t VALUES (:a, 1)", "INSERT INTO t VALUES (1) RETURNING a",
                           "INSERT INTO t VALUES (NULL)", "INSERT INTO t VALUES (99999999999999999999)",
                           "SELECT 1; INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (1); DELETE FROM t",
                           "INSERT INTO t VALUES (1);DELETE FROM t;"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(qxvsqi::split_insert(text, shape));
  }
}

// Values are rounded half away from zero to the scale: 0.005 gives 0.01 and -0.005 gives -0.01.
// 9.995 rounds to 10.00, which needs four digits where precision 3 allows three, so it overflows.
// Unpacking pads the integer part with zeros to precision minus scale digits and writes a minus
// only for a nonzero value, so "-0" reads back as 000. When precision equals scale the integer
// part is dropped (".5"). Exponents are applied, so 1e-3 rounds to 0.00.
TEST(PackedDecimal, RoundTripsAndRefuses) {
  struct Row {
    const char* text;
    int precision, scale;
    qxvsqi::DecimalStatus status;
    const char* back;
  } rows[] = {
      {"12.5", 5, 2, qxvsqi::DecimalStatus::kOk, "012.50"},
      {"-0.01", 9, 2, qxvsqi::DecimalStatus::kOk, "-0000000.01"},
      {"-0", 3, 0, qxvsqi::DecimalStatus::kOk, "000"},
      {"0.005", 3, 2, qxvsqi::DecimalStatus::kOk, "0.01"},
      {"-0.005", 3, 2, qxvsqi::DecimalStatus::kOk, "-0.01"},
      {"9.995", 3, 2, qxvsqi::DecimalStatus::kOverflow, ""},
      {"1.5e+2", 5, 0, qxvsqi::DecimalStatus::kOk, "00150"},
      {"1e-3", 3, 2, qxvsqi::DecimalStatus::kOk, "0.00"},
      {".5", 1, 1, qxvsqi::DecimalStatus::kOk, ".5"},
      {"123456", 5, 0, qxvsqi::DecimalStatus::kOverflow, ""},
      {"9223372036854775807", 19, 0, qxvsqi::DecimalStatus::kOk, "9223372036854775807"},
      {"1e999999999", 5, 0, qxvsqi::DecimalStatus::kOverflow, ""},
      {"abc", 5, 0, qxvsqi::DecimalStatus::kNotANumber, ""},
      {"1.2.3", 5, 0, qxvsqi::DecimalStatus::kNotANumber, ""},
      {"", 5, 0, qxvsqi::DecimalStatus::kNotANumber, ""},
      {"1e", 5, 0, qxvsqi::DecimalStatus::kNotANumber, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    unsigned char packed[128];
    ASSERT_EQ(qxvsqi::pack_decimal(row.text, row.precision, row.scale, packed), row.status);
    if (row.status == qxvsqi::DecimalStatus::kOk) {
      EXPECT_EQ(qxvsqi::unpack_decimal(packed, row.precision, row.scale), row.back);
    }
  }
  // Precision 5 plus the sign nibble makes six nibbles, which is three bytes. The digits of -12.5
  // at scale 2 are 01250, stored as 0|1, 2|5, 0|D, and D reads as negative, as in the rows of
  // LinkPackedDecimal.
  unsigned char packed[3];
  ASSERT_EQ(qxvsqi::pack_decimal("-12.5", 5, 2, packed), qxvsqi::DecimalStatus::kOk);
  EXPECT_EQ(packed[0], 0x01);  // digits high half first, sign in the last low half
  EXPECT_EQ(packed[1], 0x25);
  EXPECT_EQ(packed[2], 0x0D);
}

}  // namespace
