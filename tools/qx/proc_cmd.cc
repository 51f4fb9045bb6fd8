// qx launch, qx run, qx system: starting processes from the command line.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "qx/cli.h"
#include "qx/command.h"
#include "qx/proc.h"

namespace {

constexpr const char* kLaunchUsage = "[--wait SECONDS] TEXT  start a command as NewProcessParse reads TEXT";
constexpr const char* kLaunchHelp =
    "TEXT holds option words and the command, e.g. \"/low /D/tmp sleep 5\" or\n"
    "\"/det /D/var/tmp tar -cf backup.tar data\". The command is split into words\n"
    "(double and single quotes group, a backslash before a quote stands for it) and\n"
    "run without a shell. Waits without limit unless --wait gives seconds (0: no wait).\n"
    "Prints the exit code (128 + the signal number after a signal), or 258 after a\n"
    "time-out (the command goes on running).\n"
    "Exit status: 0 the command ran (whatever its code); 2 TEXT was refused or the\n"
    "command could not start.";
constexpr const char* kRunUsage = "[--node NODE] [--dir DIR] USER COMMAND  ask qxrund to run COMMAND as USER";
constexpr const char* kRunHelp =
    "The local qxrund is reached on $QX_RUN_DIR/QX_RUN_USER (default /run/qx); another\n"
    "node through the command of QX_RUN_SSH (default \"ssh -o BatchMode=yes\").\n"
    "Prints the result code the service returned, or the errno value when it could\n"
    "not be reached (as QXrun returns it; the two are not told apart).\n"
    "Exit status: 0 a result was printed; 2 usage.";
constexpr const char* kSystemUsage = "COMMAND  run COMMAND through /bin/sh -c and print its exit code";

int launch(int argc, char** argv) {
  uint32_t wait = QX_WAIT_FOREVER;
  int i = 1;
  if (i + 1 < argc && !std::strcmp(argv[i], "--wait")) {
    auto seconds = qxtool::parse_unsigned(argv[i + 1], 0xFFFFFFFEu);
    if (!seconds) return qxtool::usage_error("launch", std::string("bad --wait value ") + argv[i + 1]);
    wait = static_cast<uint32_t>(*seconds);
    i += 2;
  }
  if (argc - i != 1) return qxtool::usage_error("launch", "one TEXT is needed (quote it)");
  std::string text = argv[i];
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
  int result = wait == 0 ? 0 : QX_WAIT_TIMEOUT;
  if (wait != 0) {
    pollfd ended{info.process_handle, POLLIN, 0};
    int timeout = wait == QX_WAIT_FOREVER || wait > INT_MAX / 1000 ? -1 : static_cast<int>(wait * 1000);
    int status = 0;
    bool ended_in_time = info.process_handle < 0 || poll(&ended, 1, timeout) == 1;
    if (ended_in_time && waitpid(pid, &status, 0) == pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  if (info.process_handle >= 0) close(info.process_handle);
  if (wait != 0 && result == QX_WAIT_TIMEOUT) std::fprintf(stderr, "qx launch: pid %d goes on running\n", static_cast<int>(pid));
  std::printf("%d\n", result);
  return qxtool::kExitOk;
}

int run(int argc, char** argv) {
  const char* node = nullptr;
  const char* directory = nullptr;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    if (!std::strcmp(argv[i], "--node")) {
      node = argv[i + 1];
    } else if (!std::strcmp(argv[i], "--dir")) {
      directory = argv[i + 1];
    } else {
      return qxtool::usage_error("run", std::string("unknown option ") + argv[i]);
    }
  }
  if (argc - i != 2) return qxtool::usage_error("run", "a USER and one COMMAND are needed");
  int result = QXrun(argv[i + 1], node, argv[i], directory, 0);
  std::printf("%d\n", result);
  return qxtool::kExitOk;
}

int shell(int argc, char** argv) {
  if (argc != 2) return qxtool::usage_error("system", "one COMMAND is needed (quote it)");
  std::printf("%d\n", QXsystem(argv[1]));
  return qxtool::kExitOk;
}

}  // namespace

QX_COMMAND("launch", kLaunchUsage, launch, kLaunchHelp);
QX_COMMAND("run", kRunUsage, run, kRunHelp);
QX_COMMAND("system", kSystemUsage, shell);

