// One connection of the link: its SQLCA, the engine session and the open
// cursors by number. Calls on one connection are serialized by its mutex.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "qx/sqllink.h"
#include "session.h"

namespace qxvsqi {

class Connection {
 public:
  Connection();
  SQLCA* sqlca() { return &sqlca_; }
  std::mutex& mutex() { return mutex_; }
  bool connected() const { return session_ != nullptr; }

  int connect(std::string_view connect_text, std::string_view database);
  int send(std::string_view statement, int cursor_number, SQLDA** sqlda, const SQLLINK_VALUES* values = nullptr);
  int fetch(int cursor_number, SQLDA** sqlda);
  int free_cursor(int cursor_number);
  void disconnect();

 private:
  int fail(const LinkError& err);
  // Records in the SQLCA whether a transaction is open (SQLCA_TXN_OPEN).
  void note_transaction();
  void succeed(int64_t rows);
  int use_database(std::string_view name);

  SQLCA sqlca_;
  pid_t pid_;  // the process that made the connection
  std::mutex mutex_;
  Engine engine_ = Engine::kSqlite;
  std::unique_ptr<Session> session_;
  std::map<int, std::unique_ptr<Cursor>> cursors_;
};

}  // namespace qxvsqi
