// PostgreSQL through rvsdb, side by side with what a careful C programmer
// writes with libpq, in one run against the server QX_TEST_PG names:
//   point SELECT by key (open cursor, fetch, close) / PQexec of the same
//     text, and / PQexecPrepared;
//   first row of a 1,000,000-row result, then close / single-row mode,
//     first row, cancel;
//   1,000,000 rows read / single-row mode;
//   single-row INSERTs, each its own transaction and all in one
//     transaction / PQexecPrepared.
// The work happens in the server, so wall-time ratios are the ones to read.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "qx/db.h"

namespace {

// kRows and kKeys match the row counts that ready() generates for big and keyed.
constexpr int kRows = 1000000;
constexpr int kKeys = 10000;
// Both the database name that rvsdb opens and the schema that ready() creates.
constexpr const char* kDb = "qxbench_pq";

const char* pg_text() {
  const char* pg = std::getenv("QX_TEST_PG");
  return pg && *pg ? pg : nullptr;
}

// The schema rvsdb sees as database kDb, with a keyed table and a large one.
bool ready() {
  // Runs once per process and drops and recreates the whole schema, so earlier rows in ins are
  // gone. Returns false when QX_TEST_PG is unset, the connection fails or the last statement does
  // not end in command OK.
  static bool ok = [] {
    if (!pg_text()) return false;
    PGconn* conn = PQconnectdb(pg_text());
    bool good = PQstatus(conn) == CONNECTION_OK;
    PGresult* r = PQexec(conn,
                         "DROP SCHEMA IF EXISTS qxbench_pq CASCADE; CREATE SCHEMA qxbench_pq; "
                         "CREATE TABLE qxbench_pq.keyed (id integer primary key, name varchar(32)); "
                         "INSERT INTO qxbench_pq.keyed SELECT i, 'name ' || i FROM generate_series(1, 10000) i; "
                         "CREATE TABLE qxbench_pq.big (id integer, name varchar(32), amount numeric(9,2)); "
                         "INSERT INTO qxbench_pq.big SELECT i, 'name ' || i, (i % 100000) / 100.0 "
                         "FROM generate_series(1, 1000000) i; "
                         "CREATE TABLE qxbench_pq.ins (id integer, name varchar(32)); "
                         "ANALYZE qxbench_pq.keyed; ANALYZE qxbench_pq.big");
    good = good && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(conn);
    return good;
  }();
  return ok;
}

// Opens rvsdb on the QX_TEST_PG server at construction and closes it at destruction; h_ and fb_
// are public so the benchmarks can pass them to rvsdb directly.
class Rvsdb {
 public:
  explicit Rvsdb(benchmark::State& state) {
    setenv("QX_SQLLINK", QX_BENCH_SQLLINK, 1);
    setenv("QXI_DBSERVER", pg_text(), 1);
    // A failed open sets the skip and makes ok_ false; the destructor still closes any handle the
    // open left.
    if (rvsdb(&h_, &fb_, _RVMDB_OPEN, kDb, "BENCH") != RVMDB_RC_SUCCESS) {
      state.SkipWithError("rvsdb open failed");
      ok_ = false;
    }
  }
  ~Rvsdb() {
    if (h_) rvsdb(&h_, &fb_, _RVMDB_CLOSE, kDb);
  }
  bool ok() const { return ok_; }
  RVMDB_HANDLE* h_ = nullptr;
  RVMDB_FEEDBACK fb_{};

 private:
  bool ok_ = true;
};

// Setting search_path lets the peer's texts name keyed, big and ins unqualified, as the rvsdb
// benchmarks do.
PGconn* peer_connect(benchmark::State& state) {
  PGconn* conn = PQconnectdb(pg_text());
  if (PQstatus(conn) != CONNECTION_OK) state.SkipWithError("libpq connect failed");
  PQclear(PQexec(conn, "SET search_path TO qxbench_pq"));
  return conn;
}

// Needs a variable named state in scope; returns from the benchmark when ready() fails.
#define NEED_SERVER                                          \
  if (!ready()) {                                            \
    state.SkipWithError("no PostgreSQL server: set QX_TEST_PG"); \
    return;                                                  \
  }

void BM_rvsdb_point_select(benchmark::State& state) {
  NEED_SERVER
  Rvsdb db(state);
  if (!db.ok()) return;
  int key = 0;
  char name[40];
  RVMDB_VARCHAR_HV hv{0, {}, name};
  for (auto _ : state) {
    // Keys cycle from 1 to kKeys: 0 gives 1, 9999 gives 10000 and 10000 gives 1 again, so every
    // key exists in keyed.
    key = key % kKeys + 1;
    char where[32];
    std::snprintf(where, sizeof where, "id = %d", key);
    RVMDB_SQLREQ* cursor = nullptr;
    // Each pass opens, fetches one row and closes, the whole cursor cost a caller pays for one
    // row; the OPEN_CURSOR result is left to the fetch check.
    rvsdb(&db.h_, &db.fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "name", _RVMDB_FROM, "keyed", _RVMDB_WHERE,
          where, _RVMDB_END);
    if (rvsdb(&db.h_, &db.fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_END) != RVMDB_RC_SUCCESS) {
      state.SkipWithError("fetch failed");
      break;
    }
    rvsdb(&db.h_, &db.fb_, _RVMDB_CLOSE_CURSOR, &cursor);
    benchmark::DoNotOptimize(name);
  }
}

void BM_libpq_exec_point_select(benchmark::State& state) {
  NEED_SERVER
  PGconn* conn = peer_connect(state);
  int key = 0;
  char name[40];
  for (auto _ : state) {
    key = key % kKeys + 1;
    char sql[64];
    // The server parses the text on each call, which the prepared peer avoids.
    std::snprintf(sql, sizeof sql, "SELECT name FROM keyed WHERE id = %d ", key);
    PGresult* r = PQexec(conn, sql);
    if (PQntuples(r) != 1) state.SkipWithError("no row");
    // The copy takes PQgetlength bytes; values up to varchar(32) fit in name.
    std::memcpy(name, PQgetvalue(r, 0, 0), static_cast<size_t>(PQgetlength(r, 0, 0)));
    PQclear(r);
    benchmark::DoNotOptimize(name);
  }
  PQfinish(conn);
}

void BM_libpq_prepared_point_select(benchmark::State& state) {
  NEED_SERVER
  PGconn* conn = peer_connect(state);
  // Prepared once outside the loop, so each pass sends only the key as text.
  PQclear(PQprepare(conn, "point", "SELECT name FROM keyed WHERE id = $1", 1, nullptr));
  int key = 0;
  char name[40];
  for (auto _ : state) {
    key = key % kKeys + 1;
    char text[16];
    std::snprintf(text, sizeof text, "%d", key);
    const char* params[] = {text};
    PGresult* r = PQexecPrepared(conn, "point", 1, params, nullptr, nullptr, 0);
    if (PQntuples(r) != 1) state.SkipWithError("no row");
    std::memcpy(name, PQgetvalue(r, 0, 0), static_cast<size_t>(PQgetlength(r, 0, 0)));
    PQclear(r);
    benchmark::DoNotOptimize(name);
  }
  PQfinish(conn);
}

void BM_rvsdb_first_row_of_1m(benchmark::State& state) {
  NEED_SERVER
  Rvsdb db(state);
  if (!db.ok()) return;
  int32_t id = 0;
  double first_row = 0;
  for (auto _ : state) {
    // The clock covers the open and the first fetch only; the close falls outside first_row but
    // inside the benchmark's own time.
    auto start = std::chrono::steady_clock::now();
    RVMDB_SQLREQ* cursor = nullptr;
    rvsdb(&db.h_, &db.fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "id", _RVMDB_FROM, "big", _RVMDB_END);
    if (rvsdb(&db.h_, &db.fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &id, _RVMDB_END) != RVMDB_RC_SUCCESS) {
      state.SkipWithError("fetch failed");
      break;
    }
    first_row += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rvsdb(&db.h_, &db.fb_, _RVMDB_CLOSE_CURSOR, &cursor);
    benchmark::DoNotOptimize(id);
  }
  // kAvgIterations divides the sum by the iterations: 20 passes summing 100 ms report 5 ms.
  state.counters["first_row_ms"] = benchmark::Counter(first_row, benchmark::Counter::kAvgIterations);
}

// Times the same first row through libpq's single-row mode, then stops the rest of the result.
void BM_libpq_first_row_of_1m(benchmark::State& state) {
  NEED_SERVER
  PGconn* conn = peer_connect(state);
  int32_t id = 0;
  double first_row = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    PQsendQuery(conn, "SELECT id FROM big");
    // Single-row mode must be set right after PQsendQuery and before any PQgetResult; the first
    // result then holds just the first row.
    PQsetSingleRowMode(conn);
    PGresult* r = PQgetResult(conn);
    id = std::atoi(PQgetvalue(r, 0, 0));
    PQclear(r);
    first_row += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Done with the result: the careful programmer cancels the rest.
    int n = 0;
    // The rest must be drained to null before the connection takes the next query; after 256 more
    // results, one cancel request is sent to cut the drain short.
    while ((r = PQgetResult(conn))) {
      PQclear(r);
      if (++n == 256) {
        PGcancel* cancel = PQgetCancel(conn);
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
      }
    }
    benchmark::DoNotOptimize(id);
  }
  state.counters["first_row_ms"] = benchmark::Counter(first_row, benchmark::Counter::kAvgIterations);
  PQfinish(conn);
}

// The rows a caller copies: id, name, amount.
struct Row {
  // amount holds rvsdb's packed bytes; the libpq peer parses the text into amount_double instead.
  int32_t id;
  char name[34];
  unsigned char amount[5];
  double amount_double;
};

void BM_rvsdb_fetch_1m(benchmark::State& state) {
  NEED_SERVER
  Rvsdb db(state);
  if (!db.ok()) return;
  Row row{};
  // The descriptors are bound once into row; each FETCH writes the three columns through them.
  RVMDB_VARCHAR_HV name{0, {}, row.name};
  RVMDB_DECDESC amount{0, 0, {}, row.amount};
  for (auto _ : state) {
    RVMDB_SQLREQ* cursor = nullptr;
    rvsdb(&db.h_, &db.fb_, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "id, name, amount", _RVMDB_FROM, "big",
          _RVMDB_END);
    int n = 0;
    while (rvsdb(&db.h_, &db.fb_, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &row.id, _RVMDB_HOSTVAR, &name,
                 _RVMDB_HOSTVAR, &amount, _RVMDB_END) == RVMDB_RC_SUCCESS) {
      ++n;
    }
    // Closed after the loop ends; a fetch that is not success ends it and is taken as the end of
    // data.
    rvsdb(&db.h_, &db.fb_, _RVMDB_CLOSE_CURSOR, &cursor);
    if (n != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(row);
  }
}

void BM_libpq_single_row_fetch_1m(benchmark::State& state) {
  NEED_SERVER
  PGconn* conn = peer_connect(state);
  Row row{};
  for (auto _ : state) {
    // The same rows as the rvsdb fetch, delivered one per result.
    PQsendQuery(conn, "SELECT id, name, amount FROM big");
    PQsetSingleRowMode(conn);
    int n = 0;
    while (PGresult* r = PQgetResult(conn)) {
      // Only single-tuple results count; the final empty result marking the end is cleared but not
      // counted.
      if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
        row.id = std::atoi(PQgetvalue(r, 0, 0));
        int len = PQgetlength(r, 0, 1);
        std::memcpy(row.name, PQgetvalue(r, 0, 1), len < 32 ? len : 32);
        row.amount_double = std::strtod(PQgetvalue(r, 0, 2), nullptr);
        ++n;
      }
      PQclear(r);
    }
    if (n != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(row);
  }
  PQfinish(conn);
}

// Single-row INSERTs: state.range(0) 0 each its own transaction, 1 all in
// one (where rvsdb puts each under a savepoint).
void BM_rvsdb_insert(benchmark::State& state) {
  NEED_SERVER
  Rvsdb db(state);
  if (!db.ok()) return;
  // Argument 1 runs all inserts in one transaction, opened before the loop.
  bool in_transaction = state.range(0) == 1;
  if (in_transaction) rvsdb(&db.h_, &db.fb_, _RVMDB_BEGIN, 2);
  int32_t id = 0;
  for (auto _ : state) {
    // The ids keep rising across passes, starting from 1, and each pass times one INSERT.
    ++id;
    char name[32];
    // len, the count snprintf wrote, gives the string length rvsdb takes; for id 12 it is 7.
    int len = std::snprintf(name, sizeof name, "name %d", id);
    if (rvsdb(&db.h_, &db.fb_, _RVMDB_INSERT_INTO, "ins (id, name)", _RVMDB_INT, &id, _RVMDB_STRING, len, name,
              _RVMDB_END) != RVMDB_RC_SUCCESS) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  // Empties ins for the next run: the open transaction is rolled back, or else every row is
  // deleted.
  rvsdb(&db.h_, &db.fb_, in_transaction ? _RVMDB_ROLLBACK : _RVMDB_DELETE_FROM, "ins", _RVMDB_WHERE, "1 = 1");
}

void BM_libpq_prepared_insert(benchmark::State& state) {
  NEED_SERVER
  PGconn* conn = peer_connect(state);
  // The statement named ins is separate from the table ins; it is prepared once, and each pass
  // sends only its two parameter texts.
  PQclear(PQprepare(conn, "ins", "INSERT INTO ins (id, name) VALUES ($1, $2)", 2, nullptr));
  bool in_transaction = state.range(0) == 1;
  if (in_transaction) PQclear(PQexec(conn, "BEGIN"));
  int id = 0;
  for (auto _ : state) {
    ++id;
    char key[16], name[32];
    std::snprintf(key, sizeof key, "%d", id);
    std::snprintf(name, sizeof name, "name %d", id);
    const char* params[] = {key, name};
    PGresult* r = PQexecPrepared(conn, "ins", 2, params, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) state.SkipWithError("insert failed");
    PQclear(r);
  }
  // The same cleanup as the rvsdb run, so the two leave ins in the same state.
  PQclear(PQexec(conn, in_transaction ? "ROLLBACK" : "DELETE FROM ins"));
  PQfinish(conn);
}

BENCHMARK(BM_rvsdb_point_select)->UseRealTime()->MinTime(2);
BENCHMARK(BM_libpq_exec_point_select)->UseRealTime()->MinTime(2);
BENCHMARK(BM_libpq_prepared_point_select)->UseRealTime()->MinTime(2);
// Fixed counts for the million-row benchmarks: 20 passes for the first row and 3 for the full
// read.
BENCHMARK(BM_rvsdb_first_row_of_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_libpq_first_row_of_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_rvsdb_fetch_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_libpq_single_row_fetch_1m)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_rvsdb_insert)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2);
BENCHMARK(BM_libpq_prepared_insert)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  // Point selects are paired with both libpq peers; the rest are paired one to one.
  return qxbench::run(argc, argv,
                      {{"BM_rvsdb_point_select/min_time:2.000/real_time",
                        "BM_libpq_exec_point_select/min_time:2.000/real_time"},
                       {"BM_rvsdb_point_select/min_time:2.000/real_time",
                        "BM_libpq_prepared_point_select/min_time:2.000/real_time"},
                       {"BM_rvsdb_first_row_of_1m/iterations:20/real_time",
                        "BM_libpq_first_row_of_1m/iterations:20/real_time"},
                       {"BM_rvsdb_fetch_1m/iterations:3/real_time", "BM_libpq_single_row_fetch_1m/iterations:3/real_time"},
                       {"BM_rvsdb_insert/0/min_time:2.000/real_time", "BM_libpq_prepared_insert/0/min_time:2.000/real_time"},
                       {"BM_rvsdb_insert/1/min_time:2.000/real_time", "BM_libpq_prepared_insert/1/min_time:2.000/real_time"}},
                      true);
}
