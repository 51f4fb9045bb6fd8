// Starting one process without a shell. posix_spawn does the work unless the
// child must switch user, which posix_spawn cannot; then a fork whose child
// only makes system calls switches and executes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "proc/user_identity.h"

namespace qx::proc {

struct StartRequest {
  std::vector<std::string> argv;          // argv[0] is the program
  const char* const* envp = nullptr;      // null: the caller's environment
  const char* directory = nullptr;        // null or empty: the caller's
  bool new_session = false;               // setsid in the child
  bool null_stdio = false;                // 0, 1 and 2 on /dev/null
  int stdio_fd = -1;                      // else: 0 and 1 on this descriptor
  const UserIdentity* user = nullptr;     // switch to this user first
};

struct Started {
  int error = 0;  // errno value; 0 when the process runs
  pid_t pid = -1;
  int pidfd = -1;  // close-on-exec; -1 when none could be opened
};

Started start_process(const StartRequest& request) noexcept;

}  // namespace qx::proc
