// Where qxrund's request log goes: a file named on the command line, or
// syslog(3). With no syslog daemon (no /dev/log) lines are dropped, never
// fatal.
#pragma once

#include <string>

namespace qxrund {

class RunLog {
 public:
  explicit RunLog(std::string file) : file_(std::move(file)) {}
  void open();
  // One record; control characters are shown as escapes.
  void write(int priority, const std::string& text) const;

 private:
  std::string file_;
};

}  // namespace qxrund
