#include "frame/velshare.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "common/logical.h"
#include "frame/debug_printf.h"

extern char** environ;

namespace qx::velshare {

int run_program(const std::string& program, const std::vector<std::string>& args) noexcept {
  try {
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    for (int fd : {0, 1, 2}) {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } catch (...) {
    return -1;
  }
}

int create_share() noexcept {
  try {
    std::optional<std::string> dir = logical_value("QXIGLBL0000");
    if (!dir) return 0;
    // An absolute path, so that the value can never read as an option of net.
    if (dir->empty() || (*dir)[0] != '/' || dir->size() >= PATH_MAX) {
      if (debug_enabled()) debug_printf("CreateVelShare: QXIGLBL0000 is not an absolute path: %s", dir->c_str());
      return 0;
    }
    std::optional<std::string> net = logical_value("QX_NET_PROGRAM");
    std::string program = net && !net->empty() ? *net : kDefaultNetProgram;
    // An existing share goes first; "info" failing means there is none (or
    // no Samba, which the add then finds out).
    if (run_program(program, {"usershare", "info", kShareName}) == 0 &&
        run_program(program, {"usershare", "delete", kShareName}) != 0) {
      if (debug_enabled()) debug_printf("CreateVelShare: %s usershare delete %s failed", program.c_str(), kShareName);
      return 0;
    }
    int added = run_program(program, {"usershare", "add", kShareName, *dir, kRemark, "Everyone:R", "guest_ok=n"});
    if (added != 0) {
      if (debug_enabled()) debug_printf("CreateVelShare: %s usershare add %s gave %d", program.c_str(), kShareName, added);
      return 0;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace qx::velshare
