// Waiting for a started child, and reaping the ones nobody waits for.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace qx::proc {

// The result of a wait status: the exit code, or 128 + the signal number.
int exit_code_of(int status) noexcept;

// Waits `seconds` (QX_WAIT_FOREVER: without limit) for the child. Returns
// its exit code, QX_WAIT_TIMEOUT (the child is then handed to the reaper), or
// an errno value. Closes the pidfd in every case.
int wait_child(pid_t pid, int pidfd, uint32_t seconds) noexcept;

// The child goes on without a waiter: a detached thread of the library
// waits for it, so that it never stays a zombie. Closes the pidfd.
void abandon_child(pid_t pid, int pidfd) noexcept;

}  // namespace qx::proc
