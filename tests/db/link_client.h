// Drives SQLLINK directly, as the library does: one SQLCA slot per
// connection, one (SQLDA, cursor number) pair per request node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qx/sqllink.h"

namespace qxtest {

// The built link's entry (dlopen of the path CMake gives the tests).
SQLLINK_ENTRY sqllink_entry();

// One request node: its SQLDA slot and cursor number.
struct LinkNode {
  SQLDA* sqlda = nullptr;
  int cursor = 0;
};

class LinkClient {
 public:
  LinkClient() = default;
  ~LinkClient();
  LinkClient(const LinkClient&) = delete;
  LinkClient& operator=(const LinkClient&) = delete;

  int connect(const std::string& text, const std::string& database);
  int cursors();
  int disconnect();
  int send(LinkNode& node, std::string_view statement, const SQLLINK_VALUES* values = nullptr);
  int fetch(LinkNode& node);
  int free(LinkNode& node);

  SQLCA* sqlca() const { return sqlca_; }
  int native() const { return sqlca_ ? sqlca_->sqlerrd[0] : 0; }
  int rows() const { return sqlca_ ? sqlca_->sqlerrd[2] : 0; }
  std::string error_text() const;

 private:
  SQLCA* sqlca_ = nullptr;
  LinkNode first_;
  bool connected_ = false;
};

// Values of the current row of a node's SQLDA.
const SQLVAR& column(const LinkNode& node, int i);
bool is_null(const LinkNode& node, int i);
std::string text_value(const LinkNode& node, int i);  // 448 (full length), 452, 501
int32_t int_value(const LinkNode& node, int i);       // 496 or 500
double float_value(const LinkNode& node, int i);
std::string decimal_value(const LinkNode& node, int i);  // 484 as text
std::string any_value(const LinkNode& node, int i);      // any type, as text

}  // namespace qxtest
