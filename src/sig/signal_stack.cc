#include "sig/signal_stack.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chain/chain_internal.h"
#include "common/alloc_fault.h"
#include "common/logical.h"
#include "frame/frame_internal.h"
#include "qx/msg.h"
#include "sig/alternate_stack.h"
#include "sig/delivery.h"
#include "sig/library_handler.h"
#include "sig/prepared_report.h"
#include "sig/sig_options.h"
#include "sig/signal_report.h"
#include "sig/signal_table.h"

namespace qx::sig {
namespace {

// QXsig and QXsigopt change the state below under this lock; the handler
// takes no lock and reads only the published view and prepared reports.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
QXCHAIN_ANCHOR g_anchor = {nullptr, nullptr};
bool g_started = false;
bool g_diagnostics = false;
Installer g_installer = nullptr;
std::atomic<StackView*> g_view{nullptr};
// Every signal that was ever given the library handler: a pop leaves the
// handler on a signal no array names any more, so its report stays rendered.
uint64_t g_library_signals = 0;

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

const StackEntry* first_entry() { return static_cast<const StackEntry*>(g_anchor.first_p); }
const StackEntry* next_entry(const StackEntry* e) { return static_cast<const StackEntry*>(e->link.next_p); }

void dump_chain(const char* label) {
  if (!g_diagnostics) return;
  debug_printf("DumpChain entry %s", label);
  if (!g_anchor.first_p) {
    debug_printf("no USRSIGA anchor initialized");
  }
  for (const StackEntry* e = first_entry(); e; e = next_entry(e)) {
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

// ---- the handler's view ------------------------------------------------------

// The view of the chain with `extra` put first and `left_out` left out;
// null without memory.
StackView* build_view(const StackEntry* extra, const StackEntry* left_out) {
  size_t count = extra ? 1 : 0;
  for (const StackEntry* e = first_entry(); e; e = next_entry(e)) count += e != left_out;
  size_t size = sizeof(StackView) + (count > 0 ? count - 1 : 0) * sizeof(ViewEntry);
  auto* view = static_cast<StackView*>(std::malloc(size));
  if (!view) return nullptr;
  view->count = 0;
  auto add = [&](const StackEntry* e) { view->entries[view->count++] = {e->array, e->mask, e->exit_fn}; };
  if (extra) add(extra);
  for (const StackEntry* e = first_entry(); e; e = next_entry(e)) {
    if (e != left_out) add(e);
  }
  return view;
}

// Publishes `view`; the old one is freed unless a delivery has begun, which
// may be reading it (the process is ending then anyway).
void publish(StackView* view) {
  StackView* old = g_view.exchange(view);
  if (!delivery_in_progress()) std::free(old);
}

// ---- installing handlers -----------------------------------------------------

enum class Installed { kOk, kFailed, kForeign };

Installed install_one(int signum, void (*handler)(int), const char* name) {
  // A handler that has begun delivering owns the dispositions from then on.
  if (delivery_in_progress()) return Installed::kFailed;
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = handler;
  // The library handler runs with every signal blocked, so that a second
  // signal does not start a second report on this thread, and on the
  // thread's alternate stack, so that a stack overflow is reported too.
  if (handler == SIG_DFL || handler == SIG_IGN) {
    sigemptyset(&action.sa_mask);
  } else {
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    g_library_signals |= signal_bit(signum);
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

// One choice of an array: the C action or the library handler, by name.
void (*handler_for(QXSIG_HANDLER choice, const char*& name))(int) {
  if (choice == QXSIG_DEFAULT) {
    name = "DEFAULT";
    return SIG_DFL;
  }
  if (choice == QXSIG_IGNORE) {
    name = "IGNORE";
    return SIG_IGN;
  }
  name = "QXsigoops";
  return library_handler;
}

void install_for_application(int signum, QXSIG_HANDLER choice) {
  const char* name = nullptr;
  void (*handler)(int) = handler_for(choice, name);
  Installed result = install_one(signum, handler, name);
  if (result == Installed::kForeign) {
    report_error(__LINE__, "Signal controlled outsize of qxsig - not superceded", signum);
  } else if (result == Installed::kOk && g_diagnostics) {
    debug_printf("signal: %d set to: %s by application", signum, name);
  }
}

// The array's choice for `signum` (its last pair that is not QXSIG_NOT_HANDLED,
// as applying the pairs in order leaves it); false when it makes none.
bool choice_of(const QXSIGA* array, int signum, QXSIG_HANDLER& choice) {
  bool found = false;
  for (const QXSIGA* pair = array; pair->signum != QXSIG_END; ++pair) {
    if (pair->signum == signum && pair->sigfunc != QXSIG_NOT_HANDLED) {
      choice = pair->sigfunc;
      found = true;
    }
  }
  return found;
}

// Installs what the table and the whole stack give each signal of `which`:
// the newest array's choice, else the library handler for a row not left
// alone; a signal that neither names keeps what it has. Each signal is set
// once, to its final handler, so that no signal passes through an older
// array's choice on the way (a SIGTERM meanwhile would meet that instead).
void install_defaults(uint64_t which) {
  for (int signum = 1; signum <= kMaxSignal; ++signum) {
    if (!(which & signal_bit(signum))) continue;
    QXSIG_HANDLER choice = nullptr;
    bool chosen = false;
    for (const StackEntry* e = first_entry(); e && !chosen; e = next_entry(e)) {
      if (e->mask & signal_bit(signum)) chosen = choice_of(e->array, signum, choice);
    }
    if (chosen) {
      install_for_application(signum, choice);
    } else if (row_text(signum) && !left_alone(signum)) {
      install_one(signum, library_handler, "Default Handler");
    }
  }
}

uint64_t row_signals() {
  uint64_t mask = 0;
  const Row* table = rows();
  for (size_t i = 0; i < kRows; ++i) {
    if (!left_alone(table[i].signum)) mask |= signal_bit(table[i].signum);
  }
  return mask;
}

// ---- push and pop --------------------------------------------------------------

int no_memory(StackEntry* entry) {
  std::free(entry);
  report(__LINE__, kNoMemory, options_word());
  return QXSIG_FAILED;
}

int push(QXSIGA* array) {
  if (qx::alloc_fault::should_fail()) return no_memory(nullptr);
  auto* entry = static_cast<StackEntry*>(std::calloc(1, sizeof(StackEntry)));
  if (!entry) return no_memory(nullptr);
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
  // The handler sees the array (view) and has its report (rendered) before
  // it can first run for the array's signals.
  StackView* view = build_view(entry, nullptr);
  if (!view) return no_memory(entry);
  ensure_alternate_stack();
  prepare_reports(g_library_signals | entry->mask);
  chain(entry, QXCHAIN_ADD | QXCHAIN_FRONT);
  publish(view);
  for (const QXSIGA* pair = array; pair->signum != QXSIG_END; ++pair) {
    if (pair->sigfunc == QXSIG_NOT_HANDLED || pair->signum == QXSIG_EXIT) continue;
    install_for_application(pair->signum, pair->sigfunc);
  }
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
  StackView* view = build_view(nullptr, found);
  if (!view) return no_memory(nullptr);
  publish(view);
  // From here no handler reads the array: the caller may release it.
  // Only the signals the popped array named can change: the others keep
  // what the table and the remaining arrays gave them.
  uint64_t named = found->mask;
  chain(found, QXCHAIN_DELETE | QXCHAIN_FREE);
  prepare_reports(g_library_signals);
  install_defaults(named);
  if (g_diagnostics) debug_printf("qxsig: popped signal array 0x%lx", address(array));
  return QXSIG_OK;
}

int locked_command(int command, QXSIGA* array) {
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
    ensure_alternate_stack();
    prepare_reports(row_signals());
    install_defaults(~uint64_t{0});
    dump_chain("defaults installed");
  }
  if (!array) return QXSIG_OK;
  int result = command == QXSIG_PUSH ? push(array) : pop(array);
  dump_chain(command == QXSIG_PUSH ? "after push" : "after pop");
  return result;
}

}  // namespace

int run_command(int command, QXSIGA* array) noexcept {
  if (!lock_manager()) return QXSIG_FAILED;
  int result = locked_command(command, array);
  unlock_manager();
  return result;
}

const StackView* stack_view() noexcept { return g_view.load(); }

bool lock_manager() noexcept {
  // A handler's own functions that call QXsig return here, before the lock
  // that the code they interrupted may hold.
  if (delivery_in_progress()) return false;
  pthread_mutex_lock(&g_lock);
  if (!delivery_in_progress()) return true;
  pthread_mutex_unlock(&g_lock);
  return false;
}

void unlock_manager() noexcept { pthread_mutex_unlock(&g_lock); }

Installer set_installer(Installer installer) noexcept {
  Installer old = g_installer;
  g_installer = installer;
  return old;
}

}  // namespace qx::sig
