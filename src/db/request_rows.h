// The rows the connection's last statement touched.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

inline void rows_to(int32_t* count_p) {
  if (count_p && api_statics_p && api_statics_p->sqlca_p) *count_p = api_statics_p->sqlca_p->sqlerrd[2];
}

inline int32_t rows_processed() {
  return api_statics_p && api_statics_p->sqlca_p ? api_statics_p->sqlca_p->sqlerrd[2] : 0;
}

}  // namespace qx::db
