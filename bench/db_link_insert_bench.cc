// INSERT texts sent through SQLLINK, and INSERT requests through rvsdb with
// the same values as host values, against what a careful C programmer
// writes with SQLite (one statement prepared once, its values bound for each
// row) and against sqlite3_exec of the same texts, on a database with the
// same settings (WAL, synchronous NORMAL): 100,000 rows each in its own
// transaction (argument 0), where the commit costs most, and 1,000,000 rows
// in one transaction (argument 1), where the statement does. Ratios are
// printed in CPU and in wall time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "db_link_common.h"
#include "qx/db.h"

namespace {

// The million values: runs in one transaction use all of them, and runs with a commit per row use
// the first tenth.
constexpr int kInserts = 1000000;
// Rows of a run: each in its own transaction costs a commit per row.
int rows_of(bool one_transaction) { return one_transaction ? kInserts : kInserts / 10; }

// Built once and shared: for i = 1234, texts()[i] is "INSERT INTO ins (id, name, amount) VALUES
// (1234, 'name 1234', 234.34) ", with i % 1000 before the point and i % 100 after it.
const std::vector<std::string>& texts() {
  static std::vector<std::string> all = [] {
    std::vector<std::string> out;
    char line[160];
    for (int i = 0; i < kInserts; ++i) {
      std::snprintf(line, sizeof line, "INSERT INTO ins (id, name, amount) VALUES (%d, 'name %d', %d.%02d) ", i, i,
                    i % 1000, i % 100);
      out.emplace_back(line);
    }
    return out;
  }();
  return all;
}

// A temporary directory per benchmark function, named by the pid and removed with everything in it
// when the function returns.
struct Scratch {
  std::string dir = std::filesystem::temp_directory_path() / ("qxbench_insert_" + std::to_string(getpid()));
  Scratch() { std::filesystem::create_directories(dir); }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

// Drops and recreates an empty ins in WAL mode; callers run it with timing paused, so building the
// new table is not timed.
void fresh_table(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; DROP TABLE IF EXISTS ins; "
               "CREATE TABLE ins (id integer, name varchar(32), amount numeric(9,2))",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void BM_link_insert_sqlite(benchmark::State& state) {
  // Any nonzero argument selects the one-transaction run.
  const bool one_transaction = state.range(0);
  texts();  // made before the clock runs
  Scratch scratch;
  setenv("QXI_DBCREATE", "Y", 1);
  // Setup and disconnect run paused; only the sends, the transaction texts included, are timed.
  for (auto _ : state) {
    state.PauseTiming();
    fresh_table(scratch.dir + "/bench.db");
    qxbench::LinkSession link;
    link.connect("sqlite:" + scratch.dir + ",qxdb,", "bench");
    SQLDA* sqlda = nullptr;
    int cursor = 1;
    state.ResumeTiming();
    // Without Begin Tran, each INSERT text is sent on its own and pays its own commit.
    if (one_transaction) link.send("Begin Tran ", &sqlda, &cursor);
    for (int i = 0; i < rows_of(one_transaction); ++i) {
      if (link.send(texts()[i], &sqlda, &cursor) != 0) {
        state.SkipWithError("insert failed");
        break;
      }
    }
    if (one_transaction) link.send("Commit Tran ", &sqlda, &cursor);
    state.PauseTiming();
    link.disconnect();
    state.ResumeTiming();
  }
}

void BM_sqlite3_exec(benchmark::State& state) {
  // Called before the clock runs, as in the link benchmark, so building the million texts is not
  // timed.
  const bool one_transaction = state.range(0);
  texts();
  Scratch scratch;
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = scratch.dir + "/bench.db";
    fresh_table(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // synchronous is a per-connection setting, so each new connection sets it to NORMAL; WAL is
    // already recorded in the file by fresh_table.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    // BEGIN IMMEDIATE takes the write lock at the start rather than at the first INSERT.
    if (one_transaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows_of(one_transaction); ++i) {
      // Each text is parsed and planned anew, which is the cost the prepared peer avoids.
      if (sqlite3_exec(db, texts()[i].c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("insert failed");
        break;
      }
    }
    if (one_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

// The peer a careful C programmer writes: the statement prepared once, the
// row's values bound and stepped.
void BM_sqlite3_prepared(benchmark::State& state) {
  const bool one_transaction = state.range(0);
  Scratch scratch;
  struct Value {
    int32_t id;
    std::string name;
    double amount;
  };
  // Built once; the amount matches the texts, so 1234 gives 234 + 34 / 100.0 = 234.34.
  static const std::vector<Value> values = [] {
    std::vector<Value> out(kInserts);
    for (int i = 0; i < kInserts; ++i) out[i] = {i, "name " + std::to_string(i), (i % 1000) + (i % 100) / 100.0};
    return out;
  }();
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = scratch.dir + "/bench.db";
    fresh_table(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_stmt* stmt = nullptr;
    // Prepared inside the timed part, once per pass.
    sqlite3_prepare_v2(db, "INSERT INTO ins (id, name, amount) VALUES (?, ?, ?)", -1, &stmt, nullptr);
    if (one_transaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows_of(one_transaction); ++i) {
      const Value& v = values[i];
      sqlite3_bind_int(stmt, 1, v.id);
      // SQLITE_STATIC makes SQLite use the string in place rather than copy it; values lives for
      // the whole process.
      sqlite3_bind_text(stmt, 2, v.name.data(), static_cast<int>(v.name.size()), SQLITE_STATIC);
      sqlite3_bind_double(stmt, 3, v.amount);
      if (sqlite3_step(stmt) != SQLITE_DONE) {
        state.SkipWithError("insert failed");
        break;
      }
      // Reset makes the statement runnable again; the bindings stay until the next row rebinds
      // them.
      sqlite3_reset(stmt);
    }
    if (one_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

// The host values of row i, as a component holds them.
struct HostRow {
  int32_t id;
  std::string name;
  unsigned char amount[5];  // numeric(9,2), packed
};

const std::vector<HostRow>& host_rows() {
  static std::vector<HostRow> all = [] {
    std::vector<HostRow> out(kInserts);
    for (int i = 0; i < kInserts; ++i) {
      out[i].id = i;
      out[i].name = "name " + std::to_string(i);
      char digits[16];
      // Nine digits, packed two per byte, with a last nibble of 0xC as packed decimal's sign: i =
      // 1234 gives "000023434" and the bytes 00 00 23 43 4C.
      std::snprintf(digits, sizeof digits, "%07d%02d", i % 1000, i % 100);
      for (int b = 0; b < 5; ++b) {
        unsigned high = digits[2 * b] - '0';
        unsigned low = b == 4 ? 0xC : static_cast<unsigned>(digits[2 * b + 1] - '0');
        out[i].amount[b] = static_cast<unsigned char>(high << 4 | low);
      }
    }
    return out;
  }();
  return all;
}

void BM_rvsdb_insert_sqlite(benchmark::State& state) {
  const bool one_transaction = state.range(0);
  Scratch scratch;
  // Set once per benchmark, before any OPEN; the server text names the scratch directory.
  setenv("QX_SQLLINK", QX_BENCH_SQLLINK, 1);
  setenv("QXI_DBSERVER", ("sqlite:" + scratch.dir).c_str(), 1);
  setenv("QXI_DBCREATE", "Y", 1);
  const std::vector<HostRow>& rows = host_rows();
  for (auto _ : state) {
    state.PauseTiming();
    // The table is rebuilt and the handle opened with timing paused, so each pass times only the
    // inserts and the transaction calls.
    fresh_table(scratch.dir + "/bench.db");
    RVMDB_FEEDBACK fb{};
    RVMDB_HANDLE* h = nullptr;
    if (rvsdb(&h, &fb, _RVMDB_OPEN, "bench", "BENCH") != RVMDB_RC_SUCCESS) {
      state.SkipWithError(("rvsdb open failed: " + std::string(fb.msg, sizeof fb.msg)).c_str());
      if (h) rvsdb(&h, &fb, _RVMDB_CLOSE, "bench");
      break;
    }
    state.ResumeTiming();
    if (one_transaction) rvsdb(&h, &fb, _RVMDB_BEGIN, 2);
    for (int i = 0; i < rows_of(one_transaction); ++i) {
      const HostRow& r = rows[i];
      // 9 and 2 match the column's numeric(9,2); the descriptor points at the row's prebuilt
      // packed bytes, so no conversion is timed.
      RVMDB_DECDESC amount{9, 2, {}, const_cast<unsigned char*>(r.amount)};
      if (rvsdb(&h, &fb, _RVMDB_INSERT_INTO, "ins (id, name, amount)", _RVMDB_INT, &r.id, _RVMDB_STRING,
                static_cast<int>(r.name.size()), r.name.c_str(), _RVMDB_DECIMAL, &amount,
                _RVMDB_END) != RVMDB_RC_SUCCESS) {
        state.SkipWithError("insert failed");
        break;
      }
    }
    if (one_transaction) rvsdb(&h, &fb, _RVMDB_COMMIT);
    state.PauseTiming();
    // Closed with timing paused, like the link's disconnect, so both exclude teardown.
    rvsdb(&h, &fb, _RVMDB_CLOSE, "bench");
    state.ResumeTiming();
  }
}

// Argument 0 runs 100,000 rows with a commit each, and 1 runs 1,000,000 in one transaction; each
// gets three passes, since each pass inserts that many rows.
BENCHMARK(BM_rvsdb_insert_sqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_link_insert_sqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sqlite3_exec)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sqlite3_prepared)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The prepared statement is the main peer for both interfaces; sqlite3_exec of the same texts is
  // a second peer for rvsdb only.
  return qxbench::run(argc, argv,
                      {{"BM_rvsdb_insert_sqlite/1/iterations:3", "BM_sqlite3_prepared/1/iterations:3"},
                       {"BM_link_insert_sqlite/1/iterations:3", "BM_sqlite3_prepared/1/iterations:3"},
                       {"BM_rvsdb_insert_sqlite/0/iterations:3", "BM_sqlite3_prepared/0/iterations:3"},
                       {"BM_link_insert_sqlite/0/iterations:3", "BM_sqlite3_prepared/0/iterations:3"},
                       {"BM_rvsdb_insert_sqlite/1/iterations:3", "BM_sqlite3_exec/1/iterations:3"},
                       {"BM_rvsdb_insert_sqlite/0/iterations:3", "BM_sqlite3_exec/0/iterations:3"}},
                      /*wall_too=*/true);
}
