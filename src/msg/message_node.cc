// A network message to an operator node, through the messenger program that
// the logical QX_NETMSG_CMD names. The node and the text travel as arguments
// of their own, never through a shell, so nothing in them can change what
// is run.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/logical.h"
#include "msg/secondary_route.h"

namespace qx::msg {

bool send_to_node(const char* node, const char* text) {
  // Each logical's value is copied at once, before the next lookup.
  std::string program, target, message;
  try {
    if (!node) node = logical("QX_NETMSG_NODE");
    if (!node) return false;
    target = node;
    const char* command = logical("QX_NETMSG_CMD");
    if (!command || !*command) return false;
    program = command;
    message = text ? text : "";
  } catch (...) {
    return false;
  }
  char* argv[] = {program.data(), target.data(), message.data(), nullptr};

  // Detached: the child starts the messenger and leaves at once, so the
  // messenger is nobody's child to reap and the caller never waits on it.
  pid_t child = fork();
  if (child < 0) return true;
  if (child == 0) {
    setsid();
    if (fork() == 0) {
      if (chdir("/") != 0) {
        // the caller's directory then stays current
      }
      execvp(argv[0], argv);
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace qx::msg
