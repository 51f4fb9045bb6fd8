/*
 * Sends the manager's reports outside a signal handler: report passes its inserts as a span to the
 * common message path under kSource, and the two helpers build on it with the current options
 * word.
 */
#include "sig/signal_report.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "msg/msg_internal.h"
#include "sig/sig_options.h"

namespace qx::sig {

void report(int line, uint32_t code, uint32_t flags, std::initializer_list<intptr_t> inserts) noexcept {
  qx::msg::report(line, kSource, code, flags, std::span<const intptr_t>(inserts.begin(), inserts.size()));
}

void report_error(int line, const char* text, intptr_t value) noexcept {
  report(line, kManagerError, options_word(), {reinterpret_cast<intptr_t>(text), value});
}

void report_process_name(int line) noexcept {
  // Copying the name may throw; the catch drops the report rather than let an exception leave this
  // noexcept function.
  try {
    std::optional<std::string> name = process_name();
    if (!name) return;
    report(line, kProcessName, options_word(), {reinterpret_cast<intptr_t>(name->c_str()), ::getpid()});
  } catch (...) {
  }
}

}  // namespace qx::sig
