// Link results and native SQL errors to rc, fdbk and the message text.
#pragma once

#include <cstdint>

#include "qx/db.h"

namespace qx::db {

uint32_t check_link_result(RVMDB_HANDLE* handle, const SQLCA* sqlca);
uint32_t map_dbvax_error(RVMDB_HANDLE* handle, const SQLCA* sqlca);
uint32_t map_sqlsrv_error(RVMDB_HANDLE* handle, const SQLCA* sqlca);

}  // namespace qx::db
