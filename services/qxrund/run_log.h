// Where qxrund's request log goes: a file named on the command line, or
// syslog(3). With no syslog daemon (no /dev/log) lines are dropped, never
// fatal. The file is opened for each line (so it may be rotated) and never
// through a symbolic link, nor when it is not a regular file.
#pragma once

#include <string>
#include <string_view>

namespace qxrund {

class RunLog {
 public:
  explicit RunLog(std::string file) : file_(std::move(file)) {}
  // Connects to syslog, or checks that the file can be opened as above;
  // false with the reason in `why` when it cannot.
  bool open(std::string& why);
  // One record; control characters are shown as escapes.
  void write(int priority, const std::string& text) const;

 private:
  std::string file_;
};

// A text from outside (a request's field) for a log record: in double
// quotes, with '"' and '\' escaped and control characters shown as escapes,
// so that it can neither end the record nor pose as another field.
std::string quoted(std::string_view text);

}  // namespace qxrund
