#include "sig/signal_report.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "msg/message_output.h"
#include "sig/sig_options.h"

namespace qx::sig {

void report(int line, uint32_t code, uint32_t flags, std::initializer_list<intptr_t> inserts) noexcept {
  int saved_errno = errno;
  try {
    qx::msg::MessageRequest request;
    request.line = line;
    request.source = kSource;
    request.code = code;
    request.saved_errno = saved_errno;
    uint32_t count = 0;
    for (intptr_t word : inserts) {
      if (count == QX_MSG_INSERTS) break;
      request.inserts[count++] = word;
    }
    request.flags = flags + count;
    qx::msg::output_message(request);
  } catch (...) {
    // A report that cannot be built is lost; the caller's result stands.
  }
}

void report_error(int line, const char* text, intptr_t value) noexcept {
  report(line, kManagerError, options_word(), {reinterpret_cast<intptr_t>(text), value});
}

void report_process_name(int line) noexcept {
  try {
    std::optional<std::string> name = process_name();
    if (!name) return;
    report(line, kProcessName, options_word(), {reinterpret_cast<intptr_t>(name->c_str()), ::getpid()});
  } catch (...) {
  }
}

}  // namespace qx::sig
