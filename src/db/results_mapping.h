// Link results and native SQL errors to rc, fdbk and the message text.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

// `server_kind` is the kind of the connection the result came from.
uint32_t check_link_result(RVMDB_HANDLE* handle, const SQLCA* sqlca, int server_kind);
uint32_t map_dbvax_error(RVMDB_HANDLE* handle, const SQLCA* sqlca);
uint32_t map_sqlsrv_error(RVMDB_HANDLE* handle, const SQLCA* sqlca);

// The kind-8 error numbers the SQL link reports for what a caller may
// retry, and for a transaction that failed earlier.
constexpr int32_t kNativeLockTimeout = 1222;
constexpr int32_t kNativeDeadlock = 1205;
constexpr int32_t kNativeSerialization = 3960;
constexpr int32_t kNativeTxnAborted = 3998;
constexpr int32_t kNativeConnectionLost = 10054;

// Whether a native error number is one of the link's (1 to 99999).
bool is_link_native(int32_t e);
// Sets rc and fdbk (not the text) for one of the link's error numbers.
void map_link_native(RVMDB_HANDLE* handle, const SQLCA* sqlca);

}  // namespace qx::db
