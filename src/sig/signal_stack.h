// The stack of pushed signal arrays, kept as a keyed chain, and the
// installation of handlers from it.
#pragma once

#include <signal.h>

#include <cstdint>

#include "qx/chain.h"
#include "qx/sig.h"

namespace qx::sig {

// One pushed array. The newest entry is first in the chain.
struct StackEntry {
  QXSIGA* array;
  uint64_t mask;  // bit n-1 for signal n
  QXSIG_HANDLER exit_fn;
  QXCHAIN_LINK link;
};

inline uint64_t signal_bit(int signum) { return uint64_t{1} << (signum - 1); }

// A handler of an array that is a function to call (not one of the three
// special values).
inline bool is_function(QXSIG_HANDLER h) {
  return h != QXSIG_NOT_HANDLED && h != QXSIG_DEFAULT && h != QXSIG_IGNORE;
}

// QXsig's work.
int run_command(int command, QXSIGA* array) noexcept;

// The newest entry and the next older one, for the handler; null at the end.
const StackEntry* newest_entry() noexcept;
const StackEntry* older_entry(const StackEntry* entry) noexcept;

// Tests only: replaces sigaction for the manager's installations (null
// restores it); returns the previous one.
using Installer = int (*)(int, const struct sigaction*, struct sigaction*);
Installer set_installer(Installer installer) noexcept;

}  // namespace qx::sig
