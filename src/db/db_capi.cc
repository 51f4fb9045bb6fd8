// The exported entries of the database family: argument checks, the
// family's lock, then the internals.
#include <mutex>

#include "db/feedback_text.h"
#include "db/result_mapping.h"
#include "db/statics.h"

extern "C" {

QX_API uint32_t rvsdb_check_sqirc(RVMDB_HANDLE* handle, SQLCA* sqlca) {
  if (!handle || !handle->feedback_p) return RVMDB_RC_BADCALL;
  std::lock_guard lock(qx::db::db_lock());
  return qx::db::check_link_result(handle, sqlca);
}

QX_API uint32_t rvsdb_dbvax_errs(RVMDB_HANDLE* handle, SQLCA* sqlca) {
  if (!handle || !handle->feedback_p) return RVMDB_RC_BADCALL;
  static const SQLCA kNoSqlca{};
  std::lock_guard lock(qx::db::db_lock());
  return qx::db::map_dbvax_error(handle, sqlca ? sqlca : &kNoSqlca);
}

QX_API void rvsdb_callmsg(RVMDB_FEEDBACK* feedback, const void* insert, char kind) {
  if (!feedback) return;
  qx::db::fill_feedback_text(feedback, insert, kind);
}

}  // extern "C"
