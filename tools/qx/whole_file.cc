/*
 * Reads and writes whole files through POSIX descriptors and returns errno as strerror text
 * instead of throwing. read_whole_file takes "-" as standard input, which it leaves open. Its fail
 * helper closes any other descriptor on every error path. write_whole_file loops until every byte
 * has been written or a write fails.
 */
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace qxtool {

std::optional<std::string> read_whole_file(const std::string& path, std::string& bytes, size_t limit) {
  // "-" is standard input, as with other tools; it stays open for the caller.
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // errno here is still the one set by open.
  if (fd < 0) return std::strerror(errno);
  auto fail = [fd, standard_input](int error) -> std::optional<std::string> {
    if (!standard_input) ::close(fd);
    return std::strerror(error);
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(errno);
  // A directory is refused with the text for EISDIR.
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  bytes.clear();
  try {
    char chunk[65536];
    for (;;) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      // An interrupted read is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(errno);
      if (n == 0) break;
      // The check comes before appending, so bytes never exceeds limit. On EFBIG, bytes keeps what
      // was read so far.
      if (bytes.size() + static_cast<size_t>(n) > limit) return fail(EFBIG);
      bytes.append(chunk, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    // A failed allocation while growing bytes is reported as ENOMEM text.
    return fail(ENOMEM);
  }
  if (!standard_input) ::close(fd);
  return std::nullopt;
}

std::optional<std::string> write_whole_file(const std::string& path, const void* data, size_t size) {
  // Mode 0666 is further reduced by the process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::strerror(errno);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    // An interrupted write is retried with the same pointer and size.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return std::strerror(error);
    }
    // A short write moves p forward and loops for the rest.
    p += n;
    size -= static_cast<size_t>(n);
  }
  // close can report a write error that was delayed, so its result is checked.
  if (::close(fd) != 0) return std::strerror(errno);
  return std::nullopt;
}

}  // namespace qxtool
