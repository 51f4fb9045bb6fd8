// qx sql on the embedded default: SQLite files in a directory.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace qxtest {
namespace {

class SqlCommand : public testing::Test {
 protected:
  CommandResult sql(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"sql", "--db", "shop"};
    all.insert(all.end(), args.begin(), args.end());
    return run_qx(all, {"QXI_DBSERVER=sqlite:" + dir_.path(), "QXI_DBCREATE=Y", "QXI_DBKIND",
                        std::string("QX_SQLLINK=") + QX_TEST_SQLLINK});
  }
  TempDir dir_;
};

TEST_F(SqlCommand, RunsStatementsAndReportsFeedback) {
  CommandResult r = sql({"CREATE TABLE item (name varchar(20) PRIMARY KEY, qty integer)",
                         "INSERT INTO item (name, qty) VALUES ('bolt', 3), ('nut', 10)",
                         "UPDATE item SET qty = qty + 1 WHERE name = 'bolt'", "DELETE FROM item WHERE qty > 100",
                         "SELECT name, qty FROM item ORDER BY name"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2 rows inserted\n1 row updated\n0 rows deleted\n"
            "name  qty\n----  ---\nbolt  4\nnut   10\n(2 rows)\n");

  r = sql({"--csv", "SELECT name FROM item WHERE qty = 4"});
  EXPECT_EQ(r.out, "name\nbolt\n");
  r = sql({"--json", "SELECT name, qty FROM item WHERE qty = 10"});
  EXPECT_EQ(r.out, "[\n  {\"name\": \"nut\", \"qty\": \"10\"}\n]\n");

  r = sql({"CREATE TABLE price (p numeric(7,2))", "INSERT INTO price VALUES (1.5), (-0.25), (12345.67)", "--csv",
           "SELECT p FROM price"});
  EXPECT_EQ(r.out, "3 rows inserted\np\n1.50\n-0.25\n12345.67\n") << r.err;

  r = sql({"INSERT INTO item (name, qty) VALUES ('nut', 1)"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("fdbk 0x080481FC"), std::string::npos) << r.err;

  r = sql({"BEGIN", "DELETE FROM item WHERE name = 'nut'", "ROLLBACK", "--csv", "SELECT count(*) AS n FROM item"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 row deleted\nn\n2\n");

  // A value that would drive the terminal is shown escaped.
  r = sql({"INSERT INTO item (name, qty) VALUES ('\x1b[2J', 1)", "SELECT name FROM item WHERE qty = 1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(sql({"--bogus"}).status, 2);
}

}  // namespace
}  // namespace qxtest
