// qx sql, on every engine: statements as people write them, scripts split
// where the statements end, and output that scripts can read.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/engine_fixture.h"
#include "support/test_support.h"

namespace qxtest {
namespace {

// Runs the qx binary against the engine chosen by the test parameter, with a temporary directory
// for scripts and captured output.
class SqlCommand : public EngineTest {
 protected:
  // Drops the trailing ",qxdb," from the connect text. For example, "host,qxdb," becomes "host".
  std::string server() const { return connect_text_.substr(0, connect_text_.size() - std::string(",qxdb,").size()); }
  std::vector<std::string> env() const {
    return {"QXI_DBSERVER=" + server(), "QXI_DBCREATE=Y", "QXI_DBKIND", std::string("QX_SQLLINK=") + QX_TEST_SQLLINK};
  }
  // Every call names the fixture's database, and the caller's arguments follow "sql --db
  // <database>".
  CommandResult sql(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"sql", "--db", database_};
    all.insert(all.end(), args.begin(), args.end());
    return run_qx(all, env());
  }
  // qx sql reading `script` from standard input.
  CommandResult piped(const std::string& script, const std::string& options = "") {
    std::string file = dir_.file("script.sql");
    write_file(file, script);
    // Builds a shell line that sets the environment, feeds the script on standard input, and sends
    // both output streams to files that are read back afterwards.
    std::string command = "QXI_DBSERVER='" + server() + "' QXI_DBCREATE=Y QX_SQLLINK='" + QX_TEST_SQLLINK +
                          "' '" + std::getenv("QX_QX_BIN") + "' sql --db " + database_ + " " + options + " <'" +
                          file + "' >'" + dir_.file("out") + "' 2>'" + dir_.file("err") + "'";
    CommandResult r;
    int status = std::system(command.c_str());
    // A command ended by a signal has no exit code and is recorded as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir_.file("out"));
    r.err = read_file(dir_.file("err"));
    return r;
  }
  CommandResult script(const std::string& text, const std::vector<std::string>& options = {}) {
    std::string file = dir_.file("script.sql");
    write_file(file, text);
    std::vector<std::string> args = options;
    // The options go before --file so the file name is its last argument.
    args.push_back("--file");
    args.push_back(file);
    return sql(args);
  }
  // Makes three rows, where id 3 has a NULL name. ids() reads back the ids as CSV.
  void make_table() {
    CommandResult r = sql({"CREATE TABLE m (id integer PRIMARY KEY, name varchar(40))",
                           "INSERT INTO m (id, name) VALUES (1, 'a'), (2, 'b'), (3, NULL)"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string ids() { return sql({"--csv", "SELECT id FROM m ORDER BY id"}).out; }

  TempDir dir_;
};

TEST_P(SqlCommand, RunsStatementsAndReportsFeedback) {
  CommandResult r = sql({"CREATE TABLE item (name varchar(20) PRIMARY KEY, qty integer)",
                         "INSERT INTO item (name, qty) VALUES ('bolt', 3), ('nut', 10)",
                         "UPDATE item SET qty = qty + 1 WHERE name = 'bolt'", "DELETE FROM item WHERE qty > 100",
                         "SELECT name, qty FROM item ORDER BY name"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Counts say "row" for one and "rows" otherwise. Table columns are padded to their widest cell
  // and separated by two blanks.
  EXPECT_EQ(r.out,
            "2 rows inserted\n1 row updated\n0 rows deleted\n"
            "name  qty\n----  ---\nbolt  4\nnut   10\n(2 rows)\n");

  r = sql({"CREATE TABLE price (p numeric(7,2))", "INSERT INTO price VALUES (1.5), (-0.25), (12345.67)", "--csv",
           "SELECT p FROM price"});
  // The numeric(7,2) values keep both decimals, so 1.5 is shown as 1.50.
  EXPECT_EQ(r.out, "3 rows inserted\np\n1.50\n-0.25\n12345.67\n") << r.err;

  // The table holds 'nut', so this insert breaks the primary key. The failure gives exit status 2
  // and reports the feedback code.
  r = sql({"INSERT INTO item (name, qty) VALUES ('nut', 1)"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("fdbk 0x080481FC"), std::string::npos) << r.err;

  // The rollback undoes the delete, but its "1 row deleted" count is still printed.
  r = sql({"BEGIN", "DELETE FROM item WHERE name = 'nut'", "ROLLBACK", "--csv", "SELECT count(*) AS n FROM item"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 row deleted\nn\n2\n");

  // A value that would drive the terminal is shown escaped.
  r = sql({"INSERT INTO item (name, qty) VALUES ('\x1b[2J', 1)", "SELECT name FROM item WHERE qty = 1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(sql({"--bogus"}).status, 2);
}

TEST_P(SqlCommand, PipedStatementsEndAtTheirSemicolon) {
  make_table();
  // Each line used to run as a statement: "DELETE FROM m" alone emptied the table.
  CommandResult r = piped("DELETE FROM m\n WHERE id = 2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The statement spans two lines but runs once, so only row 2 is deleted.
  EXPECT_EQ(r.out, "1 row deleted\n");
  EXPECT_EQ(ids(), "id\n1\n3\n");

  // Semicolons inside a string literal, inside the text of a literal, in a line comment and in a
  // block comment do not end a statement.
  r = script(
      "INSERT INTO m (id, name) VALUES (4, 'x;y'),\n"
      "  (5, 'it''s -- no comment');\n"
      "-- a comment; with a semicolon\n"
      "UPDATE m SET name = /* ; */ 'z' WHERE id = 4;\n"
      "SELECT name FROM m WHERE id >= 4 ORDER BY id");
  ASSERT_EQ(r.status, 0) << r.err;
  // The 18 dashes are the width of "it's -- no comment", the widest cell in the column.
  EXPECT_EQ(r.out, "2 rows inserted\n1 row updated\nname\n" + std::string(18, '-') + "\nz\nit's -- no comment\n(2 rows)\n");
}

TEST_P(SqlCommand, TheFirstFailureStopsAndSingleTransactionUndoesAll) {
  make_table();
  CommandResult r = script("INSERT INTO m (id) VALUES (6);\nINSERT INTO m (id) VALUES (1);\nINSERT INTO m (id) VALUES (7);");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 2: INSERT INTO m (id) VALUES (1)"), std::string::npos) << r.err;
  EXPECT_EQ(ids(), "id\n1\n2\n3\n6\n");

  // With --single-transaction the failure also undoes the insert of 8 that came before it.
  r = script("INSERT INTO m (id) VALUES (8);\nINSERT INTO m (id) VALUES (1);", {"--single-transaction"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rolled back"), std::string::npos) << r.err;
  EXPECT_EQ(ids(), "id\n1\n2\n3\n6\n");

  r = script("INSERT INTO m (id) VALUES (8);\nINSERT INTO m (id) VALUES (9);", {"-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ids(), "id\n1\n2\n3\n6\n8\n9\n");
  // A BEGIN of its own inside a single-transaction script fails, and 10 is not kept.
  r = script("BEGIN;\nINSERT INTO m (id) VALUES (10);", {"--single-transaction"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ids(), "id\n1\n2\n3\n6\n8\n9\n");
}

TEST_P(SqlCommand, QueriesOfEveryFormAndTheirOwnErrors) {
  make_table();
  // UNION, WITH and VALUES are all run as queries with output. VALUES names its column column1.
  CommandResult r = sql({"--csv", "SELECT id FROM m WHERE id = 1 UNION SELECT 7 ORDER BY 1",
                         "WITH x AS (SELECT id FROM m) SELECT max(id) AS top FROM x", "VALUES (42)"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "id\n1\n7\ntop\n3\ncolumn1\n42\n");
  if (!postgres()) {
    r = sql({"--csv", "PRAGMA user_version"});
    EXPECT_EQ(r.out, "user_version\n0\n") << r.err;
  }
  // A failed query says what the engine said of it.
  r = sql({"SELECT nocolumn FROM m"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rc 0x0802802C"), std::string::npos) << r.err;
  // The reported feedback belongs to the failing query and not to the closing of its cursor.
  EXPECT_EQ(r.err.find("fdbk 0x08048009"), std::string::npos) << r.err;  // not the cursor's close
  EXPECT_NE(r.err.find("database server: "), std::string::npos) << r.err;
  // The person's where text is sent as written.
  r = sql({"DELETE FROM m WHERE id = 3 OR name LIKE '%'"});
  // Row 3 has a NULL name that LIKE '%' does not match. It is deleted through id = 3, so the count
  // 3 shows the OR predicate was sent.
  EXPECT_EQ(r.out, "3 rows deleted\n") << r.err;
}

TEST_P(SqlCommand, JsonAndCsvTellNullsNumbersAndEmptyTexts) {
  CommandResult r = sql({"CREATE TABLE v (i integer, d numeric(5,2), f double precision, t varchar(10))",
                         "INSERT INTO v VALUES (1, 0.5, 2.5, ''), (NULL, NULL, NULL, NULL), (-3, -12.25, 0.1, 'a\"b')"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = sql({"--json", "SELECT i, d, f, t FROM v ORDER BY i"});
  ASSERT_EQ(r.status, 0) << r.err;
  // In JSON, NULL is null, numbers are unquoted, numeric keeps its scale as in 0.50, and the
  // embedded quote is escaped.
  std::string null_row = "  {\"i\": null, \"d\": null, \"f\": null, \"t\": null}";
  std::string rows = "  {\"i\": -3, \"d\": -12.25, \"f\": 0.1, \"t\": \"a\\\"b\"},\n"
                     "  {\"i\": 1, \"d\": 0.50, \"f\": 2.5, \"t\": \"\"}";
  // NULLs sort last on PostgreSQL, first on SQLite.
  EXPECT_EQ(r.out, postgres() ? "[\n" + rows + ",\n" + null_row + "\n]\n" : "[\n" + null_row + ",\n" + rows + "\n]\n");
  r = sql({"--csv", "SELECT t FROM v ORDER BY i"});
  // In CSV, NULL is an empty field, an empty text is a quoted "", and an embedded quote is
  // doubled.
  EXPECT_EQ(r.out, postgres() ? "t\n\"a\"\"b\"\n\"\"\n\n" : "t\n\n\"a\"\"b\"\n\"\"\n");
  r = sql({"--json", "SELECT i FROM v WHERE i > 100"});
  EXPECT_EQ(r.out, "[]\n");
}

TEST_P(SqlCommand, TablesShowUtf8AndWholeColumnNames) {
  CommandResult r =
      sql({"SELECT 'caf\xC3\xA9' AS a_column_name_of_more_than_thirty_characters, 'x' AS \"\xC3\xA4\""});
  ASSERT_EQ(r.status, 0) << r.err;
  // Widths count characters and not bytes: "café" is 4 characters and 42 blanks bring it to 46,
  // which is the 44-character header plus the 2-blank separator.
  EXPECT_EQ(r.out,
            "a_column_name_of_more_than_thirty_characters  \xC3\xA4\n"
            "--------------------------------------------  -\n"
            "caf\xC3\xA9" + std::string(42, ' ') + "x\n(1 row)\n");
  if (!postgres()) {
    // Bytes that are not UTF-8 are shown escaped, and JSON stays valid.
    r = sql({"SELECT CAST(X'E97A' AS text) AS t"});
    // The lone byte E9 is not valid UTF-8 and is shown as \xE9. The escaped cell is 5 characters
    // wide, so the header gets 5 dashes.
    EXPECT_EQ(r.out, "t\n-----\n\\xE9z\n(1 row)\n");
    r = sql({"--json", "SELECT CAST(X'E97A' AS text) AS t"});
    EXPECT_EQ(r.out, "[\n  {\"t\": \"\\u00E9z\"}\n]\n");
  }
}

TEST_P(SqlCommand, TransactionStatementsOtherThanTheThreeAreRefused) {
  make_table();
  // The savepoint form of ROLLBACK is refused with a message and exit status 2.
  CommandResult r = sql({"BEGIN", "ROLLBACK TO SAVEPOINT x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ROLLBACK is not run here"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlCommand, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

// The embedded default, in an empty directory: the database file is made as
// sqlite3 makes it, unless told not to; an unreachable server names what to set.
TEST(SqlCommandDefaults, TheEmbeddedDefaultCreatesItsFile) {
  // Every run starts in the same empty directory with the server, create and kind variables
  // removed, so only the embedded default applies.
  TempDir dir;
  std::string qx = std::getenv("QX_QX_BIN");
  auto run = [&](const std::string& args, const std::string& env = "") {
    std::string command = "cd '" + dir.path() + "' && env -u QXI_DBSERVER -u QXI_DBCREATE -u QXI_DBKIND " + env +
                          " QX_SQLLINK='" + QX_TEST_SQLLINK + "' '" + qx + "' sql " + args + " </dev/null >out 2>err";
    int status = std::system(command.c_str());
    CommandResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir.file("out"));
    r.err = read_file(dir.file("err"));
    return r;
  };
  // With --no-create and no database file, the run fails and names QXI_DBSERVER.
  CommandResult r = run("--no-create 'SELECT 1 AS one'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("QXI_DBSERVER"), std::string::npos) << r.err;
  r = run("'SELECT 1 AS one'", "QXI_DBCREATE=N");
  EXPECT_EQ(r.status, 2) << r.out;
  // With neither option set, the default database file qx.db is created in the working directory.
  r = run("'CREATE TABLE t (a integer)' 'SELECT 1 AS one'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "one\n---\n1\n(1 row)\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("qx.db")));

  // Port 1 on the local host is used as a server that cannot be reached. The message tells the
  // user to set QXI_DBSERVER.
  r = run("--server 'postgresql://127.0.0.1:1/none' 'SELECT 1'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("set QXI_DBSERVER"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qxtest
