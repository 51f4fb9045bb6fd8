// Shared by the trace and console services, the signal manager and qxrund:
// the local time stamp, texts made safe for one line, a path taken from a
// logical, and the append of one whole line to a file with a single write(2).
#pragma once

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "qx/qxvenv.h"

namespace qxsvc {

// "yyyy-mm-dd hh:mm:ss.mmm" in local time.
inline std::string time_stamp() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char buf[40];
  size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  snprintf(buf + n, sizeof buf - n, ".%03ld", static_cast<long>(tv.tv_usec / 1000));
  return buf;
}

// The text with every control character shown as an escape (\n, \r, \t,
// \xHH), so that a record stays one line: a newline inside traced text must
// not start what reads as a record of its own.
inline std::string visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// A private copy of a logical naming a path; false when it is not defined,
// empty, or longer than any path could be.
template <size_t N>
bool logical_path(const char* name, char (&path)[N]) {
  long n = qxvenv_logical_copy(name, path, N);
  return n > 0 && static_cast<size_t>(n) < N;
}

// Writes the whole line; with O_APPEND one write(2) keeps lines of concurrent
// writers (threads or processes appending to the same file) apart.
inline bool write_all(int fd, const std::string& line) {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

inline bool append_line(const char* path, const std::string& line) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, line);
  ::close(fd);
  return ok;
}

}  // namespace qxsvc
