// The one JSON and CSV writer of qx, and the statement splitter of qx sql.
#include <gtest/gtest.h>

#include "qx/csv_writer.h"
#include "qx/json_writer.h"
#include "qx/sql_script.h"
#include "qx/utf8_text.h"

namespace {

using qxtool::Cell;

TEST(JsonWriter, StringsAreAlwaysValidJson) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\x01\x7F", "\"a\\nb\\tc\\u0001\\u007F\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Bytes outside UTF-8 sequences: their Latin-1 code points.
      {"\xE9t\xE9", "\"\\u00E9t\\u00E9\""},
      {"\xC3", "\"\\u00C3\""},                  // cut short
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},  // a surrogate
      {"\xC0\xAF", "\"\\u00C0\\u00AF\""},        // overlong
      {std::string("\0z", 2), "\"\\u0000z\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.out);
    EXPECT_EQ(qxtool::json_string(r.in), r.out);
  }
}

// A number cell is normalised to a JSON number: a lone leading dot gets a 0, leading zeros and a
// plus sign go. Text that no JSON number can be ("Infinity", "NaN", "1.") turns into a string, and
// a text cell stays a string even when it reads as a number.
TEST(JsonWriter, NumbersAreNumbersAndNullIsNull) {
  struct Row {
    Cell cell;
    const char* out;
  } rows[] = {
      {Cell::of_number("42"), "42"},
      {Cell::of_number("-0.25"), "-0.25"},
      {Cell::of_number(".5"), "0.5"},
      {Cell::of_number("-.123"), "-0.123"},
      {Cell::of_number("00012.50"), "12.50"},
      {Cell::of_number("+7"), "7"},
      {Cell::of_number("1e300"), "1e300"},
      {Cell::of_number("Infinity"), "\"Infinity\""},
      {Cell::of_number("NaN"), "\"NaN\""},
      {Cell::of_number("1."), "\"1.\""},
      {Cell::of_text("42"), "\"42\""},
      {Cell::null(), "null"},
      {Cell::of_text(""), "\"\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.out);
    EXPECT_EQ(qxtool::json_value(r.cell), r.out);
  }
  // A writer that never got a row still closes a valid, empty array.
  qxtool::JsonRowsWriter empty({"a"});
  EXPECT_EQ(empty.end(), "[]\n");
  qxtool::JsonRowsWriter json({"a", "b"});
  // Only the joined output of row() and end() is checked, so the split of brackets and commas
  // between calls can change freely.
  std::string out = json.row({Cell::of_number("1"), Cell::null()});
  out += json.row({Cell::of_number("2"), Cell::of_text("x")});
  out += json.end();
  EXPECT_EQ(out, "[\n  {\"a\": 1, \"b\": null},\n  {\"a\": 2, \"b\": \"x\"}\n]\n");
}

// Quoting is used only where needed: for a comma, a quote, CR, LF, a leading space or an empty
// text; quotes inside are doubled. A null cell is an empty field, so it differs from an empty
// text, which is written as "".
TEST(CsvWriter, QuotesAsRfc4180AndTellsNullFromEmpty) {
  struct Row {
    Cell cell;
    const char* out;
  } rows[] = {
      {Cell::of_text("plain"), "plain"},   {Cell::null(), ""},
      {Cell::of_text(""), "\"\""},         {Cell::of_text("a,b"), "\"a,b\""},
      {Cell::of_text("say \"hi\""), "\"say \"\"hi\"\"\""},
      {Cell::of_text("two\nlines"), "\"two\nlines\""},
      {Cell::of_text("cr\r"), "\"cr\r\""}, {Cell::of_text(" lead"), "\" lead\""},
      {Cell::of_number("1.5"), "1.5"},     {Cell::of_text("caf\xC3\xA9"), "caf\xC3\xA9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.out);
    EXPECT_EQ(qxtool::csv_field(r.cell), r.out);
  }
  // A record joins its fields with commas and ends with a newline; the null first field leaves
  // nothing before the first comma.
  EXPECT_EQ(qxtool::csv_record(std::vector<Cell>{Cell::null(), Cell::of_text(""), Cell::of_text("x")}), ",\"\",x\n");
}

// Valid UTF-8 is kept for reading, while ESC, the C1 control encoded as C2 9B, a lone E9 byte and
// backslashes are escaped.
TEST(Printable, KeepsUtf8AndEscapesWhatCouldDriveTheTerminal) {
  EXPECT_EQ(qxtool::printable("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(qxtool::printable("\x1b[2J\xC2\x9B\xE9\\"), "\\x1B[2J\\xC2\\x9B\\xE9\\\\");
  // Counts characters rather than bytes: five bytes, four columns.
  EXPECT_EQ(qxtool::display_columns("caf\xC3\xA9"), 4u);
}

// A semicolon ends a statement only outside single or double quotes (with '' and E'\'' escapes),
// comments, brackets and $$ or $tag$ bodies. $1 and a$b open no body. Empty and comment-only
// statements are dropped, and an unclosed quote keeps the rest as one statement.
TEST(SqlScript, StatementsEndAtSemicolonsOutsideQuotesAndComments) {
  struct Row {
    const char* script;
    std::vector<std::string> statements;
  } rows[] = {
      {"DELETE FROM m\n WHERE id = 2\n", {"DELETE FROM m\n WHERE id = 2"}},
      {"a; b ;\n c", {"a", "b", "c"}},
      {"SELECT 'x;y', \"c;d\" FROM t; x", {"SELECT 'x;y', \"c;d\" FROM t", "x"}},
      {"SELECT 'it''s; fine'; x", {"SELECT 'it''s; fine'", "x"}},
      {"SELECT 1 -- not; here\n + 1; x", {"SELECT 1 -- not; here\n + 1", "x"}},
      {"SELECT /* ; */ 1; x", {"SELECT /* ; */ 1", "x"}},
      {"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql; x",
       {"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql", "x"}},
      {"SELECT $tag$ a;$$; $tag$; x", {"SELECT $tag$ a;$$; $tag$", "x"}},
      {"SELECT $1; x", {"SELECT $1", "x"}},
      {"SELECT a$b; x", {"SELECT a$b", "x"}},
      {"SELECT E'it\\'s; fine'; x", {"SELECT E'it\\'s; fine'", "x"}},
      {"SELECT [a;b] FROM t; x", {"SELECT [a;b] FROM t", "x"}},
      {";;  ;\n-- only a comment;\n", {}},
      {"-- note\nSELECT 1", {"-- note\nSELECT 1"}},
      {"SELECT 'open; x", {"SELECT 'open; x"}},
      {"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    std::vector<std::string> got;
    for (const auto& s : qxtool::split_statements(r.script)) got.push_back(s.text);
    EXPECT_EQ(got, r.statements);
  }
  auto lines = qxtool::split_statements("a;\n\nb\nc;\n  d");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, 1u);
  EXPECT_EQ(lines[1].line, 3u);
  EXPECT_EQ(lines[2].line, 5u);
  // Comments and blanks before the first word are skipped, and the word comes back upper-cased.
  EXPECT_EQ(qxtool::first_word(" -- x\n /* y */ with x"), "WITH");
}

}  // namespace
