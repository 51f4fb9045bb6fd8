// The run directory that holds the sockets. A root service binds and renames
// inside it, so no other user may own it or write to it: whoever could would
// swap a name for a link between two of the service's steps.
#pragma once

#include <sys/types.h>

#include <string>

namespace qxrund {

// Opens `dir` (made with mode 0755 when it does not exist) without following
// a symbolic link, and checks that it is a directory owned by root or by
// `service_uid` and writable by neither group nor others. Returns the open
// descriptor, or -1 with the reason in `why`.
int open_run_dir(const std::string& dir, uid_t service_uid, std::string& why);

}  // namespace qxrund
