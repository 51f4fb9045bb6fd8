/*
 * Writes qxrund's log records to syslog or appends them to a named file that is opened anew for
 * every record. open only checks once that the file can be opened and closes it again; write then
 * reopens it for each line and drops the line quietly if that fails. quoted escapes quotes and
 * backslashes before the shared visible() pass.
 */
#include "qxrund/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/line_sink.h"

namespace qxrund {

namespace {

// O_NONBLOCK: a FIFO planted in the file's place must not stall the service.
int open_log_file(const std::string& path, int& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0640);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st {};
  // A path that opens but is not a regular file (a FIFO or a device) is refused with EINVAL, which
  // open() turns into its "not a regular file" reason.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = EINVAL;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool RunLog::open(std::string& why) {
  if (file_.empty()) {
    openlog("qxrund", LOG_PID | LOG_NDELAY, LOG_DAEMON);
    return true;
  }
  int error = 0;
  int fd = open_log_file(file_, error);
  if (fd < 0) {
    why = "cannot log to " + file_ + ": " +
          (error == ELOOP ? std::string("it is a symbolic link")
                          : error == EINVAL ? std::string("not a regular file") : std::strerror(error));
    return false;
  }
  close(fd);
  return true;
}

void RunLog::write(int priority, const std::string& text) const {
  std::string line = qxsvc::visible(text);
  if (file_.empty()) {
    syslog(priority, "%s", line.c_str());
    return;
  }
  int error = 0;
  int fd = open_log_file(file_, error);
  if (fd < 0) return;
  qxsvc::write_all(fd, qxsvc::time_stamp() + " qxrund[" + std::to_string(getpid()) + "]: " + line + "\n");
  close(fd);
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return qxsvc::visible(out + "\"");
}

}  // namespace qxrund
