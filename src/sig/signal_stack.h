// The stack of pushed signal arrays, kept as a keyed chain, the snapshot of
// it that the library handler reads, and the installation of handlers.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "qx/chain.h"
#include "qx/sig.h"

namespace qx::sig {

// One pushed array. The newest entry is first in the chain. Only QXsig reads
// and changes the chain.
struct StackEntry {
  QXSIGA* array;
  uint64_t mask;  // bit n-1 for signal n
  QXSIG_HANDLER exit_fn;
  QXCHAIN_LINK link;
};

// What the handler reads: the stack as it stood after the last push or pop,
// newest first, in one allocation that is never changed once published. A
// published view is freed only when no delivery has begun (see delivery.h).
struct ViewEntry {
  const QXSIGA* array;
  uint64_t mask;
  QXSIG_HANDLER exit_fn;
};
struct StackView {
  size_t count;
  ViewEntry entries[1];  // `count` of them
};

inline uint64_t signal_bit(int signum) { return uint64_t{1} << (signum - 1); }

// A handler of an array that is a function to call (not one of the three
// special values).
inline bool is_function(QXSIG_HANDLER h) {
  return h != QXSIG_NOT_HANDLED && h != QXSIG_DEFAULT && h != QXSIG_IGNORE;
}

// QXsig's work.
int run_command(int command, QXSIGA* array) noexcept;

// For the handler: the current view, or null before the first push.
const StackView* stack_view() noexcept;

// Takes the lock that QXsig and QXsigopt hold while they change what the
// handler reads; false (and nothing locked) when a delivery is in progress.
bool lock_manager() noexcept;
void unlock_manager() noexcept;

// Tests only: replaces sigaction for the manager's installations (null
// restores it); returns the previous one.
using Installer = int (*)(int, const struct sigaction*, struct sigaction*);
Installer set_installer(Installer installer) noexcept;

}  // namespace qx::sig
