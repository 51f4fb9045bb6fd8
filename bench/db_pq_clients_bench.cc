// Many client processes against one PostgreSQL server (QX_TEST_PG): for
// N = 1, 2, 4, 8, 16, 32, N processes each alternate a point SELECT by key
// (through a cursor: open, fetch, close) and a single-row INSERT for a fixed
// time, once through rvsdb and once through libpq with the identical
// statement texts (PQexec). Prints per operation the throughput of all N
// together and the p50/p99 latency, and the rvsdb/libpq throughput ratio.
//   db_pq_clients_bench [--seconds S] [--max N]
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qx/db.h"

namespace {

// Times N forked client processes against one PostgreSQL server, for N = 1, 2, 4, … up to --max.
// prepare first rebuilds the schema. For each N, main calls run_clients twice: once on the rvsdb
// path and once on the libpq path. run_clients forks N children. Each child loops until its
// deadline, recording one latency sample per statement, and then streams its samples back over a
// pipe as a count followed by raw floats. The parent merges the samples from all children, reaps
// each child, and derives throughput and percentiles from the merged vectors. kKeys must match the
// generate_series(1, 10000) row count in prepare.
constexpr int kKeys = 10000;
constexpr const char* kDb = "qxbench_cl";

using Clock = std::chrono::steady_clock;

// A statement adds a sample here only when it completed. Throughput is therefore the merged vector
// length divided by the run time.
struct Latencies {
  std::vector<float> select_us, insert_us;
};

// These are the statement texts for the libpq path. For example, key 42 gives "SELECT name FROM
// keyed WHERE id = 42 " with a trailing space.
std::string select_text(int key) { return "SELECT name FROM keyed WHERE id = " + std::to_string(key) + " "; }
std::string insert_text(int id) {
  return "INSERT INTO ins (id, name) VALUES (" + std::to_string(id) + ", 'name " + std::to_string(id) + "') ";
}

float since_us(Clock::time_point start) {
  return std::chrono::duration<float, std::micro>(Clock::now() - start).count();
}

// Each iteration records two samples: the cursor open, fetch and close together as one select
// sample, and the insert as one insert sample. The function returns false if the open, a fetch or
// an insert fails, and no sample is kept for the failing statement.
bool run_rvsdb(int client, double seconds, Latencies& out) {
  RVMDB_FEEDBACK fb{};
  RVMDB_HANDLE* h = nullptr;
  if (rvsdb(&h, &fb, _RVMDB_OPEN, kDb, "CLIENTS") != RVMDB_RC_SUCCESS) return false;
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  // The seed differs per client index, so clients draw different key sequences. Client 0 seeds 1
  // and client 1 seeds 7920.
  unsigned seed = static_cast<unsigned>(client) * 7919u + 1;
  char name[40];
  // The 40-byte name buffer is bound once as the fetch target and reused on every iteration.
  RVMDB_VARCHAR_HV hv{0, {}, name};
  for (int i = 0; Clock::now() < end; ++i) {
    // The key lies in 1..kKeys, so every select hits exactly one row of keyed.
    int key = static_cast<int>(rand_r(&seed) % kKeys) + 1;
    std::string where = "id = " + std::to_string(key);
    auto start = Clock::now();
    RVMDB_SQLREQ* cursor = nullptr;
    rvsdb(&h, &fb, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "name", _RVMDB_FROM, "keyed", _RVMDB_WHERE,
          where.c_str(), _RVMDB_END);
    if (rvsdb(&h, &fb, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &hv, _RVMDB_END) != RVMDB_RC_SUCCESS) return false;
    rvsdb(&h, &fb, _RVMDB_CLOSE_CURSOR, &cursor);
    out.select_us.push_back(since_us(start));
    // Client 2 at iteration 5 inserts id 20000005, so different clients write disjoint ranges.
    // Because ins has no key, repeated ids are accepted anyway.
    int32_t id = client * 10000000 + i;
    std::string text = "name " + std::to_string(id);
    start = Clock::now();
    if (rvsdb(&h, &fb, _RVMDB_INSERT_INTO, "ins (id, name)", _RVMDB_INT, &id, _RVMDB_STRING,
              static_cast<int>(text.size()), text.c_str(), _RVMDB_END) != RVMDB_RC_SUCCESS) {
      return false;
    }
    out.insert_us.push_back(since_us(start));
  }
  return rvsdb(&h, &fb, _RVMDB_CLOSE, kDb) == RVMDB_RC_SUCCESS;
}

// The loop stops after the first iteration whose select did not return exactly one row or whose
// insert did not report PGRES_COMMAND_OK. Both samples of that iteration are still recorded.
bool run_libpq(int client, double seconds, Latencies& out) {
  PGconn* conn = PQconnectdb(std::getenv("QX_TEST_PG"));
  if (PQstatus(conn) != CONNECTION_OK) return false;
  // The search_path lets the unqualified names keyed and ins resolve into the benchmark schema.
  // The result of this SET is not checked.
  PQclear(PQexec(conn, "SET search_path TO qxbench_cl"));
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  unsigned seed = static_cast<unsigned>(client) * 7919u + 1;
  bool ok = true;
  for (int i = 0; ok && Clock::now() < end; ++i) {
    int key = static_cast<int>(rand_r(&seed) % kKeys) + 1;
    auto start = Clock::now();
    PGresult* r = PQexec(conn, select_text(key).c_str());
    ok = PQntuples(r) == 1;
    PQclear(r);
    out.select_us.push_back(since_us(start));
    start = Clock::now();
    r = PQexec(conn, insert_text(client * 10000000 + i).c_str());
    ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    out.insert_us.push_back(since_us(start));
  }
  PQfinish(conn);
  return ok;
}

// The write is repeated across partial writes. Zero or an error returns false.
bool write_all(int fd, const void* p, size_t n) {
  auto* c = static_cast<const char*>(p);
  while (n) {
    ssize_t w = write(fd, c, n);
    if (w <= 0) return false;
    c += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reaching end of file before n bytes have arrived returns false, which is how a child that died
// early is detected.
bool read_all(int fd, void* p, size_t n) {
  auto* c = static_cast<char*>(p);
  while (n) {
    ssize_t r = read(fd, c, n);
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// The frame is an 8-byte count followed by the floats in host layout. Parent and child are the
// same binary, so the layouts agree.
void send_vector(int fd, const std::vector<float>& v) {
  uint64_t n = v.size();
  write_all(fd, &n, sizeof n);
  write_all(fd, v.data(), n * sizeof(float));
}

bool receive_vector(int fd, std::vector<float>& into) {
  uint64_t n = 0;
  // Counts above 1<<26 (67,108,864 floats) are refused before the vector is resized.
  if (!read_all(fd, &n, sizeof n) || n > (1u << 26)) return false;
  // The new samples are appended, so the samples from every child merge into one vector.
  size_t at = into.size();
  into.resize(at + n);
  return read_all(fd, into.data() + at, n * sizeof(float));
}

struct Outcome {
  double select_per_s = 0, insert_per_s = 0;
  float select_p50 = 0, select_p99 = 0, insert_p50 = 0, insert_p99 = 0;
  bool ok = true;
};

// This is a nearest-rank percentile by truncated index, and it reorders v in place. With 200
// samples and p = 0.99, k = floor(0.99 × 199) = 197. An empty vector gives 0.
float percentile(std::vector<float>& v, double p) {
  if (v.empty()) return 0;
  size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

Outcome run_clients(int n, bool through_rvsdb, double seconds) {
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int c = 0; c < n; ++c) {
    int fds[2];
    // If pipe fails, the loop stops early and only the children already started are measured.
    if (pipe(fds) != 0) break;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      Latencies lat;
      // libpq children get index c + 1000, so their seeds and insert ids differ from those of the
      // rvsdb children.
      bool ok = through_rvsdb ? run_rvsdb(c, seconds, lat)
                              : run_libpq(c + 1000, seconds, lat);
      send_vector(fds[1], lat.select_us);
      send_vector(fds[1], lat.insert_us);
      // The child calls _exit so it neither flushes stdio buffers inherited from the parent nor
      // runs static destructors.
      _exit(ok ? 0 : 1);
    }
    // The parent drops its write end. Once the child's own write end is gone, the read sees end of
    // file instead of blocking.
    close(fds[1]);
    children.push_back(pid);
    pipes.push_back(fds[0]);
  }
  Latencies all;
  Outcome out;
  for (size_t i = 0; i < children.size(); ++i) {
    // A short read or a nonzero exit marks the run as failed, but any samples already received
    // still count.
    if (!receive_vector(pipes[i], all.select_us) || !receive_vector(pipes[i], all.insert_us)) out.ok = false;
    close(pipes[i]);
    int status = 0;
    waitpid(children[i], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.ok = false;
  }
  // This divides by the requested duration, not the measured one. For example, 4 clients × 5000
  // selects over 2 s gives 10000/s.
  out.select_per_s = static_cast<double>(all.select_us.size()) / seconds;
  out.insert_per_s = static_cast<double>(all.insert_us.size()) / seconds;
  out.select_p50 = percentile(all.select_us, 0.50);
  out.select_p99 = percentile(all.select_us, 0.99);
  out.insert_p50 = percentile(all.insert_us, 0.50);
  out.insert_p99 = percentile(all.insert_us, 0.99);
  return out;
}

// The whole setup runs as one multi-statement PQexec. Its result is that of the last statement
// (ANALYZE), or an error if any statement failed.
bool prepare() {
  PGconn* conn = PQconnectdb(std::getenv("QX_TEST_PG"));
  bool ok = PQstatus(conn) == CONNECTION_OK;
  PGresult* r = PQexec(conn,
                       "DROP SCHEMA IF EXISTS qxbench_cl CASCADE; CREATE SCHEMA qxbench_cl; "
                       "CREATE TABLE qxbench_cl.keyed (id integer primary key, name varchar(32)); "
                       "INSERT INTO qxbench_cl.keyed SELECT i, 'name ' || i FROM generate_series(1, 10000) i; "
                       "CREATE TABLE qxbench_cl.ins (id integer, name varchar(32)); ANALYZE qxbench_cl.keyed");
  ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(conn);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2;
  int max_clients = 32;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--max") && i + 1 < argc) {
      max_clients = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--help")) {
      std::printf("usage: db_pq_clients_bench [--seconds S] [--max N]   (QX_TEST_PG names the server)\n");
      return 0;
    } else if (!std::strncmp(argv[i], "--benchmark", 11)) {
      continue;  // the options the other benchmark programs take
    } else {
      std::fprintf(stderr, "db_pq_clients_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  // Without a server, the program prints a note and exits with 0.
  if (!std::getenv("QX_TEST_PG") || !*std::getenv("QX_TEST_PG")) {
    std::printf("no PostgreSQL server: set QX_TEST_PG (scripts/pg-test-cluster.sh)\n");
    return 0;
  }
  // A non-numeric --seconds parses as 0, so it also falls back to 2.
  if (seconds <= 0 || seconds > 600) seconds = 2;
  // These variables are set before any fork, so every rvsdb child inherits them.
  setenv("QX_SQLLINK", QX_BENCH_SQLLINK, 1);
  setenv("QXI_DBSERVER", std::getenv("QX_TEST_PG"), 1);
  if (!prepare()) {
    std::fprintf(stderr, "db_pq_clients_bench: cannot set up the tables\n");
    return 2;
  }
  std::printf("%3s %-6s %12s %9s %9s %12s %9s %9s\n", "N", "via", "select/s", "p50 us", "p99 us", "insert/s",
              "p50 us", "p99 us");
  // With --max 10, the largest N run is 8.
  for (int n = 1; n <= max_clients; n *= 2) {
    Outcome ours = run_clients(n, true, seconds);
    Outcome peer = run_clients(n, false, seconds);
    for (const auto& [via, o] : {std::pair<const char*, const Outcome&>{"rvsdb", ours}, {"libpq", peer}}) {
      std::printf("%3d %-6s %12.0f %9.0f %9.0f %12.0f %9.0f %9.0f%s\n", n, via, o.select_per_s, o.select_p50,
                  o.select_p99, o.insert_per_s, o.insert_p50, o.insert_p99, o.ok ? "" : "  (a client failed)");
    }
    // A ratio above 1 means rvsdb had the higher throughput. The ratio is 0 when the libpq run
    // completed nothing.
    std::printf("    throughput rvsdb/libpq: select %.2f, insert %.2f\n",
                peer.select_per_s > 0 ? ours.select_per_s / peer.select_per_s : 0,
                peer.insert_per_s > 0 ? ours.insert_per_s / peer.insert_per_s : 0);
    std::fflush(stdout);
  }
  return 0;
}
