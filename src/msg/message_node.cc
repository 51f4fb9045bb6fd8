// A network message to an operator node, through the messenger program that
// the logical QX_NETMSG_CMD names. The node and the text travel as arguments
// of their own, never through a shell, so nothing in them can change what
// is run.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/logical.h"
#include "msg/secondary_route.h"

namespace qx::msg {

bool send_to_node(const char* node, const char* text) {
  std::string program, target, message;
  try {
    std::optional<std::string> node_logical = node ? std::nullopt : logical_value("QX_NETMSG_NODE");
    if (!node && !node_logical) return false;
    target = node ? node : *node_logical;
    std::optional<std::string> command = logical_value("QX_NETMSG_CMD");
    if (!command || command->empty()) return false;
    program = std::move(*command);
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
