// Whose turn it is on the process's one connection. One thread at a time
// runs database calls; a thread whose calls leave a transaction open keeps
// the turn until the transaction ends, so no other thread sees, commits or
// rolls back its uncommitted work. Others wait for the turn without holding
// any lock, at most QXI_DBLOCKWAIT milliseconds.
#pragma once

namespace qx::db {

class ConnectionTurn {
 public:
  // Waits for the turn; acquired() says whether it came in time. The same
  // thread may take it again while holding it.
  ConnectionTurn();
  // Gives the turn up unless the connection is left inside a transaction.
  ~ConnectionTurn();
  ConnectionTurn(const ConnectionTurn&) = delete;
  ConnectionTurn& operator=(const ConnectionTurn&) = delete;

  bool acquired() const { return acquired_; }

 private:
  bool acquired_ = false;
};

// The longest wait for the turn, read from QXI_DBLOCKWAIT when the statics
// are made (default 10000 ms).
void read_turn_wait();

}  // namespace qx::db
