// The trace service: one line per record, to the file named by the logical
// QX_TRACE_FILE or to standard error. Control characters inside a record are
// shown as escapes, so a record is always exactly one line.
#include "qx/qxvnitrc.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/line_sink.h"

extern "C" void qxvnitrc_vtrace(const char* component, const char* format, va_list args) {
  if (!format) return;
  try {
    char text[4096];
    int n = vsnprintf(text, sizeof text, format, args);
    std::string_view body(text, n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof text - 1));
    while (!body.empty() && body.back() == '\n') body.remove_suffix(1);  // the record's own end
    std::string line = qxsvc::time_stamp() + " [" + std::to_string(getpid()) + "] " +
                       qxsvc::visible(component ? component : "") + ": " + qxsvc::visible(body) + "\n";
    char path[PATH_MAX];
    if (qxsvc::logical_path("QX_TRACE_FILE", path)) {
      qxsvc::append_line(path, line);
    } else {
      qxsvc::write_all(STDERR_FILENO, line);
    }
  } catch (...) {
    // A trace that cannot be built is dropped; tracing never fails a caller.
  }
}

extern "C" void qxvnitrc_trace(const char* component, const char* format, ...) {
  va_list args;
  va_start(args, format);
  qxvnitrc_vtrace(component, format, args);
  va_end(args);
}
