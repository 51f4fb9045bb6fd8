// Starting one process without a shell. posix_spawn does the work unless the
// child must switch user, which posix_spawn cannot; then a fork whose child
// only makes system calls switches and executes. A watched start puts a
// watcher process between this one and the child (see `watched`).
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
  // Start through a watcher, for when this process has no reaper: a
  // short-lived process (reaped at once) starts the watcher, which is thus
  // init's to reap; the watcher starts the child, waits for it and sends
  // its wait status on a pipe. Nothing is left here to reap.
  bool watched = false;
};

struct Started {
  int error = 0;  // errno value; 0 when the process runs
  pid_t pid = -1;
  int pidfd = -1;  // close-on-exec; -1 when none could be opened
  int status_fd = -1;  // watched starts: the pipe the child's status comes on
};

Started start_process(const StartRequest& request) noexcept;

}  // namespace qx::proc
