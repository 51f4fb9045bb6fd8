// A PostgreSQL service with a synchronous standby: the primary dies, the
// standby is promoted, and a writer through rvsdb resumes by itself; no
// transaction reported committed is missing, and the one cut by the
// failover is reported lost, never as success. Needs the PostgreSQL server
// programs (as the test cluster does); skipped without QX_TEST_PG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qx/db.h"
#include "support/test_support.h"

namespace qxtest {
namespace {

// Starts a PostgreSQL primary with a synchronous standby through a shell script, writes numbered
// one-row transactions through rvsdb, and forces a failover between one transaction's INSERT and
// its COMMIT. The writer then keeps trying new transactions for up to 60 seconds until 60 have
// committed, and records how long the first success took. Finally it reads every number back: each
// one whose COMMIT returned success must be present, and the cut one must be absent. The Pair
// object holds the cluster's directory and runs the script's stop command on it when destroyed.
const std::string kPair = std::string(QX_TEST_SOURCE_DIR) + "/tests/db/pg-failover-pair.sh";

// Runs a command; its standard output's last line.
std::string last_line_of(const std::string& command, int& status) {
  // Only the last fgets chunk is kept, so a line longer than 511 bytes yields just its tail, and
  // trailing newlines and spaces are stripped. status is -1 when popen fails and otherwise the
  // pclose wait status.
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out = buf;
  status = pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string connect_text(const std::string& dir) {
  std::ifstream env(dir + "/env");
  std::string line;
  std::getline(env, line);
  // Returns the text between the first and last double quote on the env file's first line; for
  // example, X="a b" gives a b. The result is empty when there are fewer than two quotes or the
  // file cannot be read.
  size_t open = line.find('"'), close = line.rfind('"');
  return open == std::string::npos || close <= open ? std::string() : line.substr(open + 1, close - open - 1);
}

class Pair {
 public:
  // The start command's last output line is the cluster directory; an empty directory or a nonzero
  // status makes ok() false.
  Pair() { dir_ = last_line_of(kPair + " start", status_); }
  ~Pair() {
    int ignored;
    if (!dir_.empty()) last_line_of(kPair + " stop " + dir_ + " 2>&1", ignored);
  }
  bool ok() const { return status_ == 0 && !dir_.empty(); }
  const std::string& dir() const { return dir_; }
  bool fail_over() {
    int status;
    last_line_of(kPair + " fail " + dir_ + " 2>&1", status);
    return status == 0;
  }

 private:
  std::string dir_;
  int status_ = -1;
};

uint32_t run_sql(RVMDB_HANDLE* h, RVMDB_FEEDBACK* fb, const std::string& sql) {
  // The statement goes out as a two-byte native-order length followed by the text and its NUL,
  // sql.size() + 3 bytes in all, on the handle's first request with this feedback block.
  auto* buffer = static_cast<char*>(std::malloc(sql.size() + 3));
  uint16_t len = static_cast<uint16_t>(sql.size());
  std::memcpy(buffer, &len, 2);
  std::memcpy(buffer + 2, sql.c_str(), sql.size() + 1);
  h->feedback_p = fb;
  h->cur_tsqlreq_p = h->first_tsqlreq_p;
  return rvsdb_call_sendsql(h, &api_statics_p->sqlca_p, buffer);
}

std::string what(const RVMDB_FEEDBACK& fb) {
  char code[40];
  std::snprintf(code, sizeof code, "rc %08X fdbk %08X ", fb.rc, fb.fdbk);
  // Unlike the fixture's msg(), this appends the message field at its full size.
  return code + std::string(fb.msg, sizeof fb.msg);
}

TEST(RvsdbFailover, WritersResumeOnThePromotedStandbyAndNoCommitIsLost) {
  if (!std::getenv("QX_TEST_PG") || !*std::getenv("QX_TEST_PG")) {
    GTEST_SKIP() << "QX_TEST_PG is not set: no PostgreSQL server programs in use";
  }
  Pair pair;
  ASSERT_TRUE(pair.ok()) << "cannot start the primary and its standby";
  ScopedEnv link("QX_SQLLINK", QX_TEST_SQLLINK);
  ScopedEnv server("QXI_DBSERVER", connect_text(pair.dir()).c_str());
  ScopedEnv create("QXI_DBCREATE", "Y");
  ScopedEnv kind("QXI_DBKIND", nullptr);
  RVMDB_FEEDBACK fb{};
  RVMDB_HANDLE* h = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb, _RVMDB_OPEN, "qxfail", "FAILOVER"), RVMDB_RC_SUCCESS) << what(fb);
  ASSERT_EQ(run_sql(h, &fb, "CREATE TABLE w (i integer) "), RVMDB_RC_SUCCESS) << what(fb);

  std::vector<int32_t> committed;
  auto transaction = [&](int32_t i, bool fail_over_before_commit) {
    if (rvsdb(&h, &fb, _RVMDB_BEGIN, 2) != RVMDB_RC_SUCCESS) return false;
    if (rvsdb(&h, &fb, _RVMDB_INSERT_INTO, "w (i)", _RVMDB_INT, &i, _RVMDB_END) != RVMDB_RC_SUCCESS) {
      rvsdb(&h, &fb, _RVMDB_ROLLBACK);
      return false;
    }
    if (fail_over_before_commit) EXPECT_TRUE(pair.fail_over());
    if (rvsdb(&h, &fb, _RVMDB_COMMIT) != RVMDB_RC_SUCCESS) {
      // The rollback gets its own feedback so that fb keeps the COMMIT's outcome, which the caller
      // checks for CONNLOST and RECOVER.
      RVMDB_FEEDBACK ignored{};
      rvsdb(&h, &ignored, _RVMDB_ROLLBACK);
      return false;
    }
    committed.push_back(i);
    return true;
  };
  int32_t next = 1;
  for (; next <= 30; ++next) ASSERT_TRUE(transaction(next, false)) << what(fb);

  // The primary dies between the INSERT and the COMMIT of this one.
  const int32_t cut = next++;
  // The 60-second deadline and the resume time are both measured from just before the cut
  // transaction.
  auto killed = std::chrono::steady_clock::now();
  EXPECT_FALSE(transaction(cut, true));
  EXPECT_EQ(fb.fdbk, RVMDB_FDBK_CONNLOST) << what(fb);

  double resume_s = -1;
  int failures = 0;
  auto deadline = killed + std::chrono::seconds(60);
  // Every attempt uses a new number whether it commits or not, so a failed number never enters
  // committed and the final check can tell the two apart.
  while (committed.size() < 60 && std::chrono::steady_clock::now() < deadline) {
    if (transaction(next, false)) {
      if (resume_s < 0) resume_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    } else {
      ++failures;
      EXPECT_TRUE(fb.rc == RVMDB_RC_RECOVER) << what(fb);  // retryable, never a plain failure
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ++next;
  }
  ASSERT_GE(resume_s, 0) << "the writer never resumed: " << what(fb);
  std::printf("failover: resumed after %.2f s; %zu transactions committed, %d failed and retried\n", resume_s,
              committed.size(), failures);
  RecordProperty("resume_seconds", std::to_string(resume_s));

  std::set<int32_t> present;
  RVMDB_SQLREQ* cursor = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "i", _RVMDB_FROM, "w", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << what(fb);
  int32_t i = 0;
  while (rvsdb(&h, &fb, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &i, _RVMDB_END) == RVMDB_RC_SUCCESS) present.insert(i);
  rvsdb(&h, &fb, _RVMDB_CLOSE_CURSOR, &cursor);
  for (int32_t c : committed) EXPECT_TRUE(present.count(c)) << "transaction " << c << " was reported committed";
  EXPECT_FALSE(present.count(cut)) << "the transaction cut by the failover was never committed";
  EXPECT_EQ(rvsdb(&h, &fb, _RVMDB_CLOSE, "qxfail"), RVMDB_RC_SUCCESS) << what(fb);
}

}  // namespace
}  // namespace qxtest
