// QX_cuserid: the user name from the logical USERID, upper-cased, or "QXDB".
#pragma once

namespace qx {

// Copies the name into `buffer` and returns it when `buffer` is not null;
// otherwise returns a text kept for the life of the process.
const char* user_name(char* buffer) noexcept;

}  // namespace qx
