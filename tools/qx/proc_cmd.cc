// qx launch, qx run, qx system: starting processes from the command line.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "qx/cli.h"
#include "qx/command.h"
#include "qx/proc.h"
#include "qx/qxvenv.h"

namespace {

// A result as an exit status, as sh -c and ssh pass a command's on.
int exit_status(int result) { return result >= 0 && result <= 255 ? result : 255; }

// Accepts only letters, digits, '.', '_' and '-', not empty, not starting with '-', and neither
// "." nor ".."; since run_socket_path appends the name to a directory, no accepted name holds '/'
// or names that directory or its parent.
bool is_user_name(const char* name) {
  if (!*name || name[0] == '-' || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  for (const char* p = name; *p; ++p) {
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '_' && *p != '-') return false;
  }
  return true;
}

bool is_local_node(const char* node) {
  // No node, an empty one, "." and "localhost" in any letter case all count as this host.
  if (!node || !*node || !std::strcmp(node, ".") || !strcasecmp(node, "localhost")) return true;
  char host[256] = {};
  // One byte is held back so the zero-filled buffer still ends in a NUL if the name is cut short;
  // if gethostname fails, the node is taken as remote.
  if (gethostname(host, sizeof host - 1) != 0) return false;
  // The short name is the part before the first dot: with host "alpha.lan", both "alpha.lan" and
  // "ALPHA" match.
  std::string full = host, shortname = full.substr(0, full.find('.'));
  return !strcasecmp(node, full.c_str()) || !strcasecmp(node, shortname.c_str());
}

std::string run_socket_path(const std::string& user) {
  char dir[4096];
  // A length that is not positive or does not fit below the buffer size falls back to /run/qx;
  // user "ops" then gives "/run/qx/QX_RUN_ops".
  long n = qxvenv_logical_copy("QX_RUN_DIR", dir, sizeof dir);
  return (n > 0 && static_cast<size_t>(n) < sizeof dir ? std::string(dir) : std::string("/run/qx")) + "/QX_RUN_" +
         user;
}

// Whether something accepts connections on the path (a probe: connects and
// sends nothing, which the service answers with nothing).
bool listening(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that does not fit in sun_path together with its NUL is taken as nothing listening.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking: a full listen queue (EAGAIN) is a service that is there.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Any other connect error, such as ENOENT for a missing socket or ECONNREFUSED for one nobody
  // accepts on, means no listener.
  bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
  close(fd);
  return up;
}

constexpr const char* kLaunchUsage = "[--wait SECONDS] TEXT  start a command as NewProcessParse reads TEXT";
constexpr const char* kLaunchHelp =
    "TEXT holds option words and the command, e.g. \"/low /D/tmp sleep 5\" or\n"
    "\"/det /D/var/tmp tar -cf backup.tar data\". The command is split into words\n"
    "(double and single quotes group, a backslash before a quote stands for it) and\n"
    "run without a shell. A word that starts with \"/\" is an option, so a command\n"
    "whose program is an absolute path goes whole in single quotes inside TEXT (the\n"
    "text after the closing quote is not read; group its words with double quotes):\n"
    "  qx launch \"/low '/usr/bin/tar -cf \\\"my backup.tar\\\" data'\"\n"
    "  qx launch \"/D/tmp '/bin/sh -c \\\"exit 3\\\"'\"\n"
    "Waits without limit unless --wait gives seconds (0: no wait).\n"
    "Prints the exit code (128 + the signal number after a signal), or 258 after a\n"
    "time-out (the command goes on running).\n"
    "Exit status: the command's exit code, as sh -c gives it (0 with --wait 0);\n"
    "124 after a time-out; 2 TEXT was refused or the command could not start.";
constexpr const char* kRunUsage = "[--node NODE] [--dir DIR] USER COMMAND  ask qxrund to run COMMAND as USER";
constexpr const char* kRunHelp =
    "The local qxrund is reached on $QX_RUN_DIR/QX_RUN_USER (default /run/qx); another\n"
    "node through the command of QX_RUN_SSH (default \"ssh -o BatchMode=yes\"). The\n"
    "call gives up after QX_RUN_TIMEOUT seconds (default 3600). DIR must be absolute.\n"
    "Prints the result code the service returned, or the errno value when it could\n"
    "not be reached or refused (as QXrun returns it; the two share the range).\n"
    "Exit status: that code, as ssh gives the remote command's (255 when it is not\n"
    "0-255); 2 usage, or no qxrund listening on the local socket.";
constexpr const char* kSystemHelp =
    "Prints the exit code (128 + the signal number after a signal).\n"
    "Exit status: the command's exit code, as sh -c gives it (255 when the result\n"
    "is not 0-255, an errno value when the shell could not start).";
constexpr const char* kSystemUsage = "COMMAND  run COMMAND through /bin/sh -c and print its exit code";

int launch(int argc, char** argv) {
  static constexpr qxtool::OptionSpec kOptions[] = {{"--wait", true}};
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1, {kOptions, {}, true});
  if (args.error) return qxtool::usage_error("launch", *args.error);
  uint32_t wait = QX_WAIT_FOREVER;
  if (const char* value = args.value("--wait")) {
    auto seconds = qxtool::parse_unsigned(value, 0xFFFFFFFEu);
    if (!seconds) return qxtool::usage_error("launch", std::string("bad --wait value ") + value);
    wait = static_cast<uint32_t>(*seconds);
  }
  if (const char* extra = args.surplus(1)) return qxtool::unexpected_argument("launch", extra);
  if (args.operands.empty()) return qxtool::usage_error("launch", "one TEXT is needed (quote it)");
  // A mutable copy, since NewProcessParse takes a non-const char pointer.
  std::string text = args.operands[0];
  uint32_t flags = 0;
  char *command = nullptr, *directory = nullptr, *title = nullptr, *error = nullptr;
  int rc = NewProcessParse(text.data(), &flags, &command, &directory, &title, &error, 0);
  if (rc != 0) {
    return qxtool::failure("launch", "TEXT refused (" + std::to_string(rc) + ") at: " + qxtool::escape_text(error));
  }
  // The process is taken over, so that a start error (before anything ran)
  // is told apart from the command's own exit code.
  QX_PROCESS_INFORMATION info{};
  rc = NewProcess(flags, command, directory, title, nullptr, nullptr, wait, &info, 0);
  if (rc != 0) return qxtool::failure("launch", std::string("cannot start: ") + std::strerror(rc));
  pid_t pid = static_cast<pid_t>(info.process_id);
  // Without a wait the result is 0; with one it stays QX_WAIT_TIMEOUT unless the process is reaped
  // below, and that value is what marks a time-out further down.
  int result = wait == 0 ? 0 : QX_WAIT_TIMEOUT;
  if (wait != 0) {
    pollfd ended{info.process_handle, POLLIN, 0};
    // Milliseconds for poll, so --wait 5 gives 5000. Values above INT_MAX / 1000 (2147483 seconds)
    // would overflow an int, so they wait without limit like QX_WAIT_FOREVER.
    int timeout = wait == QX_WAIT_FOREVER || wait > INT_MAX / 1000 ? -1 : static_cast<int>(wait * 1000);
    int status = 0;
    // With no handle, nothing is polled and waitpid then blocks until the process ends; otherwise
    // poll returning 1 within the time is taken as the end of the process.
    bool ended_in_time = info.process_handle < 0 || poll(&ended, 1, timeout) == 1;
    if (ended_in_time && waitpid(pid, &status, 0) == pid) {
      // A normal exit gives its code and a signal gives 128 plus its number, so SIGKILL (9) gives
      // 137.
      result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  // The handle is closed on every path once the start succeeded, whether or not the wait finished.
  if (info.process_handle >= 0) close(info.process_handle);
  std::printf("%d\n", result);
  if (wait != 0 && result == QX_WAIT_TIMEOUT) {
    std::fprintf(stderr, "qx launch: pid %d goes on running\n", static_cast<int>(pid));
    return 124;  // as timeout(1)
  }
  // Codes outside 0..255 become 255; a result of 300 exits with 255 though 300 was printed.
  return exit_status(result);
}

int run(int argc, char** argv) {
  // Options stop at USER: COMMAND may start with "--".
  static constexpr qxtool::OptionSpec kOptions[] = {{"--node", true}, {"--dir", true}};
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1, {kOptions, "--", true});
  if (args.error) return qxtool::usage_error("run", *args.error);
  const char* node = args.value("--node");
  const char* directory = args.value("--dir");
  if (const char* extra = args.surplus(2)) return qxtool::unexpected_argument("run", extra);
  // USER and COMMAND are exactly two operands, so COMMAND with its words must arrive as one quoted
  // argument.
  if (args.operands.size() != 2) return qxtool::usage_error("run", "a USER and one COMMAND are needed");
  const char* user = args.operands[0];
  if (!is_user_name(user)) {
    return qxtool::failure("run", "bad USER " + qxtool::escape_text(user) +
                                      " (letters, digits, '.', '_', '-', not starting with '-')");
  }
  if (directory && directory[0] != '/') {
    return qxtool::failure("run", "--dir needs an absolute directory, not " + qxtool::escape_text(directory));
  }
  int result = QXrun(args.operands[1], node, user, directory, 0);
  // ENOENT and ECONNREFUSED are also exit codes a command may give: only a
  // socket that does not answer now makes them the service's absence.
  if ((result == ENOENT || result == ECONNREFUSED) && is_local_node(node)) {
    std::string path = run_socket_path(user);
    // Only a local node's socket can be probed; for a remote node both codes are printed as
    // results.
    if (!listening(path)) return qxtool::failure("run", "no qxrund listening at " + path);
  }
  // The result is printed in full even when the exit status below has to clamp it.
  std::printf("%d\n", result);
  return exit_status(result);
}

int shell(int argc, char** argv) {
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1);
  if (const char* extra = args.surplus(1)) return qxtool::unexpected_argument("system", extra);
  if (args.operands.empty()) return qxtool::usage_error("system", "one COMMAND is needed (quote it)");
  // QXsystem's result is printed as it is; the exit status clamps it, so -1 exits with 255.
  int result = QXsystem(args.operands[0]);
  std::printf("%d\n", result);
  return exit_status(result);
}

}  // namespace

QX_COMMAND("launch", kLaunchUsage, launch, kLaunchHelp);
QX_COMMAND("run", kRunUsage, run, kRunHelp);
// The "system" command is served by shell.
QX_COMMAND("system", kSystemUsage, shell, kSystemHelp);

