// The SQL link, loaded with dlopen on first use. The file is named by the
// logical QX_SQLLINK (default libqxvsqi.so, looked for on the library path
// and then beside libqxvcomn.so); a missing file or entry gives -9 and is
// tried again at the next call.
#pragma once

#include <string>

#include "qx/sqllink.h"

namespace qx::db {

// Calls SQLLINK with the operation and the five words of `req`.
int call_link(int operation, const SQLLINK_REQ& req);

// Why the last load failed (the loader's own text), or empty.
std::string link_load_error();

}  // namespace qx::db
