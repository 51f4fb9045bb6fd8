// qxrund --user NAME [--run-dir DIR] [--log-file FILE] [--stdio]
//
// The remote-run service of one target user. It answers run requests on
// DIR/QX_RUN_NAME (DIR: --run-dir, else the logical QX_RUN_DIR, else
// /run/qx), or one request on its standard streams with --stdio (as ssh
// starts it for QXrun from another node). Only root and the target user may
// ask; commands run as the target user.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "proc/remote_run.h"
#include "proc/user_identity.h"
#include "qxrund/run_dir.h"
#include "qxrund/run_server.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: qxrund --user NAME [--run-dir DIR] [--log-file FILE] [--stdio]\n       qxrund --version\n");
  return 2;
}

// Ends at once: handler threads may still be running, and static objects
// they use must not be destroyed under them.
[[noreturn]] void finish(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  std::string user, run_dir, log_file;
  bool stdio = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--user") {
      if (!value(user)) return usage();
    } else if (arg == "--run-dir") {
      if (!value(run_dir)) return usage();
    } else if (arg == "--log-file") {
      if (!value(log_file)) return usage();
    } else if (arg == "--stdio") {
      stdio = true;
    } else if (arg == "--help") {
      usage();
      return 0;
    } else if (arg == "--version") {
      std::printf("qxrund %s\n", QXRUND_VERSION);
      return 0;
    } else {
      return usage();
    }
  }
  if (!qx::proc::safe_name(user)) {
    std::fprintf(stderr, "qxrund: --user needs a user name (letters, digits, '.', '_', '-')\n");
    // Over --stdio the caller reads the answer, not standard error.
    if (stdio) std::printf("rc=%d refused: bad user name\n", EINVAL);
    return usage();
  }
  signal(SIGPIPE, SIG_IGN);
  qxrund::RunLog log(log_file);
  std::string why;
  if (!log.open(why)) {
    std::fprintf(stderr, "qxrund: %s\n", why.c_str());
    return 2;
  }
  qxrund::Service service;
  service.target_name = user;
  service.self_uid = geteuid();
  service.log = &log;
  // The user and who may ask are checked for the request, and a refusal
  // goes back as the answer.
  if (stdio) return qxrund::serve_stdio(service);

  std::optional<qx::proc::UserIdentity> target = qx::proc::user_by_name(user);
  if (!target) {
    std::fprintf(stderr, "qxrund: no such user: %s\n", user.c_str());
    return 2;
  }
  if (service.self_uid != 0 && service.self_uid != target->uid) {
    std::fprintf(stderr, "qxrund: must run as root or as %s\n", user.c_str());
    return 2;
  }
  std::string socket_path = qx::proc::run_socket_path(user);
  std::string dir = run_dir.empty() ? socket_path.substr(0, socket_path.rfind('/')) : run_dir;
  if (dir.empty()) dir = "/";
  int dirfd = qxrund::open_run_dir(dir, service.self_uid, why);
  if (dirfd < 0) {
    std::fprintf(stderr, "qxrund: refusing the run directory: %s\n", why.c_str());
    return 2;
  }
  finish(qxrund::serve_socket(service, dirfd, dir, "QX_RUN_" + user));
}
