// The server's text in an SQLCA, and writing codes and texts into a
// feedback area, as the result mappings share them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "qx/db.h"

namespace qx::db {

// The SQLCA's text: sqlerrml characters (bounded by the field), NUL-ended.
inline std::string error_text(const SQLCA* sqlca) {
  int16_t n = sqlca->sqlerrml;
  size_t len = n < 0 ? 0 : static_cast<size_t>(n) > sizeof sqlca->sqlerrtxt ? sizeof sqlca->sqlerrtxt : static_cast<size_t>(n);
  return std::string(sqlca->sqlerrtxt, len);
}

// The 70 characters of the text without trailing blanks.
inline std::string trimmed_error_text(const SQLCA* sqlca) {
  std::string text(sqlca->sqlerrtxt, sizeof sqlca->sqlerrtxt);
  size_t end = text.find_last_not_of(" \0", std::string::npos, 2);
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The message area as `text`, filled with blanks.
inline void set_text(RVMDB_FEEDBACK* fb, const std::string& text) {
  std::memset(fb->msg, ' ', sizeof fb->msg);
  std::memcpy(fb->msg, text.data(), text.size() < sizeof fb->msg ? text.size() : sizeof fb->msg);
}

inline void set_codes(RVMDB_FEEDBACK* fb, uint32_t rc, uint32_t fdbk) {
  fb->rc = rc;
  fb->fdbk = fdbk;
}

}  // namespace qx::db
