/*
 * Calls the link library's SQLLINK entry with an operation code and five pointer-sized words.
 * LinkClient keeps the SQLCA slot that the link fills on connect and empties on disconnect, and a
 * LinkNode gives a request its SQLDA slot and cursor number. The free functions read values out of
 * the row that a fetch leaves in a node's SQLDA.
 */
#include "db/link_client.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "packed_decimal.h"

namespace qxtest {

SQLLINK_ENTRY sqllink_entry() {
  // The library is opened and looked up once, on the first call; if dlopen fails, every later call
  // gets a null entry.
  static SQLLINK_ENTRY entry = [] {
    void* handle = dlopen(QX_TEST_SQLLINK, RTLD_NOW);
    if (!handle) return SQLLINK_ENTRY{nullptr};
    return reinterpret_cast<SQLLINK_ENTRY>(dlsym(handle, "SQLLINK"));
  }();
  return entry;
}

namespace {

intptr_t word(const void* p) { return reinterpret_cast<intptr_t>(p); }

}  // namespace

LinkClient::~LinkClient() {
  if (connected_) disconnect();
}

int LinkClient::connect(const std::string& text, const std::string& database) {
  char node[32] = {};
  // The database name goes in a zero-filled 32-byte area; an empty name passes 0 instead.
  std::memcpy(node, database.data(), database.size() < sizeof node ? database.size() : sizeof node);
  int rc = sqllink_entry()(SQLLINK_CONNECT, database.empty() ? 0 : word(node), 0, word(&sqlca_), word(&first_.sqlda),
                           word(text.c_str()));
  connected_ = rc == SQLLINK_RC_OK;
  return rc;
}

int LinkClient::cursors() { return sqllink_entry()(SQLLINK_CURSORS, 0, 0, word(&sqlca_), word(&first_.sqlda), 0); }

int LinkClient::disconnect() {
  connected_ = false;
  // The client is marked unconnected before the call, so the destructor does not disconnect again.
  return sqllink_entry()(SQLLINK_DISCONNECT, word("ABRT"), 0, word(&sqlca_), 0, 0);
}

int LinkClient::send(LinkNode& node, std::string_view statement, const SQLLINK_VALUES* values) {
  // The buffer holds a 2-byte length, the statement bytes and a closing NUL. The length is capped
  // at 0xFFFF, but every byte of the statement is still copied.
  std::vector<char> buffer(statement.size() + 3, '\0');
  uint16_t len = static_cast<uint16_t>(statement.size() < 0xFFFF ? statement.size() : 0xFFFF);
  std::memcpy(buffer.data(), &len, 2);
  std::memcpy(buffer.data() + 2, statement.data(), statement.size());
  return sqllink_entry()(SQLLINK_SENDSQL, word(buffer.data()), word(values), word(&sqlca_), word(&node.sqlda),
                         word(&node.cursor));
}

int LinkClient::fetch(LinkNode& node) {
  return sqllink_entry()(SQLLINK_FETCHROW, 0, 0, word(&sqlca_), word(&node.sqlda), word(&node.cursor));
}

int LinkClient::free(LinkNode& node) {
  return sqllink_entry()(SQLLINK_FREECURSOR, 0, 0, word(&sqlca_), word(&node.sqlda), word(&node.cursor));
}

std::string LinkClient::error_text() const {
  // Before any connect the slot is null and the text is empty.
  if (!sqlca_) return {};
  return std::string(sqlca_->sqlerrtxt, static_cast<size_t>(sqlca_->sqlerrml));
}

const SQLVAR& column(const LinkNode& node, int i) { return node.sqlda->sqlvar[i]; }

bool is_null(const LinkNode& node, int i) { return *column(node, i).sqlind == -1; }

std::string text_value(const LinkNode& node, int i) {
  const SQLVAR& v = column(node, i);
  const char* data = static_cast<const char*>(v.sqldata);
  // VARCHAR data begins with a 2-byte length, which must equal sqldatalen capped at 0xFFFF; the
  // returned text uses the full sqldatalen, which can go past that cap for long values.
  if (v.sqltype == SQLTYPE_VARCHAR) {
    uint16_t len;
    std::memcpy(&len, data, 2);
    EXPECT_EQ(len, v.sqldatalen > 0xFFFF ? 0xFFFF : v.sqldatalen);
    return std::string(data + 2, static_cast<size_t>(v.sqldatalen));
  }
  // CHAR comes back at its declared length with its padding, as "ab  " for a char(4).
  if (v.sqltype == SQLTYPE_CHAR) return std::string(data, v.sqllen);
  EXPECT_EQ(v.sqltype, SQLTYPE_BINARY);
  return std::string(data, static_cast<size_t>(v.sqldatalen));
}

int32_t int_value(const LinkNode& node, int i) {
  const SQLVAR& v = column(node, i);
  if (v.sqltype == SQLTYPE_SMALLINT) {
    int16_t s;
    std::memcpy(&s, v.sqldata, 2);
    return s;
  }
  EXPECT_EQ(v.sqltype, SQLTYPE_INT);
  int32_t n;
  std::memcpy(&n, v.sqldata, 4);
  return n;
}

double float_value(const LinkNode& node, int i) {
  const SQLVAR& v = column(node, i);
  EXPECT_EQ(v.sqltype, SQLTYPE_FLOAT);
  double d;
  std::memcpy(&d, v.sqldata, 8);
  return d;
}

std::string decimal_value(const LinkNode& node, int i) {
  const SQLVAR& v = column(node, i);
  EXPECT_EQ(v.sqltype, SQLTYPE_DECIMAL);
  // The low byte of sqllen is the precision and the next byte is the scale, so numeric(9,2) gives
  // 9 | 2 << 8.
  return qxvsqi::unpack_decimal(static_cast<const unsigned char*>(v.sqldata), v.sqllen & 0xFF, v.sqllen >> 8);
}

// Any type without a case of its own falls through to text_value.
std::string any_value(const LinkNode& node, int i) {
  switch (column(node, i).sqltype) {
    case SQLTYPE_INT:
    case SQLTYPE_SMALLINT:
      return std::to_string(int_value(node, i));
    case SQLTYPE_FLOAT:
      return std::to_string(float_value(node, i));
    case SQLTYPE_DECIMAL:
      return decimal_value(node, i);
    default:
      return text_value(node, i);
  }
}

}  // namespace qxtest
