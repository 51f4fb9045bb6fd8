#include "db/session_turn.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "common/logical.h"
#include "db/session_transactions.h"
#include "db/statics.h"

namespace qx::db {
namespace {

constexpr long kDefaultWaitMs = 10000;
constexpr long kLongestWaitMs = 3600000;

struct Turn {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;  // none: free
  int depth = 0;          // nested calls of the owner
  long wait_ms = kDefaultWaitMs;
  bool abandoned = false;  // the owner ended with a transaction open
};

Turn& turn() {
  static auto* t = new Turn;  // outlives every thread's last call
  return *t;
}

// Whether the link's last call left a transaction open on the connection.
bool transaction_open() {
  const RVMDB_API_STATICS* st = api_statics_p;
  return st && st->sqlca_p && st->sqlca_p->sqlerrd[SQLCA_TXN_OPEN] != 0 && process_state().connected == 'Y';
}

// A thread that ends while it keeps the turn (a transaction it never
// ended) gives the turn up; the next thread rolls that transaction back,
// since nobody can end it any more.
struct ExitWatch {
  bool armed = false;
  ~ExitWatch() {
    if (!armed) return;
    Turn& t = turn();
    std::unique_lock lock(t.mutex);
    if (t.owner != std::this_thread::get_id()) return;
    t.owner = std::thread::id();
    t.depth = 0;
    t.abandoned = true;
    lock.unlock();
    t.released.notify_all();
  }
};
thread_local ExitWatch exit_watch;

}  // namespace

void read_turn_wait() {
  long ms = kDefaultWaitMs;
  if (std::optional<std::string> wait = logical_value("QXI_DBLOCKWAIT")) {
    char* end = nullptr;
    long v = std::strtol(wait->c_str(), &end, 10);
    if (end != wait->c_str() && *end == '\0' && v >= 0 && v <= kLongestWaitMs) ms = v;
  }
  Turn& t = turn();
  std::lock_guard lock(t.mutex);
  t.wait_ms = ms;
}

ConnectionTurn::ConnectionTurn() {
  Turn& t = turn();
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(t.mutex);
  if (t.owner != me) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t.wait_ms);
    if (!t.released.wait_until(lock, deadline, [&] { return t.owner == std::thread::id(); })) return;
    t.owner = me;
  }
  ++t.depth;
  acquired_ = true;
  exit_watch.armed = true;
  if (t.abandoned) {
    t.abandoned = false;
    lock.unlock();
    roll_back_abandoned();
  }
}

ConnectionTurn::~ConnectionTurn() {
  if (!acquired_) return;
  Turn& t = turn();
  std::unique_lock lock(t.mutex);
  if (--t.depth > 0) return;
  // Read while still the owner: nobody else reaches the statics meanwhile.
  if (transaction_open()) return;
  t.owner = std::thread::id();
  lock.unlock();
  t.released.notify_all();
}

}  // namespace qx::db
