// The trace service: one line per record, to the file named by the logical
// QX_TRACE_FILE or to standard error.
#include "qx/qxvnitrc.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/line_sink.h"
#include "qx/qxvenv.h"

extern "C" void qxvnitrc_vtrace(const char* component, const char* format, va_list args) {
  if (!format) return;
  try {
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    std::string line = qxsvc::time_stamp() + " [" + std::to_string(getpid()) + "] " +
                       (component ? component : "") + ": " + text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    line += '\n';
    const char* path = qxvenv_logical("QX_TRACE_FILE");
    if (path && *path) {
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
