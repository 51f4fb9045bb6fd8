#include "sig/library_handler.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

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
  set_action(signum, SIG_IGN);
  for (const StackEntry* e = newest_entry(); e; e = older_entry(e)) {
    if (!(e->mask & signal_bit(signum))) continue;
    for (const QXSIGA* pair = e->array; pair->signum != QXSIG_END; ++pair) {
      if (pair->signum != signum) continue;
      if (is_function(pair->sigfunc)) pair->sigfunc(signum);
      break;
    }
  }
  set_action(SIGINT, SIG_IGN);
  emit_signal_report(signum);
  set_action(SIGABRT, SIG_DFL);
  for (const StackEntry* e = newest_entry(); e; e = older_entry(e)) {
    if (is_function(e->exit_fn)) e->exit_fn(signum);
  }
  timespec pause{0, 1'000'000};
  ::nanosleep(&pause, nullptr);
  std::abort();
}

}  // namespace qx::sig
