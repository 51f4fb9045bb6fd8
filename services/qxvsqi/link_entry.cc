// SQLLINK, the link's one entry. A connection is known by the address of
// its SQLCA, which connect stores through word 2 and every later call
// reaches through the same word; unknown addresses are refused, never
// dereferenced as connections.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "connection.h"
#include "common/logical.h"

namespace qxvsqi {
namespace {

constexpr uint16_t kLongStatement = 0xFFFF;

std::mutex registry_mutex;
std::map<SQLCA*, std::shared_ptr<Connection>>& registry() {
  static auto* connections = new std::map<SQLCA*, std::shared_ptr<Connection>>;
  return *connections;
}
// Changes whenever a connection leaves the registry, so that a thread's
// remembered lookup is known to be stale.
std::atomic<uint64_t> registry_generation{0};

// The last lookup of this thread: a fetch loop finds its connection
// without taking the registry lock on every row.
struct RememberedLookup {
  SQLCA* sqlca = nullptr;
  uint64_t generation = 0;
  std::shared_ptr<Connection> connection;
};
thread_local RememberedLookup remembered;

// The connection whose SQLCA the word-2 slot holds, or null. The shared
// pointer keeps it alive through the call even if another thread
// disconnects it meanwhile.
std::shared_ptr<Connection> find_connection(intptr_t w2) {
  if (!w2) return nullptr;
  SQLCA* sqlca = *reinterpret_cast<SQLCA**>(w2);
  uint64_t generation = registry_generation.load(std::memory_order_acquire);
  if (remembered.connection && remembered.sqlca == sqlca && remembered.generation == generation) {
    return remembered.connection;
  }
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(sqlca);
  if (it == registry().end()) return nullptr;
  remembered = {sqlca, generation, it->second};
  return it->second;
}

// A failed connect keeps its SQLCA for the caller to read; it goes at the
// next connect through the same slot or at disconnect.
void drop_connection(SQLCA* sqlca) {
  std::shared_ptr<Connection> gone;
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(sqlca);
  if (it == registry().end()) return;
  gone = std::move(it->second);
  registry().erase(it);
  registry_generation.fetch_add(1, std::memory_order_release);
  if (remembered.sqlca == sqlca) remembered = {};
}

// The connect text of word 4, or one built from the logicals. Kept only for
// the call and never written anywhere.
std::string connect_text(intptr_t w4) {
  if (w4) return reinterpret_cast<const char*>(w4);
  std::optional<std::string> server = qx::logical_value("QXI_DBSERVER");
  std::optional<std::string> user = qx::logical_value("QXI_DBUID");
  std::optional<std::string> password = qx::logical_value("QXI_DBPWD");
  std::string text = server.value_or("");
  text += ',';
  text += user.value_or("qxdb");
  text += ',';
  if (password) text += *password;
  return text;
}

int connect(intptr_t w0, intptr_t w2, intptr_t w3, intptr_t w4) {
  if (!w2) return SQLLINK_RC_BADREQ;
  SQLCA** slot = reinterpret_cast<SQLCA**>(w2);
  if (auto old = find_connection(w2); old && !old->connected()) drop_connection(*slot);
  auto conn = std::make_shared<Connection>();
  Connection* c = conn.get();
  {
    std::lock_guard lock(registry_mutex);
    registry()[c->sqlca()] = std::move(conn);
  }
  *slot = c->sqlca();
  if (w3) *reinterpret_cast<SQLDA**>(w3) = nullptr;
  // The database node starts with its name: 32 characters, NUL-ended when shorter.
  std::string_view database;
  if (w0) {
    const char* name = reinterpret_cast<const char*>(w0);
    database = std::string_view(name, strnlen(name, 32));
  }
  std::string text = connect_text(w4);
  std::lock_guard lock(c->mutex());
  int rc = c->connect(text, database);
  std::memset(text.data(), 0, text.size());
  return rc;
}

int disconnect(intptr_t w2) {
  std::shared_ptr<Connection> c = find_connection(w2);
  if (!c) return SQLLINK_RC_BADREQ;
  {
    std::lock_guard lock(c->mutex());
    c->disconnect();
  }
  drop_connection(*reinterpret_cast<SQLCA**>(w2));
  *reinterpret_cast<SQLCA**>(w2) = nullptr;
  return SQLLINK_RC_OK;
}

// The statement buffer: a 16-bit length, the text, a NUL. A length of
// 0xFFFF says "this or longer": the text then runs to its NUL.
std::string_view statement_of(intptr_t w0) {
  const unsigned char* buffer = reinterpret_cast<const unsigned char*>(w0);
  uint16_t len;
  std::memcpy(&len, buffer, sizeof len);
  const char* text = reinterpret_cast<const char*>(buffer + 2);
  size_t size = len;
  if (len == kLongStatement) size += std::strlen(text + len);
  return std::string_view(text, size);
}

// The values of word 1, when it holds a record that says what it is.
const SQLLINK_VALUES* values_of(intptr_t w1) {
  const auto* values = reinterpret_cast<const SQLLINK_VALUES*>(w1);
  if (!values || std::memcmp(values->id, SQLLINK_VALUES_ID, sizeof values->id) != 0) return nullptr;
  return values->count > 0 && values->value ? values : nullptr;
}

int call(int operation, intptr_t w0, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4) {
  switch (operation) {
    case SQLLINK_CONNECT:
      return connect(w0, w2, w3, w4);
    case SQLLINK_DISCONNECT:
      return disconnect(w2);
    case SQLLINK_CURSORS:
      return SQLLINK_MAX_CURSORS;
    default:
      break;
  }
  std::shared_ptr<Connection> c = find_connection(w2);
  if (!c) return operation == SQLLINK_FREECURSOR ? SQLLINK_RC_NOCURSOR : SQLLINK_RC_BADREQ;
  if (!w4) return SQLLINK_RC_BADREQ;
  int cursor = *reinterpret_cast<const int*>(w4);
  SQLDA** sqlda = reinterpret_cast<SQLDA**>(w3);
  std::lock_guard lock(c->mutex());
  switch (operation) {
    case SQLLINK_SENDSQL:
      if (!w0) return SQLLINK_RC_BADREQ;
      return c->send(statement_of(w0), cursor, sqlda, values_of(w1));
    case SQLLINK_FETCHROW:
      return c->fetch(cursor, sqlda);
    case SQLLINK_FREECURSOR:
      return c->free_cursor(cursor);
    default:
      return SQLLINK_RC_BADREQ;
  }
}

}  // namespace
}  // namespace qxvsqi

extern "C" __attribute__((visibility("default"))) int SQLLINK(int operation, intptr_t w0, intptr_t w1,
                                                             intptr_t w2, intptr_t w3, intptr_t w4) {
  try {
    return qxvsqi::call(operation, w0, w1, w2, w3, w4);
  } catch (...) {
    return SQLLINK_RC_SEVERE8;  // out of memory inside an engine call
  }
}
