// Waiting for a started child, and reaping the ones nobody waits for.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

namespace qx::proc {

// The result of a wait status: the exit code, or 128 + the signal number.
int exit_code_of(int status) noexcept;

// Waits `seconds` (QX_WAIT_FOREVER: without limit) for the child. Returns
// its exit code, QX_WAIT_TIMEOUT (the child is then handed to the reaper), or
// an errno value. Closes the pidfd in every case. A caller that may time out
// made sure of the reaper first (reaper_ready).
int wait_child(pid_t pid, int pidfd, uint32_t seconds) noexcept;

// For a child started through a watcher (see process_start.h): waits
// `seconds` (0: not at all) for the status the watcher sends when the child
// ends. Returns the exit code, 0 when not waiting, QX_WAIT_TIMEOUT, or an
// errno value. Closes `status_fd`; the watcher and the child are reaped by
// init, never by this process.
int wait_watched(int status_fd, uint32_t seconds) noexcept;

// Whether this process has its reaper: one thread of the library that reaps
// every child handed to it. Started on first need; false when no thread can
// be created (threads or memory exhausted), and the caller must then start
// its child so that nobody here needs to reap it.
bool reaper_ready() noexcept;

// The child goes on without a waiter: the reaper waits for it, so that it
// never stays a zombie. Keeps the pidfd (closed once the child is reaped).
// Without a reaper (reaper_ready gave false) the child is reaped now if it
// has already ended, else left: callers make sure of the reaper first.
void abandon_child(pid_t pid, int pidfd) noexcept;

// Tests only: replaces pthread_create for starting the reaper (null
// restores it); returns the previous one.
using ThreadStarter = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
ThreadStarter set_thread_starter(ThreadStarter starter) noexcept;

}  // namespace qx::proc
