// The SQL link, loaded with dlopen on first use. The file is named by the
// logical QX_SQLLINK (default libqxvsqi.so). A plain file name is looked
// for in the plugin directory qxvcomn/ beside libqxvcomn.so (where the
// packages install it), then beside libqxvcomn.so (a build tree), then on
// the library path; a name with a slash is loaded as given. A missing file
// or entry gives -9 and is tried again at the next call.
#pragma once

#include <string>

#include "qx/sqllink.h"

namespace qx::db {

// Calls SQLLINK with the operation and the five words of `req`.
int call_link(int operation, const SQLLINK_REQ& req);

// Why the last load failed (the loader's own text), or empty.
std::string link_load_error();

}  // namespace qx::db
