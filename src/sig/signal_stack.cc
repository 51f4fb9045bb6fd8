#include "sig/signal_stack.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chain/chain_ops.h"
#include "common/alloc_fault.h"
#include "common/logical.h"
#include "frame/debug_printf.h"
#include "qx/msg.h"
#include "sig/library_handler.h"
#include "sig/prepared_report.h"
#include "sig/sig_options.h"
#include "sig/signal_report.h"
#include "sig/signal_table.h"

namespace qx::sig {
namespace {

// Process-wide and unlocked: callers serialise QXsig, and the handler only
// reads the chain.
QXCHAIN_ANCHOR g_anchor = {nullptr, nullptr};
bool g_started = false;
bool g_diagnostics = false;
Installer g_installer = nullptr;


uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void dump_chain(const char* label) {
  if (!g_diagnostics) return;
  debug_printf("DumpChain entry %s", label);
  if (!g_anchor.first_p) {
    debug_printf("no USRSIGA anchor initialized");
  }
  for (const StackEntry* e = newest_entry(); e; e = older_entry(e)) {
    debug_printf("encountered USRSIGA entry at 0x%lx", address(e));
    debug_printf("   sel forward 0x%lx", address(e->link.next_p));
    debug_printf("   sel backward 0x%lx", address(e->link.prev_p));
    debug_printf("   sel ausrexit 0x%lx", address(reinterpret_cast<const void*>(e->exit_fn)));
    debug_printf("   sel QXSIGA_ptr 0x%lx", address(e->array));
    debug_printf("       sel signum 0x%x", static_cast<unsigned>(e->array->signum));
    debug_printf("       sel sigfunc 0x%lx", address(reinterpret_cast<const void*>(e->array->sigfunc)));
  }
  debug_printf("DumpChain exit");
}

int chain(StackEntry* entry, uint32_t function) {
  return qx::chain::run(&g_anchor, entry, nullptr, &entry->link, function, 0);
}

enum class Installed { kOk, kFailed, kForeign };

Installed install_one(int signum, void (*handler)(int), const char* name) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = handler;
  // The library handler runs with every signal blocked: a second signal
  // must not start a second report while the first is being written.
  if (handler == SIG_DFL || handler == SIG_IGN) {
    sigemptyset(&action.sa_mask);
  } else {
    sigfillset(&action.sa_mask);
  }
  auto install = g_installer ? g_installer : ::sigaction;
  if (install(signum, &action, &previous) != 0) {
    char text[96];
    snprintf(text, sizeof text, "signal() failed setting %s  signal number:", name);
    report(__LINE__, kManagerError, options_word() | QX_MSGF_ERRNO, {reinterpret_cast<intptr_t>(text), signum});
    return Installed::kFailed;
  }
  bool ours = !(previous.sa_flags & SA_SIGINFO) &&
              (previous.sa_handler == library_handler || previous.sa_handler == SIG_IGN ||
               previous.sa_handler == SIG_DFL);
  if (!ours) {
    install(signum, &previous, nullptr);  // someone else's handler stays in place
    return Installed::kForeign;
  }
  return Installed::kOk;
}

void apply(const QXSIGA* array) {
  for (const QXSIGA* pair = array; pair->signum != QXSIG_END; ++pair) {
    if (pair->sigfunc == QXSIG_NOT_HANDLED || pair->signum == QXSIG_EXIT || !in_range(pair->signum)) continue;
    void (*handler)(int) = library_handler;
    const char* name = "QXsigoops";
    if (pair->sigfunc == QXSIG_DEFAULT) {
      handler = SIG_DFL;
      name = "DEFAULT";
    } else if (pair->sigfunc == QXSIG_IGNORE) {
      handler = SIG_IGN;
      name = "IGNORE";
    }
    Installed result = install_one(pair->signum, handler, name);
    if (result == Installed::kForeign) {
      report_error(__LINE__, "Signal controlled outsize of qxsig - not superceded", pair->signum);
    } else if (result == Installed::kOk && g_diagnostics) {
      debug_printf("signal: %d set to: %s by application", pair->signum, name);
    }
  }
}

// The library handler for every row not left alone, then every array from
// the oldest to the newest, so that the newest choices win.
void install_defaults() {
  prepare_reports();
  const Row* table = rows();
  for (size_t i = 0; i < kRows; ++i) {
    if (!left_alone(table[i].signum)) install_one(table[i].signum, library_handler, "Default Handler");
  }
  for (auto* e = static_cast<const StackEntry*>(g_anchor.last_p); e;
       e = static_cast<const StackEntry*>(e->link.prev_p)) {
    apply(e->array);
  }
}

int push(QXSIGA* array) {
  if (qx::alloc_fault::should_fail()) {
    report(__LINE__, kNoMemory, options_word());
    return QXSIG_FAILED;
  }
  auto* entry = static_cast<StackEntry*>(std::calloc(1, sizeof(StackEntry)));
  if (!entry) {
    report(__LINE__, kNoMemory, options_word());
    return QXSIG_FAILED;
  }
  entry->array = array;
  for (const QXSIGA* pair = array; pair->signum != QXSIG_END; ++pair) {
    if (pair->signum == QXSIG_EXIT) {
      entry->exit_fn = pair->sigfunc;
      continue;
    }
    if (!in_range(pair->signum)) {
      report_error(__LINE__, "Signal is outside of the range: 1 - ", kMaxSignal);
      std::free(entry);
      return QXSIG_FAILED;
    }
    if (pair->sigfunc == QXSIG_NOT_HANDLED) continue;
    if (left_alone(pair->signum)) {
      report_error(__LINE__, "signal (ie SIGKILL & SIGSTOP) cannot be caught: ", pair->signum);
      std::free(entry);
      return QXSIG_FAILED;
    }
    entry->mask |= signal_bit(pair->signum);
  }
  // Reports rendered before the handler can first run for this array.
  prepare_reports();
  apply(array);
  chain(entry, QXCHAIN_ADD | QXCHAIN_FRONT);
  if (g_diagnostics) debug_printf("qxsig: pushed signal array 0x%lx", address(array));
  return QXSIG_OK;
}

int pop(QXSIGA* array) {
  StackEntry* found = nullptr;
  for (auto* e = static_cast<StackEntry*>(g_anchor.first_p); e; e = static_cast<StackEntry*>(e->link.next_p)) {
    if (e->array == array) {
      found = e;
      break;
    }
  }
  if (!found) {
    report_error(__LINE__, "can't find signal array to release: ", reinterpret_cast<intptr_t>(array));
    return QXSIG_FAILED;
  }
  chain(found, QXCHAIN_DELETE | QXCHAIN_FREE);
  install_defaults();
  if (g_diagnostics) debug_printf("qxsig: popped signal array 0x%lx", address(array));
  return QXSIG_OK;
}

}  // namespace

int run_command(int command, QXSIGA* array) noexcept {
  if (command != QXSIG_PUSH && command != QXSIG_POP) {
    report_error(__LINE__, "invalid command code: ", command);
    return QXSIG_FAILED;
  }
  g_diagnostics = qx::debug_enabled();
  if (command == QXSIG_PUSH && array) {
    for (const QXSIGA* pair = array; pair->signum != QXSIG_END; ++pair) {
      if (pair->sigfunc == QXSIG_NOT_HANDLED) leave_alone(pair->signum);
    }
  }
  if (!g_started) {
    g_started = true;
    g_anchor = {nullptr, nullptr};
    install_defaults();
    dump_chain("defaults installed");
  }
  if (!array) return QXSIG_OK;
  int result = command == QXSIG_PUSH ? push(array) : pop(array);
  dump_chain(command == QXSIG_PUSH ? "after push" : "after pop");
  return result;
}

const StackEntry* newest_entry() noexcept { return static_cast<const StackEntry*>(g_anchor.first_p); }

const StackEntry* older_entry(const StackEntry* entry) noexcept {
  return static_cast<const StackEntry*>(entry->link.next_p);
}

Installer set_installer(Installer installer) noexcept {
  Installer old = g_installer;
  g_installer = installer;
  return old;
}

}  // namespace qx::sig
