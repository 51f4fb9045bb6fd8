// 1,000,000 rows of (integer, varchar(32), numeric(9,2)) read through
// SQLLINK and through rvsdb's OPEN_CURSOR/FETCH into host variables, against a bare prepare/step loop of the SQLite C interface and
// against libpq (when QX_TEST_PG names a PostgreSQL server), each copying
// the same three columns. Peak memory of the PostgreSQL read is reported.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "db_link_common.h"
#include "qx/db.h"

namespace {

// Must match the 1..1000000 rows both setups generate; every read checks its count against it.
constexpr int kRows = 1000000;
constexpr const char* kQuery = "SELECT id, name, amount FROM rows1m ";

// The host variables a caller would fetch into.
struct Row {
  // amount holds the 5 packed bytes that the link and rvsdb deliver; the SQLite and libpq peers
  // read the amount as a double instead.
  int32_t id;
  char name[34];
  unsigned char amount[5];
  double amount_double;
};

// Built once per process: a temporary directory named by the pid, with a WAL database of 1,000,000
// rows generated by a recursive query inside one transaction. The sqlite3 results go unchecked; a
// failed build shows up as the readers' wrong row count.
std::string sqlite_dir() {
  static std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("qxbench_fetch_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    sqlite3* db = nullptr;
    sqlite3_open((d + "/bench.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE rows1m (id integer, name varchar(32), amount numeric(9,2));"
                 "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                 "INSERT INTO rows1m SELECT i, 'name ' || i, (i % 100000) / 100.0 FROM n; COMMIT;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Removal of the directory is registered with atexit.
    std::atexit([] { std::filesystem::remove_all(sqlite_dir()); });
    return d;
  }();
  return dir;
}

// Null when QX_TEST_PG is unset or empty, which the PostgreSQL benchmarks take to mean no server.
const char* pg_text() {
  const char* pg = std::getenv("QX_TEST_PG");
  return pg && *pg ? pg : nullptr;
}

// Rebuilds qxbench.rows1m once per process; true only if the connection succeeded and PQexec,
// which reports the last of the statements, ends in command OK.
bool pg_table() {
  static bool ready = [] {
    PGconn* conn = PQconnectdb(pg_text());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    PGresult* r = PQexec(conn,
                         "CREATE SCHEMA IF NOT EXISTS qxbench; DROP TABLE IF EXISTS qxbench.rows1m; "
                         "CREATE TABLE qxbench.rows1m (id integer, name varchar(32), amount numeric(9,2)); "
                         "INSERT INTO qxbench.rows1m SELECT i, 'name ' || i, (i % 100000) / 100.0 "
                         "FROM generate_series(1, 1000000) i; ANALYZE qxbench.rows1m");
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(conn);
    return ok;
  }();
  return ready;
}

void read_through_link(benchmark::State& state, const std::string& text, const char* db) {
  qxbench::LinkSession link;
  setenv("QXI_DBCREATE", "Y", 1);
  if (!link.connect(text, db)) {
    state.SkipWithError("link connect failed");
    return;
  }
  Row row{};
  // Reset after connecting so peak_rss_MiB covers the reads, not the connection setup.
  qxbench::reset_peak_rss();
  for (auto _ : state) {
    SQLDA* sqlda = nullptr;
    int cursor = 2;
    if (link.send(kQuery, &sqlda, &cursor) != 0) {
      state.SkipWithError("send failed");
      break;
    }
    int n = 0;
    // Each pass fetches until the link returns nonzero and then frees the cursor, so every pass
    // reads all rows from a new send.
    while (link.fetch(&sqlda, &cursor) == 0) {
      const SQLVAR* v = sqlda->sqlvar;
      // Column layout as received: a 4-byte integer, a 2-byte length followed by the text, and 5
      // packed bytes. The name copy is capped at 32, so "name 1000000" copies 12 bytes.
      std::memcpy(&row.id, v[0].sqldata, 4);
      uint16_t len;
      std::memcpy(&len, v[1].sqldata, 2);
      std::memcpy(row.name, static_cast<const char*>(v[1].sqldata) + 2, len < 32 ? len : 32);
      std::memcpy(row.amount, v[2].sqldata, 5);
      ++n;
    }
    link.free(&cursor);
    if (n != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(row);
  }
  // Read after the loop: the peak since the reset, over all passes.
  state.counters["peak_rss_MiB"] = qxbench::peak_rss_mib();
  link.disconnect();
}

void BM_link_fetch_sqlite(benchmark::State& state) {
  read_through_link(state, "sqlite:" + sqlite_dir() + ",qxdb,", "bench");
}

void BM_sqlite_prepare_step(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open((sqlite_dir() + "/bench.db").c_str(), &db);
  Row row{};
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    // Prepared on each pass, so parsing is timed just as the link's send is.
    sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr);
    int n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      row.id = sqlite3_column_int(stmt, 0);
      const unsigned char* name = sqlite3_column_text(stmt, 1);
      int len = sqlite3_column_bytes(stmt, 1);
      std::memcpy(row.name, name, len < 32 ? len : 32);
      row.amount_double = sqlite3_column_double(stmt, 2);
      ++n;
    }
    sqlite3_finalize(stmt);
    if (n != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(row);
  }
  sqlite3_close(db);
}

void BM_link_fetch_postgres(benchmark::State& state) {
  // Skips when QX_TEST_PG is unset or the table could not be built; pg_table does its work only on
  // the first such call.
  if (!pg_text() || !pg_table()) {
    state.SkipWithError("no PostgreSQL server: set QX_TEST_PG");
    return;
  }
  read_through_link(state, std::string(pg_text()) + ",,", "qxbench");
}

void BM_libpq_fetch(benchmark::State& state) {
  if (!pg_text() || !pg_table()) {
    state.SkipWithError("no PostgreSQL server: set QX_TEST_PG");
    return;
  }
  PGconn* conn = PQconnectdb(pg_text());
  Row row{};
  qxbench::reset_peak_rss();
  for (auto _ : state) {
    // PQexec holds the whole result in client memory before returning, which peak_rss_MiB shows
    // beside the link's figure.
    PGresult* r = PQexec(conn, "SELECT id, name, amount FROM qxbench.rows1m");
    int n = PQntuples(r);
    for (int i = 0; i < n; ++i) {
      row.id = std::atoi(PQgetvalue(r, i, 0));
      int len = PQgetlength(r, i, 1);
      std::memcpy(row.name, PQgetvalue(r, i, 1), len < 32 ? len : 32);
      row.amount_double = std::strtod(PQgetvalue(r, i, 2), nullptr);
    }
    PQclear(r);
    if (n != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(row);
  }
  state.counters["peak_rss_MiB"] = qxbench::peak_rss_mib();
  PQfinish(conn);
}

// The same rows as a component reads them: OPEN_CURSOR, then FETCH into
// host variables until the end of data.
void read_through_rvsdb(benchmark::State& state, const std::string& server, const char* db, const char* table) {
  // Set on each call, before OPEN; the sqlite and postgres readers pass different server texts.
  setenv("QX_SQLLINK", QX_BENCH_SQLLINK, 1);
  setenv("QXI_DBSERVER", server.c_str(), 1);
  setenv("QXI_DBCREATE", "Y", 1);
  RVMDB_FEEDBACK fb{};
  RVMDB_HANDLE* h = nullptr;
  if (rvsdb(&h, &fb, _RVMDB_OPEN, db, "BENCH") != RVMDB_RC_SUCCESS) {
    state.SkipWithError("rvsdb open failed");
    // A failed open may still leave a handle, which is closed before returning.
    if (h) rvsdb(&h, &fb, _RVMDB_CLOSE, db);
    return;
  }
  Row row{};
  // The descriptors are bound once to row's fields; each FETCH writes through them, so the loop
  // does no copying of its own.
  RVMDB_VARCHAR_HV name{0, {}, row.name};
  RVMDB_DECDESC amount{0, 0, {}, row.amount};
  qxbench::reset_peak_rss();
  for (auto _ : state) {
    RVMDB_SQLREQ* cursor = nullptr;
    if (rvsdb(&h, &fb, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "id, name, amount", _RVMDB_FROM, table,
              _RVMDB_END) != RVMDB_RC_SUCCESS) {
      state.SkipWithError("open cursor failed");
      break;
    }
    int n = 0;
    // Fetches until any result other than success, which is taken as the end of data.
    while (rvsdb(&h, &fb, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &row.id, _RVMDB_HOSTVAR, &name, _RVMDB_HOSTVAR,
                 &amount, _RVMDB_END) == RVMDB_RC_SUCCESS) {
      ++n;
    }
    rvsdb(&h, &fb, _RVMDB_CLOSE_CURSOR, &cursor);
    if (n != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(row);
  }
  state.counters["peak_rss_MiB"] = qxbench::peak_rss_mib();
  rvsdb(&h, &fb, _RVMDB_CLOSE, db);
}

void BM_rvsdb_fetch_sqlite(benchmark::State& state) {
  read_through_rvsdb(state, "sqlite:" + sqlite_dir(), "bench", "rows1m");
}

void BM_rvsdb_fetch_postgres(benchmark::State& state) {
  if (!pg_text() || !pg_table()) {
    state.SkipWithError("no PostgreSQL server: set QX_TEST_PG");
    return;
  }
  read_through_rvsdb(state, pg_text(), "qxbench", "rows1m");
}

// Three fixed passes, as each reads a million rows. The PostgreSQL ones use real time, which adds
// /real_time to the names main pairs up; a name there that differs from the registered one drops
// its ratio.
BENCHMARK(BM_rvsdb_fetch_sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_rvsdb_fetch_postgres)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_link_fetch_sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_sqlite_prepare_step)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_link_fetch_postgres)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_libpq_fetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// Each rvsdb and link reader is paired with the plain-interface peer on the same database, and the
// ratios print in both CPU and wall time.
int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                      {{"BM_link_fetch_sqlite/iterations:3", "BM_sqlite_prepare_step/iterations:3"},
                       {"BM_link_fetch_postgres/iterations:3/real_time", "BM_libpq_fetch/iterations:3/real_time"},
                       {"BM_rvsdb_fetch_sqlite/iterations:3", "BM_sqlite_prepare_step/iterations:3"},
                       {"BM_rvsdb_fetch_postgres/iterations:3/real_time", "BM_libpq_fetch/iterations:3/real_time"}},
                      /*wall_too=*/true);
}
