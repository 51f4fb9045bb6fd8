#include "qxrund/run_log.h"

#include <syslog.h>
#include <unistd.h>

#include "common/line_sink.h"

namespace qxrund {

void RunLog::open() {
  if (file_.empty()) openlog("qxrund", LOG_PID | LOG_NDELAY, LOG_DAEMON);
}

void RunLog::write(int priority, const std::string& text) const {
  std::string line = qxsvc::visible(text);
  if (file_.empty()) {
    syslog(priority, "%s", line.c_str());
    return;
  }
  qxsvc::append_line(file_.c_str(), qxsvc::time_stamp() + " qxrund[" + std::to_string(getpid()) + "]: " + line + "\n");
}

}  // namespace qxrund
