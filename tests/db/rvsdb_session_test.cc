// The session a process shares: every statement lands in its handle's
// database, on every engine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/rvsdb_fixture.h"

namespace qxtest {
namespace {

// Adds a second database to the fixture's. other_ records its name once open_other has run, so
// TearDown can remove it on Postgres.
class RvsdbSession : public RvsdbTest {
 protected:
  void TearDown() override {
    // Runs only on Postgres and only after open_other set other_. There the second database is a
    // schema, dropped with CASCADE on a fresh link before the base TearDown. A failed connect just
    // skips the drop.
    if (postgres() && !other_.empty()) {
      LinkClient client;
      if (client.connect(connect_text_, "") == SQLLINK_RC_OK) {
        LinkNode node;
        node.cursor = 1;
        client.send(node, "DROP SCHEMA IF EXISTS " + other_ + " CASCADE");
      }
    }
    // Called last, so the schema drop runs while the fixture's own setup is still in place.
    RvsdbTest::TearDown();
  }

  // A second database beside the fixture's, with the same table t (s).
  RVMDB_HANDLE* open_other() {
    // For a fixture database "qx", the second one is "qxb". Setting other_ here, before the open,
    // lets TearDown drop it even if the open fails.
    other_ = database_ + "b";
    RVMDB_HANDLE* h = nullptr;
    // h starts null and the open fills it in. A failure is only EXPECTed here, so callers must
    // still check the returned handle for null.
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN, other_.c_str(), "OTHER"), RVMDB_RC_SUCCESS) << msg();
    return h;
  }
  // Takes the handle by reference so that rvsdb can update the caller's pointer on close.
  void close_other(RVMDB_HANDLE*& h) {
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE, other_.c_str()), RVMDB_RC_SUCCESS) << msg();
  }
  // Always sends the length and pointer of s, so s needs no terminating NUL. The size is cast to
  // int for the variadic argument.
  uint32_t insert(RVMDB_HANDLE* h, const std::string& s) {
    return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "t (s)", _RVMDB_STRING, static_cast<int>(s.size()), s.c_str(),
                 _RVMDB_END);
  }

  // Stays empty unless open_other ran, which is how TearDown knows whether there is a schema to
  // drop.
  std::string other_;
};

using Rows = std::vector<std::string>;

// Statements through the first handle after the second database was used:
// each must land in the first handle's database.
TEST_P(RvsdbSession, EveryStatementRunsInItsHandlesDatabase) {
  // Both databases get a table named t, so only the rows read back show which database a statement
  // reached.
  RVMDB_HANDLE* a = open_handle();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(run_sql(a, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  RVMDB_HANDLE* b = open_other();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(run_sql(b, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  // b1 sits in the second database so that each step can check that it is left untouched.
  ASSERT_EQ(insert(b, "b1"), RVMDB_RC_SUCCESS) << msg();

  // what labels the trace, and run returns the rc of the whole step. in_a and in_b are the
  // expected contents of t after the step. The steps build on each other, so their expected rows
  // assume the earlier steps ran in order.
  struct Step {
    const char* what;
    std::function<uint32_t()> run;
    Rows in_a, in_b;
  };
  const std::vector<Step> steps = {
      {"INSERT", [&] { return insert(a, "a1"); }, {"a1"}, {"b1"}},
      {"UPDATE",
       [&] {
         const char* v = "a2";
         // The length 2 matches "a2". The WHERE clause aims only at the row inserted by the
         // previous step.
         return rvsdb(&a, &fb_, _RVMDB_UPDATE, "t", _RVMDB_SET, "s", _RVMDB_STRING, 2, v, _RVMDB_WHERE, "s = 'a1'",
                      _RVMDB_END);
       },
       {"a2"},
       {"b1"}},
      {"BEGIN, INSERT, ROLLBACK",
       [&] {
         // Each later call runs only while rc is still success, so the first failure becomes the
         // step's result.
         uint32_t rc = rvsdb(&a, &fb_, _RVMDB_BEGIN, 2);
         if (rc == RVMDB_RC_SUCCESS) rc = insert(a, "gone");
         // Reading the other database between the insert and the rollback checks that the rollback
         // still reaches a's database.
         read_texts(b, "s", "t");  // the other database is used in between
         if (rc == RVMDB_RC_SUCCESS) rc = rvsdb(&a, &fb_, _RVMDB_ROLLBACK);
         return rc;
       },
       {"a2"},
       {"b1"}},
      {"BEGIN, INSERT, COMMIT",
       [&] {
         uint32_t rc = rvsdb(&a, &fb_, _RVMDB_BEGIN, 2);
         // Reads of b before and after the insert put the connection in the other database inside
         // a's open transaction.
         read_texts(b, "s", "t");
         if (rc == RVMDB_RC_SUCCESS) rc = insert(a, "a3");
         read_texts(b, "s", "t");
         if (rc == RVMDB_RC_SUCCESS) rc = rvsdb(&a, &fb_, _RVMDB_COMMIT);
         return rc;
       },
       {"a2", "a3"},
       {"b1"}},
      {"DELETE", [&] { return rvsdb(&a, &fb_, _RVMDB_DELETE_FROM, "t", _RVMDB_WHERE, "s = 'a2'"); }, {"a3"}, {"b1"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Before every step the last statement went to b's database, so the step must switch back to
    // a's.
    read_texts(b, "s", "t");  // a cursor leaves the connection in the other database
    ASSERT_EQ(step.run(), RVMDB_RC_SUCCESS) << msg();
    EXPECT_EQ(read_texts(a, "s", "t"), step.in_a);
    EXPECT_EQ(read_texts(b, "s", "t"), step.in_b);
  }
  close_other(b);
  close_handle(a);
}

// A thread's handle, its own feedback area and the rows it inserts.
struct Worker {
  // Starts null so that the open creates the handle. Each Worker has its own fb, so threads never
  // write to the fixture's fb_.
  RVMDB_HANDLE* h = nullptr;
  RVMDB_FEEDBACK fb{};
  // Adds 2 after the request code for every request, the same value the BEGIN calls elsewhere
  // pass.
  uint32_t call(int request) { return rvsdb(&h, &fb, request, 2); }
  uint32_t insert(const std::string& s) {
    return rvsdb(&h, &fb, _RVMDB_INSERT_INTO, "t (s)", _RVMDB_STRING, static_cast<int>(s.size()), s.c_str(),
                 _RVMDB_END);
  }
  std::string what() const {
    char code[40];
    // rc and fdbk are printed as eight hex digits each, for example "rc 00000000 fdbk 00000000 ".
    std::snprintf(code, sizeof code, "rc %08X fdbk %08X ", fb.rc, fb.fdbk);
    // Copies all of fb.msg, stopping at no NUL, so any padding after the message shows up too.
    return code + std::string(fb.msg, sizeof fb.msg);
  }
};

// One thread rolls back while another has begun meanwhile: the other's
// committed row stays, the rolled-back row is gone.
TEST_P(RvsdbSession, AThreadsRollbackNeverUndoesAnotherThreadsWork) {
  RVMDB_HANDLE* setup = open_handle();
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(run_sql(setup, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  Worker a, b;
  ASSERT_EQ(rvsdb(&a.h, &a.fb, _RVMDB_OPEN, database_.c_str(), "A"), RVMDB_RC_SUCCESS) << a.what();
  ASSERT_EQ(rvsdb(&b.h, &b.fb, _RVMDB_OPEN, database_.c_str(), "B"), RVMDB_RC_SUCCESS) << b.what();
  // Set only after a's insert. tb spins on it, so b's BEGIN always comes while a's transaction is
  // open.
  std::atomic<bool> a_inserted{false};
  std::thread ta([&] {
    EXPECT_EQ(a.call(_RVMDB_BEGIN), RVMDB_RC_SUCCESS) << a.what();
    EXPECT_EQ(a.insert("a-rolled-back"), RVMDB_RC_SUCCESS) << a.what();
    a_inserted = true;
    // Room for b to come in (or to wait, as it must).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(a.call(_RVMDB_ROLLBACK), RVMDB_RC_SUCCESS) << a.what();
  });
  std::thread tb([&] {
    while (!a_inserted) std::this_thread::yield();
    // Comes while a still holds its transaction, so it may have to wait until a's rollback.
    EXPECT_EQ(b.call(_RVMDB_BEGIN), RVMDB_RC_SUCCESS) << b.what();
    EXPECT_EQ(b.insert("b-committed"), RVMDB_RC_SUCCESS) << b.what();
    EXPECT_EQ(b.call(_RVMDB_COMMIT), RVMDB_RC_SUCCESS) << b.what();
  });
  ta.join();
  tb.join();
  // a's rolled-back row is gone and b's committed row stays, so exactly one row is left.
  EXPECT_EQ(read_texts(setup, "s", "t"), Rows{"b-committed"});
  // The close results are not checked. Both threads have already ended.
  rvsdb(&a.h, &a.fb, _RVMDB_CLOSE, database_.c_str());
  rvsdb(&b.h, &b.fb, _RVMDB_CLOSE, database_.c_str());
  close_handle(setup);
}

// Threads interleaving BEGIN, INSERT, ROLLBACK and COMMIT: exactly the rows
// of the transactions reported committed are there.
TEST_P(RvsdbSession, InterleavedTransactionsKeepExactlyWhatWasCommitted) {
  RVMDB_HANDLE* setup = open_handle();
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(run_sql(setup, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  // 4 threads × 12 transactions. A transaction commits when k + n is even, which is 6 per thread,
  // so 24 commits leave 48 rows.
  constexpr int kThreads = 4, kTransactions = 12;
  std::mutex committed_mutex;
  std::set<std::string> committed;
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    // n is captured by value because the loop variable changes while the threads run. Everything
    // else is shared by reference.
    threads.emplace_back([&, n] {
      Worker w;
      // An ASSERT inside the lambda only returns from it, ending this thread's work.
      ASSERT_EQ(rvsdb(&w.h, &w.fb, _RVMDB_OPEN, database_.c_str(), "W"), RVMDB_RC_SUCCESS) << w.what();
      for (int k = 0; k < kTransactions; ++k) {
        // Names such as "2-5-1" are unique per thread, transaction and insert, so any lost or
        // repeated row shows in the comparison.
        std::string first = std::to_string(n) + "-" + std::to_string(k) + "-1";
        std::string second = std::to_string(n) + "-" + std::to_string(k) + "-2";
        EXPECT_EQ(w.call(_RVMDB_BEGIN), RVMDB_RC_SUCCESS) << w.what();
        EXPECT_EQ(w.insert(first), RVMDB_RC_SUCCESS) << w.what();
        // Gives other threads a chance to run their statements between the two inserts of one
        // transaction.
        std::this_thread::yield();
        EXPECT_EQ(w.insert(second), RVMDB_RC_SUCCESS) << w.what();
        bool commit = (k + n) % 2 == 0;
        uint32_t rc = w.call(commit ? _RVMDB_COMMIT : _RVMDB_ROLLBACK);
        EXPECT_EQ(rc, RVMDB_RC_SUCCESS) << w.what();
        // Rows are recorded only for a commit reported as a success, under the mutex because all
        // threads share the set.
        if (commit && rc == RVMDB_RC_SUCCESS) {
          std::lock_guard lock(committed_mutex);
          committed.insert(first);
          committed.insert(second);
        }
      }
      rvsdb(&w.h, &w.fb, _RVMDB_CLOSE, database_.c_str());
    });
  }
  for (auto& t : threads) t.join();
  Rows rows = read_texts(setup, "s", "t");
  // The set comparison hides duplicates. The size check below catches a row stored twice.
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), committed);
  EXPECT_EQ(rows.size(), committed.size());
  close_handle(setup);
}

// A thread that waits longer than QXI_DBLOCKWAIT for another thread's
// transaction gets the lock-timeout feedback, and its statement did nothing.
TEST_P(RvsdbSession, WaitingForAnotherThreadsTransactionEndsInLockTimeout) {
  // wait sets QXI_DBLOCKWAIT to 200 for this test, so every wait below ends after that long.
  ScopedEnv wait("QXI_DBLOCKWAIT", "200");
  RVMDB_HANDLE* a = open_handle();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(run_sql(a, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  // a's transaction stays open with a row in it until the COMMIT further down.
  ASSERT_EQ(rvsdb(&a, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(a, "a"), RVMDB_RC_SUCCESS) << msg();
  Worker b;
  // The thread is joined at once. Its open has to wait for a's transaction and gives RECOVER with
  // the lock-timeout feedback.
  std::thread([&] {
    // Opening needs the connection too.
    EXPECT_EQ(rvsdb(&b.h, &b.fb, _RVMDB_OPEN, database_.c_str(), "B"), RVMDB_RC_RECOVER);
    EXPECT_EQ(b.fb.fdbk, RVMDB_FDBK_LOCKTIMEOUT) << b.what();
  }).join();
  ASSERT_EQ(rvsdb(&a, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
  // 0 at the start. b's thread sets 1 once its transaction holds a row, and the main thread sets 2
  // after its own timeout, which lets b commit.
  std::atomic<int> step{0};
  std::thread tb([&] {
    // b's handle was made before the wait ran out; its open failed.
    if (b.h) rvsdb(&b.h, &b.fb, _RVMDB_CLOSE, database_.c_str());
    b.h = nullptr;
    EXPECT_EQ(rvsdb(&b.h, &b.fb, _RVMDB_OPEN, database_.c_str(), "B"), RVMDB_RC_SUCCESS) << b.what();
    EXPECT_EQ(rvsdb(&b.h, &b.fb, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << b.what();
    EXPECT_EQ(b.insert("b"), RVMDB_RC_SUCCESS) << b.what();
    step = 1;
    while (step != 2) std::this_thread::yield();
    EXPECT_EQ(rvsdb(&b.h, &b.fb, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << b.what();
    rvsdb(&b.h, &b.fb, _RVMDB_CLOSE, database_.c_str());
  });
  while (step != 1) std::this_thread::yield();
  // b's thread has its transaction open: a now waits and times out.
  EXPECT_EQ(insert(a, "a2"), RVMDB_RC_RECOVER);
  // The timed-out insert left nothing behind: the final read has no "a2".
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_LOCKTIMEOUT) << msg();
  // Only now may b commit, so a's timeout came while b's transaction was still open.
  step = 2;
  tb.join();
  // a's first row and b's committed row are there and the timed-out "a2" is not. Expected lists in
  // this file are in alphabetical order.
  EXPECT_EQ(read_texts(a, "s", "t"), (Rows{"a", "b"}));
  close_handle(a);
}

// A thread that ends with its transaction open does not leave the others
// waiting, nor its work for them: the transaction is rolled back.
TEST_P(RvsdbSession, ATransactionLeftOpenByAnEndedThreadIsRolledBack) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  Worker w;
  std::thread([&] {
    // The thread opens, begins and inserts, then ends without COMMIT or ROLLBACK.
    ASSERT_EQ(rvsdb(&w.h, &w.fb, _RVMDB_OPEN, database_.c_str(), "W"), RVMDB_RC_SUCCESS) << w.what();
    EXPECT_EQ(w.call(_RVMDB_BEGIN), RVMDB_RC_SUCCESS) << w.what();
    EXPECT_EQ(w.insert("abandoned"), RVMDB_RC_SUCCESS) << w.what();
  }).join();
  // Must not wait on the abandoned transaction. The read after it shows that the abandoned row was
  // rolled back.
  EXPECT_EQ(insert(h, "main"), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(read_texts(h, "s", "t"), Rows{"main"});
  // The handle is closed from the main thread after its own thread has ended, and is still
  // expected to succeed.
  EXPECT_EQ(rvsdb(&w.h, &w.fb, _RVMDB_CLOSE, database_.c_str()), RVMDB_RC_SUCCESS) << w.what();
  close_handle(h);
}

// A failed statement inside a transaction undoes only itself: the rest of
// the transaction commits, as on every engine.
TEST_P(RvsdbSession, AFailedStatementInATransactionUndoesOnlyItself) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  // The primary key makes the second insert of id 1 fail with the duplicate-key feedback.
  ASSERT_EQ(run_sql(h, "CREATE TABLE k (id integer primary key, s varchar(10)) "), RVMDB_RC_SUCCESS) << msg();
  // id is a by-value parameter, so its address stays valid for the call. The text length comes
  // from strlen.
  auto put = [&](int32_t id, const char* s) {
    return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "k (id, s)", _RVMDB_INT, &id, _RVMDB_STRING,
                 static_cast<int>(std::strlen(s)), s, _RVMDB_END);
  };
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(put(1, "one"), RVMDB_RC_SUCCESS) << msg();
  // A plain failure, not RVMDB_RC_RECOVER: the transaction goes on and the next insert succeeds.
  EXPECT_EQ(put(1, "dup"), RVMDB_RC_FAILURE);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_DUPKEY) << msg();
  EXPECT_EQ(put(2, "two"), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(read_texts(h, "s", "k"), (Rows{"one", "two"}));
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(read_texts(h, "s", "k"), (Rows{"one", "two"}));
  close_handle(h);
}

// A COMMIT that the server answers with a rollback is a failure, and
// nothing of the transaction is there.
TEST_P(RvsdbSession, ACommitThatRolledBackIsAFailure) {
  // Only Postgres is tested here.
  if (!postgres()) GTEST_SKIP() << "SQLite never turns a COMMIT into a rollback";
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(h, "lost"), RVMDB_RC_SUCCESS) << msg();
  // Row 300 divides by zero: the server fails the transaction while the
  // rows are read, after the statement itself went well.
  RVMDB_SQLREQ* cursor = nullptr;
  // generate_series gives n = 1..400, and 1 / (300 - n) divides by zero at n = 300. The error
  // comes from the server while rows are fetched.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "(1 / (300 - n))::text", _RVMDB_FROM,
                  "generate_series(1, 400) n", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  char data[64];
  // len starts at 0 and each fetch sets it. data points at the 64-byte buffer.
  RVMDB_VARCHAR_HV hv{0, {}, data};
  int rows = 0;
  while (rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_END) == RVMDB_RC_SUCCESS) ++rows;
  // At most rows 1..299 can arrive before the error, so the loop stops before 300 and not at end
  // of data.
  EXPECT_LT(rows, 300);
  EXPECT_NE(fb_.fdbk, RVMDB_FDBK_ENDOFDATA) << msg();
  // The close result is not checked. The point is what COMMIT reports next.
  rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor);
  // The insert of "lost" went well, yet COMMIT must fail with the transaction-aborted feedback.
  EXPECT_NE(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_TXNABORT) << msg();
  // ROLLBACK ends the failed transaction. After it, t is empty.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_ROLLBACK), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(read_texts(h, "s", "t"), Rows{});
  close_handle(h);
}

// Another connection holds the row: the wait ends in the lock-timeout
// feedback; inside a transaction only that statement is undone.
TEST_P(RvsdbSession, ALockWaitThatTimesOutIsRetryable) {
  ScopedEnv wait("QXI_DBLOCKWAIT", "200");
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(h, "a"), RVMDB_RC_SUCCESS) << msg();
  // A second connection beside the handle's, used to hold the row.
  LinkClient other;
  connect(other);
  // SQLite's BEGIN IMMEDIATE takes the write lock at once. On Postgres the UPDATE below locks the
  // row.
  exec(other, postgres() ? "BEGIN" : "BEGIN IMMEDIATE");
  exec(other, "UPDATE t SET s = 'held' WHERE s = 'a'");
  auto update = [&] {
    const char* v = "mine";
    return rvsdb(&h, &fb_, _RVMDB_UPDATE, "t", _RVMDB_SET, "s", _RVMDB_STRING, 4, v, _RVMDB_WHERE, "s = 'a'",
                 _RVMDB_END);
  };
  // Outside a transaction the update waits 200 and fails with RECOVER and the lock-timeout
  // feedback.
  EXPECT_EQ(update(), RVMDB_RC_RECOVER);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_LOCKTIMEOUT) << msg();
  if (postgres()) {
    // Inside a transaction the timed-out update must undo only itself, so "kept" survives to the
    // COMMIT.
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
    ASSERT_EQ(insert(h, "kept"), RVMDB_RC_SUCCESS) << msg();
    EXPECT_EQ(update(), RVMDB_RC_RECOVER);
    EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_LOCKTIMEOUT) << msg();
    // Ending the other connection's transaction releases the row, so the same update can now go
    // through.
    exec(other, "ROLLBACK");
    EXPECT_EQ(update(), RVMDB_RC_SUCCESS) << msg();  // run again: it goes through now
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
    EXPECT_EQ(read_texts(h, "s", "t"), (Rows{"kept", "mine"}));
  } else {
    // SQLite only checks the retry outside a transaction.
    exec(other, "ROLLBACK");
    EXPECT_EQ(update(), RVMDB_RC_SUCCESS) << msg();
  }
  close_handle(h);
}

// SELECT ... FOR UPDATE through a cursor inside a transaction holds its row
// locks until COMMIT; outside a transaction a large result streams.
TEST_P(RvsdbSession, SelectForUpdateHoldsItsLocksUntilCommit) {
  // Only Postgres is tested here.
  if (!postgres()) GTEST_SKIP() << "SQLite has no FOR UPDATE: it locks the whole database";
  ScopedEnv wait("QXI_DBLOCKWAIT", "200");
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(h, "a"), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  RVMDB_SQLREQ* cursor = nullptr;
  // FOR UPDATE rides at the end of the WHERE text.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "s", _RVMDB_FROM, "t", _RVMDB_WHERE,
                  "s = 'a' FOR UPDATE", _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  char data[64];
  RVMDB_VARCHAR_HV hv{0, {}, data};
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_END), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(std::string(data, hv.len), "a");
  // The cursor is closed but the transaction stays open, so the row lock must still be held.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS) << msg();
  LinkClient other;
  connect(other);
  LinkNode node;
  node.cursor = 1;
  // The other connection's update is refused while this handle's transaction holds the row.
  EXPECT_EQ(other.send(node, "UPDATE t SET s = 'b' WHERE s = 'a'"), SQLLINK_RC_SQLERR);
  EXPECT_EQ(other.native(), 1222) << other.error_text();  // the row is locked
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
  // After COMMIT the same statement goes through, changing the row to 'b'.
  EXPECT_EQ(other.send(node, "UPDATE t SET s = 'b' WHERE s = 'a'"), SQLLINK_RC_OK) << other.error_text();
  EXPECT_EQ(read_texts(h, "s", "t"), Rows{"b"});
  close_handle(h);
}

// A cursor opened inside a transaction and read after its COMMIT still
// gives every row, as it did before.
TEST_P(RvsdbSession, ACursorOutlivesTheCommitOfItsTransaction) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  // Values 1000..1599 all have four digits, so ORDER BY s on text keeps numeric order. With
  // 0..599, "10" would sort before "2".
  for (int i = 0; i < 600; ++i) ASSERT_EQ(insert(h, std::to_string(1000 + i)), RVMDB_RC_SUCCESS) << msg();
  RVMDB_SQLREQ* cursor = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "s", _RVMDB_FROM, "t", _RVMDB_ORDER_BY, "s",
                  _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  // COMMIT comes between opening the cursor and its first fetch.
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
  char data[64];
  RVMDB_VARCHAR_HV hv{0, {}, data};
  int rows = 0;
  while (rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_END) == RVMDB_RC_SUCCESS) {
    // Row k must be 1000 + k, so no row is lost or reordered across the commit.
    EXPECT_EQ(std::string(data, hv.len), std::to_string(1000 + rows));
    ++rows;
  }
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_ENDOFDATA) << msg();
  EXPECT_EQ(rows, 600);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS) << msg();
  close_handle(h);
}

// A fetch loop that updates as it goes, outside a transaction: the stream
// makes room for each UPDATE and every row still comes.
TEST_P(RvsdbSession, StatementsBetweenFetchesOfAnOpenCursor) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40), done integer) "), RVMDB_RC_SUCCESS) << msg();
  // Values 1000..1299 are four characters each, which matches the fixed length 4 in the insert.
  for (int i = 0; i < 300; ++i) {
    std::string s = std::to_string(1000 + i);
    int32_t zero = 0;
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "t (s, done)", _RVMDB_STRING, 4, s.c_str(), _RVMDB_INT, &zero,
                    _RVMDB_END),
              RVMDB_RC_SUCCESS)
        << msg();
  }
  RVMDB_SQLREQ* cursor = nullptr;
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "s", _RVMDB_FROM, "t", _RVMDB_ORDER_BY, "s",
                  _RVMDB_END),
            RVMDB_RC_SUCCESS)
      << msg();
  char data[64];
  RVMDB_VARCHAR_HV hv{0, {}, data};
  int rows = 0;
  while (rvsdb(&h, &fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_END) == RVMDB_RC_SUCCESS) {
    // Each row is updated by its fetched value while the cursor is still open.
    std::string where = "s = '" + std::string(data, hv.len) + "'";
    int32_t one = 1;
    ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_UPDATE, "t", _RVMDB_SET, "done", _RVMDB_INT, &one, _RVMDB_WHERE, where.c_str(),
                    _RVMDB_END),
              RVMDB_RC_SUCCESS)
        << msg();
    ++rows;
  }
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_ENDOFDATA) << msg();
  EXPECT_EQ(rows, 300);
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_CLOSE_CURSOR, &cursor), RVMDB_RC_SUCCESS) << msg();
  // A fourth argument filters the read. No row with done = 0 means every fetched row was updated.
  EXPECT_EQ(read_texts(h, "s", "t", "done = 0"), Rows{});
  close_handle(h);
}

// The server ends the session: outside a transaction the next call goes
// through on a new connection; inside one the transaction is reported
// lost, COMMIT fails, and ROLLBACK then BEGIN start afresh.
TEST_P(RvsdbSession, ALostConnectionIsReportedAndMadeAgain) {
  if (!postgres()) GTEST_SKIP() << "an embedded SQLite database has no connection to lose";
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  LinkClient admin;
  connect(admin);
  auto end_session = [&] {
    // Reads this session's own server process id through the handle, one row from a one-row
    // subquery.
    Rows pid = read_texts(h, "pg_backend_pid()::text", "(SELECT 1) one");
    ASSERT_EQ(pid.size(), 1u);
    // Runs through the separate admin link, so the handle's own session is the one ended.
    exec(admin, "SELECT pg_terminate_backend(" + pid[0] + ")");
    // The server may take a moment to close the session.
    for (int i = 0; i < 200; ++i) {
      LinkNode n;
      n.cursor = 2;
      ASSERT_EQ(admin.send(n, "SELECT 1 FROM pg_stat_activity WHERE pid = " + pid[0]), SQLLINK_RC_OK);
      // A fetch that does not return OK means no row, so the session is gone. The node is freed
      // before the next try.
      bool gone = admin.fetch(n) != SQLLINK_RC_OK;
      admin.free(n);
      if (gone) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  end_session();
  // Outside a transaction the call goes through on a new connection and reports success.
  EXPECT_EQ(insert(h, "after reconnect"), RVMDB_RC_SUCCESS) << msg();

  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(h, "in lost transaction"), RVMDB_RC_SUCCESS) << msg();
  end_session();
  // Inside a transaction the loss comes back as RECOVER with the connection-lost feedback.
  EXPECT_EQ(insert(h, "after loss"), RVMDB_RC_RECOVER);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_CONNLOST) << msg();
  EXPECT_NE(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS);
  EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_CONNLOST) << msg();
  // ROLLBACK clears the lost transaction so that the BEGIN after it starts afresh.
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_ROLLBACK), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(h, "new transaction"), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
  // The rows of the lost transaction, "in lost transaction", and the refused "after loss" are
  // absent.
  EXPECT_EQ(read_texts(h, "s", "t"), (Rows{"after reconnect", "new transaction"}));
  close_handle(h);
}

// A forked child that closes its copy of the handle leaves the parent's
// session and open transaction alone.
TEST_P(RvsdbSession, AForkedChildClosingItsHandleKeepsTheParentsSession) {
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE t (s varchar(40)) "), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(rvsdb(&h, &fb_, _RVMDB_BEGIN, 2), RVMDB_RC_SUCCESS) << msg();
  ASSERT_EQ(insert(h, "before fork"), RVMDB_RC_SUCCESS) << msg();
  // The child gets a copy of the handle while the parent's transaction is open.
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    RVMDB_FEEDBACK fb{};
    RVMDB_HANDLE* copy = h;
    // The child closes its copy with its own feedback area. _exit skips exit handlers and reports
    // success as status 0.
    _exit(rvsdb(&copy, &fb, _RVMDB_CLOSE, database_.c_str()) == RVMDB_RC_SUCCESS ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Same transaction as before the fork, so the COMMIT keeps both rows.
  EXPECT_EQ(insert(h, "after fork"), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_COMMIT), RVMDB_RC_SUCCESS) << msg();
  EXPECT_EQ(read_texts(h, "s", "t"), (Rows{"after fork", "before fork"}));
  close_handle(h);
}

// Names are refused, never cut; values given by a null address are refused.
TEST_P(RvsdbSession, BadNamesAndNullValuesAreRefused) {
  // A name of 33 characters, one with a hyphen, one starting with a digit, and an empty name. For
  // a 10-character database_, 23 'x' are appended.
  for (const std::string& name : {database_ + std::string(33 - database_.size(), 'x'), std::string("a-b"),
                                  std::string("9lives"), std::string()}) {
    SCOPED_TRACE(name);
    RVMDB_HANDLE* h = nullptr;
    EXPECT_EQ(rvsdb(&h, &fb_, _RVMDB_OPEN, name.c_str(), "T"), RVMDB_RC_FAILURE);
    EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_BADDBNAME) << msg();
    EXPECT_NE(msg().find("invalid database name"), std::string::npos) << msg();
    // Closes a handle in case one was made despite the refusal.
    if (h) rvsdb(&h, &fb_, _RVMDB_CLOSE, name.c_str());
  }
  RVMDB_HANDLE* h = open_handle();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(run_sql(h, "CREATE TABLE n (i integer, s varchar(10)) "), RVMDB_RC_SUCCESS) << msg();
  int32_t one = 1;
  // Non-zero lengths with null data addresses: 3 for the varchar, 2 for the binary.
  RVMDB_VARCHAR_HV no_data{3, {}, nullptr};
  RVMDB_BINARY_HV no_bytes{2, nullptr};
  // Every case passes a null address somewhere. Each must fail with the null-value feedback.
  const std::vector<std::pair<const char*, std::function<uint32_t()>>> cases = {
      {"INT", [&] { return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "n (i)", _RVMDB_INT, nullptr, _RVMDB_END); }},
      {"STRING",
       [&] { return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "n (i, s)", _RVMDB_INT, &one, _RVMDB_STRING, 3, nullptr,
                          _RVMDB_END); }},
      {"VARCHAR", [&] { return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "n (s)", _RVMDB_VARCHAR, nullptr, _RVMDB_END); }},
      {"VARCHAR data", [&] { return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "n (s)", _RVMDB_VARCHAR, &no_data, _RVMDB_END); }},
      {"BINARY", [&] { return rvsdb(&h, &fb_, _RVMDB_INSERT_INTO, "n (s)", _RVMDB_BINARY, &no_bytes, _RVMDB_END); }},
      {"UPDATE INT",
       [&] { return rvsdb(&h, &fb_, _RVMDB_UPDATE, "n", _RVMDB_SET, "i", _RVMDB_INT, nullptr, _RVMDB_END); }},
  };
  for (const auto& [what, run] : cases) {
    SCOPED_TRACE(what);
    // The fdbk check relies on each case having just written fb_.
    EXPECT_EQ(run(), RVMDB_RC_FAILURE);
    EXPECT_EQ(fb_.fdbk, RVMDB_FDBK_NULLVALUE) << msg();
  }
  // Empty, so no case stored a row before its refusal.
  EXPECT_EQ(read_texts(h, "s", "n"), Rows{});
  close_handle(h);
}

// Every test in the suite runs once on SQLite and once on Postgres, labelled by engine_label.
INSTANTIATE_TEST_SUITE_P(Engines, RvsdbSession, testing::Values(EngineName::kSqlite, EngineName::kPostgres),
                         engine_label);

}  // namespace
}  // namespace qxtest
