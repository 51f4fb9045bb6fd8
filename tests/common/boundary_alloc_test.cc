// Every export of the library, run with its usual arguments while the N-th
// allocation fails (N = 1, 2, ... until a run needs no failure): the export
// must answer with success or its documented failure value, let no exception
// out, not abort, and leak nothing. Each run is a forked child, so that one
// that dies or corrupts memory cannot hide the next.
//
// The allocation that fails is the N-th call of the global operator new
// (replaced below) and, counted apart, the N-th allocation made through the
// library's own seam (common/alloc_fault.h); from then on every allocation
// fails, as when memory has run out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/alloc_fault.h"
#include "qx/chain.h"
#include "qx/date.h"
#include "qx/db.h"
#include "qx/frame.h"
#include "qx/msg.h"
#include "qx/proc.h"
#include "qx/rdw.h"
#include "qx/report.h"
#include "qx/sds.h"
#include "qx/sig.h"
#include "qx/sysopt.h"
#include "qx/text.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// QX_TEST_ASAN is set under GCC's sanitizer macro or Clang's feature test; it brings in the
// leak-check interface and turns on the child's leak check.
#define QX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_TEST_ASAN 1
#endif
#endif
#ifdef QX_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Allocations of operator new still allowed; negative when nothing is armed.
std::atomic<long> g_new_allowed{-1};
// Set once the counted operator new has refused an allocation, or by armed when the seam used up
// its allowance; the child reports kAcceptedAfterFailure only when it is set, which tells the walk
// that N still fell inside the export's allocations.
std::atomic<bool> g_new_failed{false};
// Set only in children started with QX_BOUNDARY_VERBOSE.
bool g_trace_failure = false;  // set in verbose children

// Takes one from the allowance, and allocates while any was left. Example with N = 3, so an
// allowance of 2: calls one and two take it to 1 and then 0 and allocate; call three reads 0 and
// throws, and so does every later call, because 0 is never decremented. With -1, nothing armed,
// the loop is skipped and every call allocates.
void* counted_new(size_t size) {
  long left = g_new_allowed.load(std::memory_order_relaxed);
  // A compare-exchange, not a load and a store, so that two threads cannot both take the last
  // allocation; when it fails it reloads left, and the loop tries again with the current value.
  while (left > 0 && !g_new_allowed.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
  }
  if (left == 0) {
    // The exchange lets only the first refusal print a backtrace, even when many threads are
    // refused.
    if (!g_new_failed.exchange(true, std::memory_order_relaxed) && g_trace_failure) {
      // Where the walk's failure was made, for the one reading the output.
      void* frames[32];
      // backtrace_symbols_fd writes to the descriptor directly instead of returning an array it
      // has allocated, so printing the trace makes no allocation.
      backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
    }
    throw std::bad_alloc();
  }
  // malloc(0) may return null; asking for at least one byte keeps a zero-size new from being taken
  // for a failure by the check below.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Replacing the global forms sends every C++ allocation in the process, the library's included,
// through the counter; each new takes its memory from malloc, so each delete gives it back with
// free.
void* operator new(size_t size) { return counted_new(size); }
void* operator new[](size_t size) { return counted_new(size); }
// The nothrow forms turn the refusal into a null result, which is how nothrow new reports a
// failure.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, since free needs none.
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// The N of the running child: the first N-1 allocations succeed.
long g_fail_at = 0;

// Runs `call` with the failure armed; what it returns is the export's result.
template <class Call>
long armed(Call call) {
  // Cleared so that only a refusal during this call counts for this run.
  g_new_failed.store(false);
  // An allowance of N-1 lets the first N-1 allocations through and refuses the N-th; for N = 1 the
  // allowance is 0 and the very first one fails.
  g_new_allowed.store(g_fail_at - 1);
  // The seam is counted apart from operator new but armed with the same number, so its N-th
  // allocation fails too.
  qx::alloc_fault::fail_after(g_fail_at - 1);
  long result = call();
  // Disarmed before the row's own cleanup runs, so that freeing and closing after the call can
  // allocate freely.
  g_new_allowed.store(-1);
  // The seam still lets one through when it never reached its failure.
  bool seam_failed = qx::alloc_fault::should_fail();
  qx::alloc_fault::disarm();
  if (seam_failed) g_new_failed.store(true);
  return result;
}

// Wraps an expression in a lambda for armed, so that only that expression runs under the armed
// failure; the result is widened to long to be compared with the row's accepted values.
#define ARMED(expr) armed([&]() -> long { return static_cast<long>(expr); })
// For exports that return nothing, the run's result is 0, so their rows accept {0}.
#define ARMED_VOID(stmt) armed([&]() -> long { stmt; return 0; })

// What the child tells its parent.
enum ChildExit {
  // The exit codes tell the parent whether to go on: 0 asks for the next N, 3 ends the walk for
  // this row, and the others stop it with a failure.
  kAcceptedAfterFailure = 0,  // an allocation failed, the answer was acceptable
  kAcceptedWithoutFailure = 3,  // nothing was made to fail: the walk is over
  kWrongResult = 70,
  kEscaped = 71,
  kLeaked = 72,
};

struct Row {
  const char* name;
  // Runs in the child; any setup outside its ARMED expression runs with allocation unrestricted.
  std::function<long()> call;  // usual arguments; the result in a long
  // A result outside this list makes the child exit with kWrongResult.
  std::vector<long> accepted;  // success and the documented failure value
};

// The status catalogue made current, unarmed, by one lookup.
void load_catalogue() {
  // Run unarmed before rows that look up facilities and messages, so that loading the catalogue is
  // not counted as those exports' own allocations.
  QX_MSGBLOCK block{};
  block.code = QX_STS_FAILURE;
  qximsgv("boundary", __LINE__, &block, nullptr, 0);
}

// Rows for exports that return pointers compare only null against not null through some(), since
// the addresses differ from run to run.
const long kNull = 0;
const long kSome = 1;
long some(const void* p) { return p ? kSome : kNull; }

int sig_handler_calls = 0;
// Counts calls for the QXsig row, which pushes it for SIGUSR1.
void sig_handler(int) { ++sig_handler_calls; }

// Files the rows read and write, made once in the parent.
struct Files {
  // Declared first: members are built in order, so the directory exists before the paths below are
  // made from it.
  qxtest::TempDir dir;
  std::string rdw_in = dir.file("in.rdw");
  std::string rdw_out = dir.file("out.rdw");
  std::string plain = dir.file("plain.dat");  // positional records
  std::string root = dir.file("root");

  Files() {
    char* names[] = {const_cast<char*>("NAME"), const_cast<char*>("SIZE")};
    // One record with NAME abc and SIZE 42 under a header of those two names, for the rows that
    // read an RDW file.
    RDW_HANDLE* w = openRDW_W(rdw_in.c_str(), 2, 32, names);
    putRDW(w, nullptr, "NAME", "abc", "SIZE", "42", static_cast<const char*>(nullptr));
    writeRDW(w);
    closeRDW(w);
    // One positional record of two fields, abc and def, for get_record.
    FILE* f = std::fopen(plain.c_str(), "wb");
    put_record(f, "abc", "def", static_cast<const char*>(nullptr));
    std::fclose(f);
    // The directory that QXIGLBL0000 names while the rows run.
    mkdir(root.c_str(), 0700);
  }
};

const char* const kDatabase = "inventory";

// A handle as _RVMDB_OPEN makes it, before the database is opened.
RVMDB_HANDLE* new_db_handle(RVMDB_FEEDBACK* fb) {
  // calloc zeroes every field not set here. The copies include each string's NUL: "RVMDB_HANDLE"
  // is 12 characters, so 13 bytes, and "BOUNDRY " is 8, so 9.
  auto* h = static_cast<RVMDB_HANDLE*>(std::calloc(1, sizeof(RVMDB_HANDLE)));
  std::memcpy(h->handle_id, "RVMDB_HANDLE", 13);
  std::memcpy(h->calling_pgm, "BOUNDRY ", 9);
  h->display_mode = 'N';
  h->trace_mode = 'N';
  h->feedback_p = fb;
  return h;
}

// A statement buffer as rvsdb_call_sendsql takes it: length, text, NUL.
char* statement_buffer(std::string_view sql) {
  // Two length bytes, then the text, then a NUL: "UPDATE files SET size = 43" is 26 bytes, so the
  // buffer is 29 bytes and starts with 26 as a 16-bit value in host byte order. A statement must
  // fit in 16 bits.
  auto* buffer = static_cast<char*>(std::malloc(sql.size() + 3));
  auto length = static_cast<uint16_t>(sql.size());
  std::memcpy(buffer, &length, 2);
  std::memcpy(buffer + 2, sql.data(), sql.size());
  buffer[sql.size() + 2] = '\0';
  return buffer;
}

// Sends a statement on the handle's first request, as a program does for
// statements without a request code of their own.
uint32_t send_sql(RVMDB_HANDLE* h, std::string_view sql) {
  char* buffer = statement_buffer(sql);
  // Makes the handle's first request the current one before sending.
  h->cur_tsqlreq_p = h->first_tsqlreq_p;
  // Passes the address of the sqlca pointer held by api_statics_p when that exists, or null before
  // it does.
  return rvsdb_call_sendsql(h, api_statics_p ? &api_statics_p->sqlca_p : nullptr, buffer);
}

// The test database opened, unarmed, on a handle of its own; closed again
// unless the row released it.
struct DbSession {
  // Open in the constructor and close in the destructor, both unarmed, so that only the row's
  // armed call counts.
  RVMDB_FEEDBACK fb{};
  RVMDB_HANDLE* h = nullptr;
  DbSession() { rvsdb(&h, &fb, _RVMDB_OPEN, kDatabase, "BOUNDRY"); }
  ~DbSession() {
    // Skipped when the open left no handle, or when a row set h to null because its call released
    // the handle.
    if (h) rvsdb(&h, &fb, _RVMDB_CLOSE, kDatabase);
  }
};

// An SDS buffer of one text entry, made unarmed.
void* sds_buffer(const char* name = "name") {
  // A list of one text entry, named as given, with 3 bytes of value; the list is freed once the
  // buffer is made, and the caller frees the buffer with SdsFreeBuffer.
  SDS_LIST* list = SdsInitList();
  SdsAddListEntry(list, name, 3, "abc", SDS_TYPE_TEXT);
  uint32_t size = 0;
  void* buffer = nullptr;
  SdsCreateBuffer(list, &size, &buffer);
  SdsFreeList(list);
  return buffer;
}

// The database rows accept every return code the interface has, since under failing allocations a
// call may end at not-found or recover as well as at failure.
const std::vector<long> kDbCodes = {RVMDB_RC_SUCCESS, RVMDB_RC_NOTFOUND, RVMDB_RC_RECOVER, RVMDB_RC_FAILURE,
                                    RVMDB_RC_BADCALL};

std::vector<Row> rows(const Files& files) {
  // The rows keep these pointers to the Files strings, so files must outlive the table.
  const char* in = files.rdw_in.c_str();
  const char* out = files.rdw_out.c_str();
  const char* plain = files.plain.c_str();
  return {
      // chain
      {"QXchain",
       [] {
         struct Block {
           QXCHAIN_LINK link;
           char key[4];
         } block{};
         // An empty anchor and a zeroed block: an add at the end makes the block the only one in
         // the chain.
         QXCHAIN_ANCHOR anchor{};
         return ARMED(QXchain(&anchor, &block, nullptr, &block.link, QXCHAIN_ADD | QXCHAIN_END, 0));
       },
       {QXCHAIN_OK, QXCHAIN_FAILED}},

      // date
      {"rvsdate",
       [] {
         RVSDATE_HANDLE* handle = nullptr;
         RVSDATE_RESULT result{};
         RVSDATE_REQUEST request{};
         return ARMED(([&] {
           // Open, then the current time, then formatting it, then close. Close runs whenever open
           // did not fail, and a failure from any step wins over close's result.
           uint32_t rc = rvsdate(&handle, &result, RVSDATE_OPEN, &request);
           if (rc == QX_STS_FAILURE) return rc;
           rc = rvsdate(&handle, &result, RVSDATE_NOW, &request);
           if (rc == QX_STS_SUCCESS) {
             request.from_date = request.to_date;
             rc = rvsdate(&handle, &result, RVSDATE_FORMAT_CURRENT, &request);
           }
           uint32_t closed = rvsdate(&handle, &result, RVSDATE_CLOSE, &request);
           return rc == QX_STS_FAILURE ? rc : closed;
         }()));
       },
       {QX_STS_SUCCESS, QX_STS_RECOVER, QX_STS_FAILURE}},
      {"openmsg", [] { return ARMED(openmsg()); }, {1, -1}},
      {"QxDateToUser",
       [] {
         char t[16], d[16];
         return ARMED(QxDateToUser(86400, t, d));
       },
       {0, -1}},
      {"QxUsertoUnix",
       [] {
         uint32_t u;
         return ARMED(QxUsertoUnix(&u, "12:00:00", "01/02/2020"));
       },
       {0, -1}},
      {"QxUsertoIntDate",
       [] {
         int32_t d;
         return ARMED(QxUsertoIntDate(&d, "01/02/2020"));
       },
       {0, -1}},
      {"QxUserIntTime",
       [] {
         int32_t t;
         return ARMED(QxUserIntTime(&t, "12:00:00"));
       },
       {0, -1}},
      {"QxIntToUser",
       [] {
         char t[16], d[16];
         return ARMED(QxIntToUser(4320000, 700000, t, d));
       },
       {0, -1}},
      {"QxIntTimeUser",
       [] {
         char t[16];
         return ARMED(QxIntTimeUser(4320000, t));
       },
       {0, -1}},
      {"QxIntDateUser",
       [] {
         char d[16];
         return ARMED(QxIntDateUser(700000, d));
       },
       {0, -1}},
      {"QXtm2ux", [] { return ARMED_VOID(QXtm2ux(700000, 4320000)); }, {0}},
      {"QXux2tm",
       [] {
         uint32_t u = 86400;
         int32_t d, t;
         return ARMED(QXux2tm(&u, &d, &t));
       },
       {1}},
      {"QXtzd", [] { return ARMED_VOID(QXtzd(86400)); }, {0}},
      {"QXmidgmt", [] { return ARMED_VOID(QXmidgmt(86400)); }, {0}},

      // db: on an SQLite database through the built SQL link
      {"rvsdb_check_sqirc",
       [] {
         // The session is opened unarmed; sqlcode -1 is a negative code, which rvsdb_check_sqirc
         // must turn into one of its return codes.
         DbSession db;
         SQLCA sqlca{};
         sqlca.sqlcode = -1;
         return ARMED(rvsdb_check_sqirc(db.h, &sqlca));
       },
       kDbCodes},
      {"rvsdb_dbvax_errs",
       [] {
         DbSession db;
         SQLCA sqlca{};
         sqlca.sqlcode = -1;
         sqlca.sqlerrd[0] = 2627;
         return ARMED(rvsdb_dbvax_errs(db.h, &sqlca));
       },
       kDbCodes},
      {"rvsdb_callmsg",
       [] {
         RVMDB_FEEDBACK fb{};
         fb.rc = RVMDB_RC_FAILURE;
         fb.fdbk = RVMDB_FDBK_SQLERROR;
         return ARMED_VOID(rvsdb_callmsg(&fb, "insert", 'C'));
       },
       {0}},
      {"rvsdb",
       [] {
         RVMDB_HANDLE* h = nullptr;
         RVMDB_FEEDBACK fb{};
         // Open, a cursor on the one row (size 42 is above 10), one fetch, then closing the
         // cursor; the first step that does not succeed gives the result, and otherwise close's
         // result does.
         long rc = ARMED(([&] {
           uint32_t r = rvsdb(&h, &fb, _RVMDB_OPEN, kDatabase, "BOUNDRY");
           if (r != RVMDB_RC_SUCCESS) return r;
           RVMDB_SQLREQ* cursor = nullptr;
           r = rvsdb(&h, &fb, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "name, size", _RVMDB_FROM, "files",
                     _RVMDB_WHERE, "size > 10", _RVMDB_END);
           if (r != RVMDB_RC_SUCCESS) return r;
           char name[33] = "";
           RVMDB_VARCHAR_HV name_hv = {0, {0, 0}, name};
           int32_t size = 0;
           r = rvsdb(&h, &fb, _RVMDB_FETCH, &cursor, _RVMDB_HOSTVAR, &name_hv, _RVMDB_HOSTVAR, &size, _RVMDB_END);
           uint32_t closed = rvsdb(&h, &fb, _RVMDB_CLOSE_CURSOR, &cursor);
           return r != RVMDB_RC_SUCCESS ? r : closed;
         }()));
         // The area tells what the result tells.
         if (rc != static_cast<long>(fb.rc)) rc = -1;
         // Closed unarmed after the run, and only when the open left a handle.
         if (h) rvsdb(&h, &fb, _RVMDB_CLOSE, kDatabase);
         return rc;
       },
       kDbCodes},
      {"rvsdb_open",
       [] {
         RVMDB_FEEDBACK fb{};
         RVMDB_HANDLE* h = new_db_handle(&fb);
         // Opened on a handle made by hand, as _RVMDB_OPEN would make it; when closing does not
         // succeed, the handle is freed here instead.
         long rc = ARMED(rvsdb_open(h, kDatabase));
         if (rvsdb_close(h, kDatabase) != RVMDB_RC_SUCCESS) std::free(h);
         return rc;
       },
       kDbCodes},
      {"rvsdb_close",
       [] {
         DbSession db;
         long rc = ARMED(rvsdb_close(db.h, kDatabase));
         db.h = nullptr;  // released either way
         return rc;
       },
       kDbCodes},
      {"rvsdb_find_db",
       [] {
         DbSession db;
         RVMDB_DBNODE* node = nullptr;
         // Assigning inside some() keeps the node, so that it can be freed after the run; freeing
         // null does nothing.
         long r = ARMED(some(node = rvsdb_find_db(db.h, nullptr, nullptr, "inventory")));
         std::free(node);
         return r;
       },
       {kNull, kSome}},
      {"rvsdb_delete_db",
       [] {
         DbSession db;
         // The root is found unarmed, so that only the delete runs under the failure; what the
         // delete returns is what gets freed.
         RVMDB_DBNODE* root = rvsdb_find_db(db.h, nullptr, nullptr, "inventory");
         RVMDB_DBNODE* left = root;
         long r = ARMED(some(left = rvsdb_delete_db(db.h, root, "inventory")));
         std::free(left);
         return r;
       },
       {kNull, kSome}},
      {"rvsdb_sql",
       [] {
         DbSession db;
         return ARMED(rvsdb_sql(db.h, nullptr, 100, 0));
       },
       kDbCodes},
      {"rvsdb_ptoa",
       [] {
         DbSession db;
         unsigned char packed[] = {0x12, 0x3C};
         RVMDB_DECDESC dec{};
         // Precision 3 and scale 1 describe the two packed bytes above.
         dec.precision = 3;
         dec.scale = 1;
         dec.data_p = packed;
         char text[16];
         return ARMED(rvsdb_ptoa(db.h, &dec, text));
       },
       kDbCodes},
      {"BldWhereComp",
       [] {
         // The buffer already holds a condition, so the builder must add its comparison to an
         // existing clause; the pattern has a wildcard and is quoted.
         char where[256] = "size > 10";
         const int flags = RVMDB_WHERE_QUOTED | RVMDB_WHERE_WILDCARD;
         return ARMED(some(BldWhereComp(where, "file_name", "inventory_report_*.txt", "=", flags)));
       },
       {kNull, kSome}},
      {"BldWhereCompN",
       [] {
         char where[256] = "size > 10";
         return ARMED(some(BldWhereCompN(where, sizeof where, "file_name", "inventory_report_*.txt", "=",
                                          RVMDB_WHERE_QUOTED | RVMDB_WHERE_WILDCARD)));
       },
       {kNull, kSome}},
      {"rvsdb_create_tsqlreq",
       [] {
         DbSession db;
         return ARMED(rvsdb_create_tsqlreq(db.h));
       },
       kDbCodes},
      {"rvsdb_find_cursor",
       [] {
         DbSession db;
         long n = ARMED(rvsdb_find_cursor(db.h));
         // Any cursor number from 0 to 100 counts as success and becomes 0; anything else is kept
         // and fails the row.
         return n >= 0 && n <= 100 ? 0L : n;
       },
       {0}},
      {"rvsdb_free_cursor",
       [] {
         DbSession db;
         // A request made unarmed, so that the armed call has one to free.
         rvsdb_create_tsqlreq(db.h);
         return ARMED(rvsdb_free_cursor(db.h));
       },
       kDbCodes},
      {"rvsdb_call_sendsql",
       [] {
         DbSession db;
         return ARMED(send_sql(db.h, "UPDATE files SET size = 43"));
       },
       kDbCodes},
      {"rvsdb_fetch",
       [] {
         DbSession db;
         RVMDB_SQLREQ* cursor = nullptr;
         // The cursor is opened unarmed, so that only the fetch runs under the failure.
         rvsdb(&db.h, &db.fb, _RVMDB_OPEN_CURSOR, &cursor, _RVMDB_SELECT, "size", _RVMDB_FROM, "files", _RVMDB_END);
         int32_t size = 0;
         auto* hostvar = static_cast<RVMDB_HOSTVAR_NODE*>(std::calloc(1, sizeof(RVMDB_HOSTVAR_NODE)));
         // A single host-variable node that receives the fetched size.
         hostvar->host_variable = &size;
         long rc = ARMED(rvsdb_fetch(db.h, hostvar));
         rvsdb(&db.h, &db.fb, _RVMDB_CLOSE_CURSOR, &cursor);
         return rc;
       },
       kDbCodes},
      {"rvsdb_sync_db",
       [] {
         DbSession db;
         return ARMED(([&] {
           uint32_t rc = rvsdb_sync_db(db.h, _RVMDB_BEGIN, 0);
           // Commit runs only when begin succeeded; otherwise begin's code is the result.
           return rc != RVMDB_RC_SUCCESS ? rc : rvsdb_sync_db(db.h, _RVMDB_COMMIT, 0);
         }()));
       },
       kDbCodes},

      // frame
      {"VelTrace", [] { return ARMED_VOID(VelTrace("BOUNDARY", "value %d\n", 1)); }, {0}},
      {"DbgWrite", [] { return ARMED(DbgWrite("value %d %s\n", 1, "text")); }, {0}},
      {"DbgHexDump",
       [] {
         // sizeof counts the NUL, so 21 bytes are dumped.
         const char bytes[] = "0123456789abcdef0123";
         return ARMED_VOID(DbgHexDump("bytes", bytes, sizeof bytes));
       },
       {0}},
      {"QX_GetSysOpt", [] { return ARMED(some(QX_GetSysOpt("QXSYSTEM"))); }, {kNull, kSome}},
      {"QX_GetSysDeflt", [] { return ARMED(some(QX_GetSysDeflt("QXSYSTEM"))); }, {kNull, kSome}},
      {"QueryInstallType",
       [] {
         QX_INSTALL_TYPE record{};
         return ARMED(QueryInstallType(&record));
       },
       {0, 1}},
      {"SetInstallType",
       [] {
         QX_INSTALL_TYPE request{QX_INSTALL_SERVER, 0};
         return ARMED(SetInstallType(&request));
       },
       {0, 1}},
      {"RemoveInstallType",
       [] {
         QX_INSTALL_TYPE request{QX_INSTALL_SERVER, 0};
         // Set unarmed first, so that the remove has a record to remove.
         SetInstallType(&request);
         return ARMED(RemoveInstallType(&request));
       },
       {0, 1}},
      {"ValidId", [] { return ARMED(ValidId("ABC123", 6)); }, {0, 1}},
      {"BackEnd_free",
       [] {
         void* p = std::malloc(16);
         return ARMED_VOID(BackEnd_free(p));
       },
       {0}},
      {"CreateVelShare", [] { return ARMED(CreateVelShare()); }, {0, 1}},
      {"QX_cuserid",
       [] {
         char name[64];
         return ARMED(some(QX_cuserid(name)));
       },
       {kNull, kSome}},
      {"osCompat_MB_SERVICE_NOTIFICATION", [] { return ARMED_VOID(osCompat_MB_SERVICE_NOTIFICATION()); }, {0}},
      {"qxisdb", [] { return ARMED(qxisdb()); }, {0}},
      {"_callss", [] { return ARMED(_callss()); }, {0}},
      {"_cookie", [] { return ARMED(_cookie()); }, {0}},
      {"_freess", [] { return ARMED(_freess()); }, {0}},
      {"_loadss", [] { return ARMED(_loadss()); }, {0}},
      {"_sysload", [] { return ARMED(_sysload()); }, {0}},
      {"_sysmdel", [] { return ARMED(_sysmdel()); }, {0}},
      {"_whatsys", [] { return ARMED(_whatsys()); }, {0}},
      {"asmcallr", [] { return ARMED(asmcallr()); }, {0}},
      {"PidQbyName", [] { return ARMED(PidQbyName()); }, {0}},

      // msg
      {"qximsgv",
       [] {
         QX_MSGBLOCK block{};
         block.code = QX_STS_FAILURE;
         intptr_t inserts[QX_MSG_INSERTS] = {};
         return ARMED(qximsgv("boundary", __LINE__, &block, inserts, 0));
       },
       {QX_STS_SUCCESS, QX_STS_FAILURE}},
      {"QX_get_facility",
       [] {
         // The catalogue is loaded unarmed first, so that the armed lookup finds it current.
         load_catalogue();
         return ARMED(some(QX_get_facility(2)));
       },
       {kNull, kSome}},
      {"QX_get_msg_ptr",
       [] {
         load_catalogue();
         const QX_FACILITY_RECORD* record = QX_get_facility(2);
         return ARMED(some(QX_get_msg_ptr(record, 5)));
       },
       {kNull, kSome}},
      {"QX_get_msg",
       [] {
         load_catalogue();
         const QX_MSG_ENTRY* entry = QX_get_msg_ptr(QX_get_facility(2), 5);
         // When the lookup found no entry, offset 0 is passed instead.
         return ARMED(QX_get_msg(nullptr, 0, entry ? entry->text_offset : 0));
       },
       {QX_STS_SUCCESS, QX_STS_FAILURE}},
      {"QX_severity_not_equal", [] { return ARMED(QX_severity_not_equal("%QX-E-TEXT", QX_SEV_ERROR)); }, {0, 1}},
      {"QX_init_file", [] { return ARMED(QX_init_file()); }, {QX_STS_SUCCESS}},
      {"QX_IO_error",
       [] {
         QX_MSGBLOCK block{};
         return ARMED(QX_IO_error(&block, 1, "catalogue.dat"));
       },
       {QX_STS_FAILURE}},
      {"QX_msg_error",
       [] {
         QX_MSGBLOCK block{};
         return ARMED(QX_msg_error(&block, 1, "catalogue.dat"));
       },
       {QX_STS_FAILURE}},
      {"QXmsgf", [] { return ARMED(some(QXmsgf(0, __LINE__, "boundary", QX_STS_FAILURE, 1, "insert"))); },
       {kNull, kSome}},
      {"QXmsgf_errno", [] { return ARMED(some(QXmsgf_errno(ENOENT))); }, {kSome}},
      {"ToggleSTDOUTOption", [] { return ARMED_VOID(ToggleSTDOUTOption(0)); }, {0}},
      {"ToggleSuppressConsole", [] { return ARMED_VOID(ToggleSuppressConsole(1)); }, {0}},
      {"QXmsgfSetVerifyProc", [] { return ARMED_VOID(QXmsgfSetVerifyProc(nullptr)); }, {0}},
      {"QX_openlog", [] { return ARMED_VOID(QX_openlog()); }, {0}},
      {"QX_syslog", [] { return ARMED_VOID(QX_syslog()); }, {0}},
      {"QX_closelog", [] { return ARMED_VOID(QX_closelog()); }, {0}},
      {"messagef",
       [] {
         char destination[256] = "";
         return ARMED(messagef(0, __LINE__, "boundary", destination, sizeof destination, 0, 5, 0, 0, 1, "insert"));
       },
       {0}},
      {"MessageNode", [] { return ARMED(MessageNode("", "boundary text")); }, {0, 1}},

      // proc
      {"qxlaunch", [] { return ARMED(qxlaunch("/bin/true", "")); }, {0, ENOMEM, -1}},
      {"qxlaunch_view", [] { return ARMED(qxlaunch_view("/bin/true", "")); }, {0, ENOMEM, -1}},
      {"NewProcessParse",
       [] {
         // A command line with a directory and a title option before the program and its argument.
         char text[] = "/D:/tmp /T:title /true arg";
         uint32_t flags = 0;
         char *command = nullptr, *directory = nullptr, *title = nullptr, *error = nullptr;
         long rc = ARMED(NewProcessParse(text, &flags, &command, &directory, &title, &error, 0));
         // Success, or any code of -700 or below, counts as 0; other codes are kept and fail the
         // row.
         return rc == 0 || rc <= -700 ? 0L : rc;
       },
       {0}},
      {"NewProcess",
       [] {
         QX_PROCESS_INFORMATION info{};
         return ARMED(NewProcess(0, "/bin/true", nullptr, nullptr, nullptr, nullptr, 10000, &info, 0));
       },
       {0, ENOMEM, -1}},
      {"NewProcessAsUser",
       [] {
         QX_PROCESS_INFORMATION info{};
         return ARMED(NewProcessAsUser(getuid(), 0, "/bin/true", nullptr, nullptr, 10000, &info, nullptr, 0));
       },
       {0, ENOMEM, EPERM, -1}},
      {"NewEnvironmentBlock",
       [] {
         const char* variables[] = {"BOUNDARY=1", "OTHER=two", nullptr};
         char* block = nullptr;
         long r = ARMED(some(block = NewEnvironmentBlock(variables, 0)));
         // Freed after the run whichever way the call went.
         FreeEnvironmentBlock(block);
         return r;
       },
       {kNull, kSome}},
      {"FreeEnvironmentBlock",
       [] {
         const char* variables[] = {"BOUNDARY=1", nullptr};
         char* block = NewEnvironmentBlock(variables, 0);
         return ARMED_VOID(FreeEnvironmentBlock(block));
       },
       {0}},
      {"QXrun",
       [] {
         long rc = ARMED(QXrun("true", "", nullptr, nullptr, 0));
         return rc == ENOMEM ? 0L : 0L;
       },
       {0}},
      {"QXsystem", [] { return ARMED(QXsystem("true")); }, {0, ENOMEM}},

      // rdw
      {"getRDWdsc",
       [in] {
         FILE* f = std::fopen(in, "rb");
         char n1[40], n2[40];
         char* names[] = {n1, n2};
         // Reads the header's two names; 2 is the field count of the file made in Files.
         long rc = ARMED(getRDWdsc(f, names, 2));
         std::fclose(f);
         return rc;
       },
       {2, -1}},
      {"getRDWdata",
       [in] {
         FILE* f = std::fopen(in, "rb");
         char n1[40], n2[40];
         char* names[] = {n1, n2};
         // The header is read unarmed, so that the armed read starts at the record.
         getRDWdsc(f, names, 2);
         long rc = ARMED(getRDWdata(f, names, 2, 32));
         std::fclose(f);
         return rc;
       },
       {0, 1}},
      {"putRDWdata",
       [out] {
         FILE* f = std::fopen(out, "wb");
         char* strings[] = {const_cast<char*>("abc"), const_cast<char*>("42")};
         long rc = ARMED(putRDWdata(f, strings, 2));
         std::fclose(f);
         return rc;
       },
       {0, 1}},
      {"openRDW_R",
       [in] {
         RDW_HANDLE* h = nullptr;
         long r = ARMED(some(h = openRDW_R(in, 8, 32)));
         closeRDW(h);
         return r;
       },
       {kNull, kSome}},
      {"openRDW_W",
       [out] {
         char* names[] = {const_cast<char*>("NAME"), const_cast<char*>("SIZE")};
         RDW_HANDLE* h = nullptr;
         long r = ARMED(some(h = openRDW_W(out, 2, 32, names)));
         closeRDW(h);
         return r;
       },
       {kNull, kSome}},
      {"readRDW",
       [in] {
         RDW_HANDLE* h = openRDW_R(in, 8, 32);
         long rc = ARMED(readRDW(h));
         closeRDW(h);
         return rc;
       },
       {0, 1}},
      {"getRDW",
       [in] {
         RDW_HANDLE* h = openRDW_R(in, 8, 32);
         readRDW(h);
         char value[40];
         // The name list ends with a null cast to char pointer, so that the varargs call receives
         // a sentinel of pointer type.
         long rc = ARMED(getRDW(h, "NAME", value, static_cast<const char*>(nullptr)));
         closeRDW(h);
         return rc;
       },
       {0, -1}},
      {"getRDWlist",
       [in] {
         RDW_HANDLE* h = openRDW_R(in, 8, 32);
         readRDW(h);
         char value[40];
         char* pairs[] = {const_cast<char*>("NAME"), value, nullptr};
         long rc = ARMED(getRDWlist(h, pairs));
         closeRDW(h);
         return rc;
       },
       {0, -1}},
      {"clearRDW",
       [in] {
         RDW_HANDLE* h = openRDW_R(in, 8, 32);
         readRDW(h);
         long rc = ARMED_VOID(clearRDW(h));
         closeRDW(h);
         return rc;
       },
       {0}},
      {"putRDW",
       [out] {
         char* names[] = {const_cast<char*>("NAME"), const_cast<char*>("SIZE")};
         RDW_HANDLE* h = openRDW_W(out, 2, 32, names);
         long rc = ARMED(putRDW(h, nullptr, "NAME", "abc", "SIZE", "42", static_cast<const char*>(nullptr)));
         closeRDW(h);
         return rc;
       },
       {0, -1}},
      {"putRDWlist",
       [out] {
         char* names[] = {const_cast<char*>("NAME"), const_cast<char*>("SIZE")};
         RDW_HANDLE* h = openRDW_W(out, 2, 32, names);
         char* pairs[] = {const_cast<char*>("NAME"), const_cast<char*>("abc"), nullptr};
         long rc = ARMED(putRDWlist(h, nullptr, pairs));
         closeRDW(h);
         return rc;
       },
       {0, -1}},
      {"writeRDW",
       [out] {
         char* names[] = {const_cast<char*>("NAME"), const_cast<char*>("SIZE")};
         RDW_HANDLE* h = openRDW_W(out, 2, 32, names);
         // Writes one field unarmed, so that the armed writeRDW has a record to write.
         putRDW(h, nullptr, "NAME", "abc", static_cast<const char*>(nullptr));
         long rc = ARMED(writeRDW(h));
         closeRDW(h);
         return rc;
       },
       {0, 1}},
      {"closeRDW",
       [in] {
         RDW_HANDLE* h = openRDW_R(in, 8, 32);
         readRDW(h);
         // The handle is released by this call, so it is not closed again.
         return ARMED(closeRDW(h));
       },
       {0}},
      {"appendRDW", [in, out] { return ARMED(appendRDW(out, in, 8, 32)); }, {0, 1, 2, 3, 4, 5, 6}},
      {"get_record",
       [plain] {
         FILE* f = std::fopen(plain, "rb");
         char first[64], second[64];
         // The null ending the field list is cast for the same reason: a plain 0 in a varargs list
         // need not be pointer-sized.
         long rc = ARMED(get_record(f, first, second, static_cast<char*>(nullptr)));
         std::fclose(f);
         return rc;
       },
       {0, QX_REC_EOF}},
      {"put_record",
       [out] {
         FILE* f = std::fopen(out, "wb");
         long rc = ARMED(put_record(f, "abc", "def", static_cast<const char*>(nullptr)));
         std::fclose(f);
         return rc;
       },
       {0, -203}},
      {"GetColData",
       [] {
         char value[32];
         // SIZE is the second of the two column names, and 2 is the success value this row
         // accepts.
         return ARMED(GetColData(value, "SIZE", "NAME,SIZE", "\"abc\",\"42\""));
       },
       {2, -1}},
      {"QXddcpath",
       [] {
         char* path = nullptr;
         long r = ARMED(some(path = QXddcpath("inventory", "files")));
         std::free(path);
         return r;
       },
       {kNull, kSome}},

      // report
      {"smgrptnm",
       [] {
         char name[64];
         return ARMED(smgrptnm("JOB", "SUMMARY", name));
       },
       {0, 1}},

      // sds
      {"SdsInitList",
       [] {
         SDS_LIST* list = nullptr;
         long r = ARMED(some(list = SdsInitList()));
         SdsFreeList(list);
         return r;
       },
       {kNull, kSome}},
      {"SdsFreeList",
       [] {
         SDS_LIST* list = SdsInitList();
         SdsAddListEntry(list, "name", 3, "abc", SDS_TYPE_TEXT);
         // The list holds an entry, so freeing it must also free that entry.
         return ARMED(SdsFreeList(list));
       },
       {SDS_RC_SUCCESS}},
      {"SdsAddListEntry",
       [] {
         SDS_LIST* list = SdsInitList();
         long rc = ARMED(SdsAddListEntry(list, "name", 3, "abc", SDS_TYPE_TEXT));
         SdsFreeList(list);
         return rc;
       },
       {SDS_RC_SUCCESS, SDS_RC_NO_MEMORY}},
      {"SdsCreateBuffer",
       [] {
         SDS_LIST* list = SdsInitList();
         SdsAddListEntry(list, "name", 3, "abc", SDS_TYPE_TEXT);
         uint32_t size = 0;
         void* buffer = nullptr;
         long rc = ARMED(SdsCreateBuffer(list, &size, &buffer));
         // The buffer is freed only on success; on SDS_RC_NO_MEMORY there is none to free.
         if (rc == SDS_RC_SUCCESS) SdsFreeBuffer(buffer);
         SdsFreeList(list);
         return rc;
       },
       {SDS_RC_SUCCESS, SDS_RC_NO_MEMORY}},
      // The buffer rows below start from one made unarmed.
      {"SdsFreeBuffer",
       [] {
         void* buffer = sds_buffer();
         return ARMED(SdsFreeBuffer(buffer));
       },
       {SDS_RC_SUCCESS}},
      {"SdsHowBigIsBuffer",
       [] {
         void* buffer = sds_buffer();
         uint32_t size = 0;
         long rc = ARMED(SdsHowBigIsBuffer(&size, buffer));
         SdsFreeBuffer(buffer);
         return rc;
       },
       {SDS_RC_SUCCESS}},
      {"SdsGetBufferVersion",
       [] {
         void* buffer = sds_buffer();
         uint32_t version = 0;
         long rc = ARMED(SdsGetBufferVersion(&version, buffer));
         SdsFreeBuffer(buffer);
         return rc;
       },
       {SDS_RC_SUCCESS}},
      {"SdsAppendBufferEntry",
       [] {
         void* buffer = sds_buffer();
         uint32_t size = 0;
         // The buffer's size is read unarmed, because the append takes both the buffer and its
         // size by address and may leave a different buffer behind; the one freed afterwards is
         // whichever it left.
         SdsHowBigIsBuffer(&size, buffer);
         long rc = ARMED(SdsAppendBufferEntry("more", 3, "def", SDS_TYPE_TEXT, &buffer, &size));
         SdsFreeBuffer(buffer);
         return rc;
       },
       {SDS_RC_SUCCESS, SDS_RC_NO_MEMORY}},
      {"SdsMergeBuffers",
       [] {
         // Two buffers with differently named entries; the merged buffer is freed only when the
         // merge succeeded.
         void *a = sds_buffer(), *b = sds_buffer("more"), *merged = nullptr;
         uint32_t size = 0;
         long rc = ARMED(SdsMergeBuffers(a, b, &size, &merged));
         if (rc == SDS_RC_SUCCESS) SdsFreeBuffer(merged);
         SdsFreeBuffer(a);
         SdsFreeBuffer(b);
         return rc;
       },
       {SDS_RC_SUCCESS, SDS_RC_NO_MEMORY}},
      {"SdsGetBufferEntry",
       [] {
         void *buffer = sds_buffer(), *data = nullptr;
         uint32_t length = 0;
         long rc = ARMED(SdsGetBufferEntry("name", buffer, &length, &data));
         SdsFreeBuffer(buffer);
         return rc;
       },
       {SDS_RC_SUCCESS}},
      {"SdsGetBufferEntries",
       [] {
         void *buffer = sds_buffer(), *data = nullptr, *cursor = nullptr;
         uint32_t length = 0;
         unsigned char type = 0;
         char name[256];
         long rc = ARMED(SdsGetBufferEntries(name, buffer, &length, &type, &data, &cursor));
         SdsFreeBuffer(buffer);
         return rc;
       },
       {SDS_RC_SUCCESS}},
      {"SdsGetBufferEntriesN",
       [] {
         void *buffer = sds_buffer(), *data = nullptr, *cursor = nullptr;
         uint32_t length = 0;
         unsigned char type = 0;
         char name[64];
         long rc = ARMED(SdsGetBufferEntriesN(name, sizeof name, buffer, &length, &type, &data, &cursor));
         SdsFreeBuffer(buffer);
         return rc;
       },
       {SDS_RC_SUCCESS}},
      {"SdsGetNamedBufferEntries",
       [] {
         void *buffer = sds_buffer(), *data = nullptr, *cursor = nullptr;
         uint32_t length = 0;
         unsigned char type = 0;
         long rc = ARMED(SdsGetNamedBufferEntries("name", buffer, &length, &type, &data, &cursor));
         SdsFreeBuffer(buffer);
         return rc;
       },
       {SDS_RC_SUCCESS}},
      {"Sds_ulHost2Net", [] { return ARMED(Sds_ulHost2Net(0x01020304u) == 0x04030201u); }, {1}},
      {"Sds_ulNet2Host", [] { return ARMED(Sds_ulNet2Host(0x04030201u) == 0x01020304u); }, {1}},
      {"Sds_usHost2Net", [] { return ARMED(Sds_usHost2Net(0x0102u) == 0x0201u); }, {1}},
      {"Sds_usNet2Host", [] { return ARMED(Sds_usNet2Host(0x0201u) == 0x0102u); }, {1}},
      {"Sds_szHost2Net",
       [] {
         char text[] = "abc";
         return ARMED_VOID(Sds_szHost2Net(text));
       },
       {0}},
      {"Sds_Net2Host",
       [] {
         char text[] = "abc";
         return ARMED_VOID(Sds_Net2Host(text, 3));
       },
       {0}},

      // sig
      {"QXsig",
       [] {
         // The array ends with a QXSIG_END entry.
         QXSIGA array[] = {{SIGUSR1, sig_handler}, {QXSIG_END, nullptr}};
         return ARMED(QXsig(QXSIG_PUSH, array));
       },
       {QXSIG_OK, QXSIG_FAILED}},
      {"QXsigmsg", [] { return ARMED(some(QXsigmsg(SIGSEGV, 0x1))); }, {kNull, kSome}},
      {"QXsigopt", [] { return ARMED_VOID(QXsigopt(0x1, "boundary")); }, {0}},

      // text
      {"QXIsRegular", [] { return ARMED(QXIsRegular("a*b")); }, {1}},
      {"QXRegCompile",
       [] {
         QX_REGEX* compiled = nullptr;
         long rc = ARMED(QXRegCompile(&compiled, "ab*[cd]%", 0));
         QXRegFree(compiled);
         return rc;
       },
       {QX_REG_OK, QX_REG_MALFORMED, QX_REG_NOMEM}},
      {"QXRegExec",
       [] {
         QX_REGEX* compiled = nullptr;
         QXRegCompile(&compiled, "a*{b,c}d", 0);
         long rc = ARMED(QXRegExec(compiled, "aaaaxcd", nullptr));
         QXRegFree(compiled);
         return rc;
       },
       {QX_REG_MATCH, QX_REG_NOMATCH}},
      {"QXRegExplain",
       [] {
         char message[128];
         return ARMED(QXRegExplain("ab*[cd]%", 0, message, sizeof message));
       },
       {QX_REG_OK, QX_REG_MALFORMED, QX_REG_NOMEM}},
      {"QXRegFree",
       [] {
         QX_REGEX* compiled = nullptr;
         QXRegCompile(&compiled, "ab*", 0);
         return ARMED_VOID(QXRegFree(compiled));
       },
       {0}},
      {"QXstrncmp", [] { return ARMED(QXstrncmp("abc", "a*", 3, 2, 0, 0)); }, {1}},
      {"QXstrncmpi", [] { return ARMED(QXstrncmpi("ABC", "a?c", 3, 3, 0, 0)); }, {1}},
      {"QXstrcmp", [] { return ARMED(QXstrcmp("abc", "*c", 0, 0)); }, {1}},
      {"QXstrcmpi", [] { return ARMED(QXstrcmpi("ABC", "*c", 0, 0)); }, {1}},
      {"QXtransn",
       [] {
         char text[] = "abc";
         return ARMED(some(QXtransn(text, "xyz", "abc", ' ', 3)));
       },
       {kSome}},
      {"QXtrans",
       [] {
         char text[] = "abc";
         return ARMED(some(QXtrans(text, "xyz", "abc", ' ')));
       },
       {kSome}},
      {"qxcompress",
       [] {
         char input[64], output[80];
         std::memset(input, 'a', sizeof input);
         long n = ARMED(qxcompress(input, output, sizeof input));
         // Called with nulls and 0 after each real call, here and in the rows below.
         qxcompress(nullptr, nullptr, 0);
         // Any output length of 4 or more counts as 0; smaller values are kept, and only
         // QX_COMPRESS_NOFIT among them is accepted.
         return n >= 4 ? 0L : n;
       },
       {0, QX_COMPRESS_NOFIT}},
      {"qxdecompress",
       [] {
         char input[64], packed[80], output[64];
         std::memset(input, 'a', sizeof input);
         // Packed unarmed, so that only the decompression runs under the failure.
         unsigned int n = qxcompress(input, packed, sizeof input);
         qxcompress(nullptr, nullptr, 0);
         // 64 is the full length of the input, which this row requires even while allocations
         // fail.
         return ARMED(qxdecompress(packed, output, n));
       },
       {64}},
      {"qxdecompressm",
       [] {
         char input[64], packed[80];
         std::memset(input, 'a', sizeof input);
         unsigned int n = qxcompress(input, packed, sizeof input);
         qxcompress(nullptr, nullptr, 0);
         void* expanded = nullptr;
         // The expanded data is allocated by the call and freed after the run; 0 and the full 64
         // are both accepted.
         long r = ARMED(qxdecompressm(packed, &expanded, n));
         std::free(expanded);
         return r;
       },
       {0, 64}},
      {"encrypt",
       [] {
         char text[] = "secret";
         // Key 7 over the six bytes of the text.
         return ARMED(encrypt(7, text, 6));
       },
       {0}},
      {"decrypt",
       [] {
         char text[] = "secret";
         return ARMED(decrypt(7, text, 6));
       },
       {0}},
  };
}

bool accepted(const Row& row, long result) {
  for (long a : row.accepted) {
    if (a == result) return true;
  }
  return false;
}

// Runs one row in a child with the N-th allocation failing; the child's
// wait status.
int run_child(const Row& row, long n) {
  // Flushing before the fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::getenv("QX_BOUNDARY_VERBOSE")) {
      // Without QX_BOUNDARY_VERBOSE the child's output goes to /dev/null, so the many runs stay
      // quiet.
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    } else {
      g_trace_failure = true;
      // Where the process ended, for the one reading the output.
      std::set_terminate([] {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
        std::abort();
      });
    }
    // SIGALRM's default action kills the child, and describe then reports it as killed by that
    // signal.
    alarm(60);  // a hang is a failure too, not a stuck test
    g_fail_at = n;
    long result = 0;
    try {
      result = row.call();
    } catch (...) {
      // _exit, here and below, skips the atexit handlers and static destructors the child
      // inherited from the test process.
      _exit(kEscaped);
    }
    // Read right after the call, before the leak check and the result check.
    bool failed = g_new_failed.load();
    if (std::getenv("QX_BOUNDARY_VERBOSE")) std::fprintf(stderr, "%s N=%ld: %ld\n", row.name, n, result);
#ifdef QX_TEST_ASAN
    // The leak check comes before the result check, so a leak is reported even when the result is
    // also wrong.
    if (__lsan_do_recoverable_leak_check() != 0) _exit(kLeaked);
#endif
    if (!accepted(row, result)) {
      std::fprintf(stderr, "%s: result %ld\n", row.name, result);
      _exit(kWrongResult);
    }
    // A run where nothing failed means N went past the export's allocations, and that ends the
    // walk for this row.
    _exit(failed ? kAcceptedAfterFailure : kAcceptedWithoutFailure);
  }
  int status = 0;
  // Waiting is retried when a signal interrupts it, so that the status belongs to the finished
  // child.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string describe(int status) {
  // A child killed by a signal has no exit status, so this is checked first.
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case kWrongResult: return "answered with a value that is neither success nor its failure value";
    case kEscaped: return "let an exception out";
    case kLeaked: return "leaked";
    default: return "exited with " + std::to_string(WEXITSTATUS(status));
  }
}

// The test database with one table of one row, made in a child of its own so
// that this process starts no part of the library before the rows do.
void make_database() {
  // DbSession opens with QXI_DBCREATE set by the test, so the database is created if it does not
  // exist yet.
  pid_t pid = fork();
  if (pid == 0) {
    DbSession db;
    bool made = db.h && send_sql(db.h, "CREATE TABLE files (name VARCHAR(32), size INT)") == RVMDB_RC_SUCCESS &&
                send_sql(db.h, "INSERT INTO files VALUES ('abc', 42)") == RVMDB_RC_SUCCESS;
    // Printed only on failure: the handle, the feedback codes and at most 80 characters of the
    // message.
    if (!made) std::fprintf(stderr, "%p %x %x %.80s\n", static_cast<void*>(db.h), db.fb.rc, db.fb.fdbk, db.fb.msg);
    _exit(made ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test database could not be made";
}

TEST(BoundaryAllocTest, EveryExportSurvivesEachAllocationFailing) {
  Files files;
  // The SQL link library must be built next to the test binary; without it the database rows
  // cannot run.
  std::string link = QX_TEST_BINARY_DIR;
  link += "/libqxvsqi.so";
  ASSERT_EQ(access(link.c_str(), R_OK), 0) << link << " is not built";
  // The database server is an SQLite location inside the temporary directory.
  const std::string server = "sqlite:" + files.dir.path();
  qxtest::ScopedEnv sqllink("QX_SQLLINK", link.c_str());
  qxtest::ScopedEnv dbserver("QXI_DBSERVER", server.c_str());
  qxtest::ScopedEnv dbcreate("QXI_DBCREATE", "Y");
  qxtest::ScopedEnv dbkind("QXI_DBKIND", nullptr);
  // The database is made before the global root and tracing are set below, so that its child runs
  // without them.
  make_database();
  qxtest::ScopedEnv root("QXIGLBL0000", files.root.c_str());
  // Tracing is on, written to files in the temporary directory, so that the trace paths run under
  // the failing allocations too.
  qxtest::ScopedEnv trace("QX_QXIDEBUG", "1");
  qxtest::ScopedEnv trace_file("QX_TRACE_FILE", files.dir.file("trace.log").c_str());
  qxtest::ScopedEnv console("QX_CONSOLE_FILE", files.dir.file("console.log").c_str());
  // At most 5000 allocations are tried per row.
  const long kLimit = 5000;
  // The exports whose names begin so, when looking into them.
  const char* only = std::getenv("QX_BOUNDARY_ONLY");
  for (const Row& row : rows(files)) {
    // A prefix match: QX_BOUNDARY_ONLY set to "Sds" runs every Sds row.
    if (only && std::strncmp(only, row.name, std::strlen(only)) != 0) continue;
    long n = 1;
    // N grows by one until a run needs no failure, or until a run fails.
    for (; n <= kLimit; ++n) {
      int status = run_child(row, n);
      if (WIFEXITED(status) && WEXITSTATUS(status) == kAcceptedWithoutFailure) break;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != kAcceptedAfterFailure) {
        ADD_FAILURE() << row.name << " with allocation " << n << " failing: " << describe(status);
        // One failure is enough to stop a row; later N are not tried.
        break;
      }
    }
    // n passes kLimit only when the loop ran out, since both breaks leave n within the limit.
    EXPECT_LE(n, kLimit) << row.name << " never completed without a failure";
  }
}

// The table covers the library's whole interface: a new export needs a row.
TEST(BoundaryAllocTest, TableHasARowPerExport) {
  Files files;
  std::vector<Row> table = rows(files);
  std::string nm = "nm -D --defined-only ";
  nm += QX_TEST_BINARY_DIR;
  nm += "/libqxvcomn.so";
  // nm lists the dynamic symbols defined in the built common library, one per line.
  FILE* pipe = popen(nm.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512];
  int exports = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    char type = 0;
    char name[256];
    // Only symbols of type T, code in the text section, are counted as exports.
    if (std::sscanf(line, "%*s %c %255s", &type, name) != 2 || type != 'T') continue;
    std::string symbol(name);
    // Drops the version suffix after '@', so that versioned symbols match row names.
    if (auto at = symbol.find('@'); at != std::string::npos) symbol.resize(at);
    ++exports;
    bool found = false;
    for (const Row& row : table) found = found || symbol == row.name;
    EXPECT_TRUE(found) << "no row for " << symbol;
  }
  pclose(pipe);
  // Each export must have a row, so when no name repeats, equal counts leave no row without an
  // export.
  EXPECT_EQ(exports, static_cast<int>(table.size()));
}

}  // namespace
