// The operator console. A record becomes one line: appended to the file named
// by the logical QX_CONSOLE_FILE, or sent as a syslog datagram with the
// facility name as ident. The datagram is written to the log socket directly
// (QX_CONSOLE_SYSLOG_SOCKET, default /dev/log) rather than through
// openlog(3), which would change the ident of the whole calling process.
#include "qx/qxvoprc.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/line_sink.h"
#include "qx/qxvenv.h"

namespace {

int priority_of(char severity) {
  switch (severity) {
    case 'W': return LOG_WARNING;
    case 'S': return LOG_INFO;
    case 'E': return LOG_ERR;
    case 'I': return LOG_INFO;
    case 'F': return LOG_CRIT;
    default: return LOG_NOTICE;
  }
}

// Trailing blanks and newlines are the line's own business, not the text's.
// Inner line breaks read as blanks (a message's lines belong together); any
// other control character is shown as an escape, so a record stays one line.
std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return qxsvc::visible(s);
}

bool send_syslog(const std::string& ident, int priority, const std::string& text) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  long length = qxvenv_logical_copy("QX_CONSOLE_SYSLOG_SOCKET", addr.sun_path, sizeof addr.sun_path);
  if (length >= static_cast<long>(sizeof addr.sun_path)) return false;  // too long for a socket's name
  if (length <= 0) std::strcpy(addr.sun_path, "/dev/log");

  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  char head[96];
  snprintf(head, sizeof head, "<%d>%s ", LOG_USER | priority, stamp);
  std::string datagram = head;
  datagram.append(ident).append("[").append(std::to_string(getpid())).append("]: ").append(text);

  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ssize_t n = ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::close(fd);
  return n == static_cast<ssize_t>(datagram.size());
}

int deliver(const std::string& ident, char severity, const std::string& body) {
  char file[PATH_MAX];
  if (qxsvc::logical_path("QX_CONSOLE_FILE", file)) {
    std::string line = qxsvc::time_stamp() + " [" + std::to_string(getpid()) + "] " + qxsvc::visible(ident) +
                       " " + severity + " " + body + "\n";
    return qxsvc::append_line(file, line) ? 0 : -1;
  }
  return send_syslog(ident, priority_of(severity), body) ? 0 : -1;
}

}  // namespace

extern "C" int OprMessage(int, const QX_OPR_RECORD* record) {
  if (!record) return -1;
  try {
    char facility[13] = "QX";
    if (record->facility_p) {
      std::strncpy(facility, record->facility_p, 12);
      facility[12] = '\0';
    }
    std::string body = std::to_string(record->message_number) + " " + trimmed(record->text_p);
    return deliver(facility, record->severity ? record->severity : '?', body);
  } catch (...) {
    return -1;
  }
}

extern "C" int __oprmsg(const char* text) {
  if (!text) return -1;
  try {
    return deliver("QX", 'I', trimmed(text));
  } catch (...) {
    return -1;
  }
}
