// Setting a request's outcome in the handle's feedback area.
#pragma once

#include <cstdint>

#include "db/results_feedback_text.h"
#include "qx/db.h"

namespace qx::db {

// Sets rc and fdbk and looks the text up; `print` also writes it on
// standard error (the calls that are plainly wrong). Returns rc.
inline uint32_t set_feedback(RVMDB_FEEDBACK* fb, uint32_t rc, uint32_t fdbk, bool print = false) {
  if (!fb) return rc;
  fb->rc = rc;
  fb->fdbk = fdbk;
  fill_feedback_text(fb, nullptr, RVMDB_INSERT_NONE);
  if (print) print_feedback_text(fb);
  return rc;
}

inline uint32_t set_feedback(RVMDB_HANDLE* h, uint32_t rc, uint32_t fdbk, bool print = false) {
  return set_feedback(h ? h->feedback_p : nullptr, rc, fdbk, print);
}

}  // namespace qx::db
