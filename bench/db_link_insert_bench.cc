// 100,000 INSERT texts sent through SQLLINK against sqlite3_exec of the
// same texts on a database with the same settings (WAL, synchronous
// NORMAL): each its own transaction (argument 0), where the commit costs
// most, and all in one transaction (argument 1), where the statement does.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "db_link_common.h"

namespace {

constexpr int kInserts = 100000;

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

struct Scratch {
  std::string dir = std::filesystem::temp_directory_path() / ("qxbench_insert_" + std::to_string(getpid()));
  Scratch() { std::filesystem::create_directories(dir); }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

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
  const bool one_transaction = state.range(0);
  Scratch scratch;
  setenv("QXI_DBCREATE", "Y", 1);
  for (auto _ : state) {
    state.PauseTiming();
    fresh_table(scratch.dir + "/bench.db");
    qxbench::LinkSession link;
    link.connect("sqlite:" + scratch.dir + ",qxdb,", "bench");
    SQLDA* sqlda = nullptr;
    int cursor = 1;
    state.ResumeTiming();
    if (one_transaction) link.send("Begin Tran ", &sqlda, &cursor);
    for (const std::string& text : texts()) {
      if (link.send(text, &sqlda, &cursor) != 0) {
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
  const bool one_transaction = state.range(0);
  Scratch scratch;
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = scratch.dir + "/bench.db";
    fresh_table(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    if (one_transaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const std::string& text : texts()) {
      if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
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

BENCHMARK(BM_link_insert_sqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sqlite3_exec)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                      {{"BM_link_insert_sqlite/0/iterations:3", "BM_sqlite3_exec/0/iterations:3"},
                       {"BM_link_insert_sqlite/1/iterations:3", "BM_sqlite3_exec/1/iterations:3"}});
}
