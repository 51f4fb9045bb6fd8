// qxrund --user NAME [--run-dir DIR] [--log-file FILE] [--stdio]
//
// The remote-run service of one target user. It answers run requests on
// DIR/QX_RUN_NAME (DIR: --run-dir, else the logical QX_RUN_DIR, else
// /run/qx), or one request on its standard streams with --stdio (as ssh
// starts it for QXrun from another node). Only root and the target user may
// ask; commands run as the target user.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "proc/remote_run.h"
#include "proc/user_identity.h"
#include "qxrund/run_server.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: qxrund --user NAME [--run-dir DIR] [--log-file FILE] [--stdio]\n");
  return 2;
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
    } else {
      return usage();
    }
  }
  if (!qx::proc::safe_name(user)) {
    std::fprintf(stderr, "qxrund: --user needs a user name (letters, digits, '.', '_', '-')\n");
    return usage();
  }
  std::optional<qx::proc::UserIdentity> target = qx::proc::user_by_name(user);
  if (!target) {
    std::fprintf(stderr, "qxrund: no such user: %s\n", user.c_str());
    return 2;
  }
  uid_t self = geteuid();
  if (self != 0 && self != target->uid) {
    std::fprintf(stderr, "qxrund: must run as root or as %s\n", user.c_str());
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);

  qxrund::RunLog log(log_file);
  log.open();
  qxrund::Service service;
  service.target = *target;
  service.switch_user = self == 0 && target->uid != 0;
  service.log = &log;
  if (stdio) return qxrund::serve_stdio(service);

  std::string socket_path = qx::proc::run_socket_path(user);
  if (!run_dir.empty()) socket_path = run_dir + "/QX_RUN_" + user;
  std::string dir = socket_path.substr(0, socket_path.rfind('/'));
  if (!dir.empty() && mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "qxrund: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
    return 2;
  }
  return qxrund::serve_socket(service, socket_path);
}
