#include "sig/library_handler.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "sig/delivery.h"
#include "sig/prepared_report.h"
#include "sig/signal_stack.h"

namespace qx::sig {
namespace {

void set_action(int signum, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signum, &action, nullptr);
}

}  // namespace

void library_handler(int signum) {
  // First of all the process is marked as dying: from here QXsig and
  // QXsigopt change nothing the handler reads, and a second delivery (on
  // this thread: a fault in a caller's function, the abort below meeting a
  // handler put back meanwhile) takes the default action instead of
  // reporting again and running the exit functions again.
  if (!begin_delivery()) {
    take_default_action(signum);
    return;
  }
  set_action(signum, SIG_IGN);
  const StackView* view = stack_view();
  size_t count = view ? view->count : 0;
  for (size_t i = 0; i < count; ++i) {
    const ViewEntry& e = view->entries[i];
    if (!(e.mask & signal_bit(signum))) continue;
    for (const QXSIGA* pair = e.array; pair->signum != QXSIG_END; ++pair) {
      if (pair->signum != signum) continue;
      if (is_function(pair->sigfunc)) pair->sigfunc(signum);
      break;
    }
  }
  set_action(SIGINT, SIG_IGN);
  emit_signal_report(signum);
  set_action(SIGABRT, SIG_DFL);
  for (size_t i = 0; i < count; ++i) {
    if (is_function(view->entries[i].exit_fn)) view->entries[i].exit_fn(signum);
  }
  timespec pause{0, 1'000'000};
  ::nanosleep(&pause, nullptr);
  std::abort();
}

}  // namespace qx::sig
