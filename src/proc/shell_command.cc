/*
 * Runs a command line through /bin/sh -c, with no user switch and no stdio redirection, and blocks
 * until the shell ends.
 */
#include "proc/shell_command.h"

#include <cerrno>
#include <new>

#include "proc/child_wait.h"
#include "proc/process_start.h"
#include "proc/proc_trace.h"
#include "qx/proc.h"

namespace qx::proc {

int shell_command(const char* command_line) noexcept {
  constexpr const char* kSystem = "QXsystem";
  bool diagnostics = run_diagnostics();
  if (diagnostics) trace(kSystem, "Enter, cmd(%s)", command_line ? command_line : "");
  // A null or empty command starts no shell and reports 0.
  if (!command_line || !*command_line) return 0;
  int result;
  try {
    StartRequest start;
    // "--": a command line that starts with "-" or "+" is a command, never
    // options of the shell.
    start.argv = {"/bin/sh", "-c", "--", command_line};
    Started started = start_process(start);
    // A failed start returns its errno value; otherwise the result is whatever wait_child reports
    // for the shell.
    result = started.error ? started.error : wait_child(started.pid, started.pidfd, QX_WAIT_FOREVER);
  } catch (const std::bad_alloc&) {
    result = ENOMEM;
  }
  if (diagnostics) trace(kSystem, "Exit, rc=%d\n", result);
  return result;
}

}  // namespace qx::proc
