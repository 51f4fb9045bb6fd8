/*
 * Creates the directory when it is missing, then opens it once and makes every ownership and mode
 * check through that one descriptor, so the checks describe the directory the caller goes on to
 * use rather than whatever the name later points to.
 */
#include "qxrund/run_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qxrund {

int open_run_dir(const std::string& dir, uid_t service_uid, std::string& why) {
  // EEXIST is accepted: an existing directory keeps its mode, and the checks below judge it as it
  // is.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    why = "cannot create " + dir + ": " + std::strerror(errno);
    return -1;
  }
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat link {};
    // lstat only picks the message: a symbolic link gets its own hint.
    why = lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)
              ? dir + " is a symbolic link; name the directory itself"
              : "cannot open " + dir + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    why = "cannot read " + dir + ": " + std::strerror(errno);
  } else if (st.st_uid != 0 && st.st_uid != service_uid) {
    why = dir + " is owned by uid " + std::to_string(st.st_uid) +
          ", neither root nor the service's user: that user could replace the socket";
  } else if (st.st_mode & S_IWOTH) {
    why = dir + " is writable by others: anyone could replace the socket";
  } else if (st.st_mode & S_IWGRP) {
    why = dir + " is writable by its group: the group could replace the socket";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace qxrund
