// Starting processes, against what a user would write instead: qxlaunch of
// /bin/true against a bare posix_spawn + waitpid, QXsystem("true") against
// system(3), and a QXrun round trip through qxrund against a local fork and
// exec of the same shell command. Process starts cost the machine, not the
// caller's CPU, so wall-time ratios are printed beside the CPU ones.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "bench_ratio.h"
#include "proc/user_identity.h"
#include "qx/proc.h"

extern char** environ;

namespace {

void BM_qxlaunch_true(benchmark::State& state) {
  for (auto _ : state) {
    if (qxlaunch("/bin/true", "") != 0) state.SkipWithError("qxlaunch failed");
  }
}

void BM_posix_spawn_true(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : state) {
    pid_t pid;
    int status;
    if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
      state.SkipWithError("posix_spawn failed");
    }
  }
}

void BM_QXsystem_true(benchmark::State& state) {
  for (auto _ : state) {
    if (QXsystem("true") != 0) state.SkipWithError("QXsystem failed");
  }
}

void BM_system_true(benchmark::State& state) {
  for (auto _ : state) {
    if (std::system("true") != 0) state.SkipWithError("system failed");
  }
}

// qxrund from this build, serving the current user in a run directory of
// its own for the life of the program.
class Service {
 public:
  Service() {
    std::string build = QX_BENCH_MSG_DIR;
    std::string program = build.substr(0, build.rfind('/')) + "/services/qxrund/qxrund";
    char dir_template[] = "/tmp/qxrund-bench-XXXXXX";
    if (!mkdtemp(dir_template)) return;
    dir_ = dir_template;
    user_ = qx::proc::user_name(geteuid());
    std::string args[] = {program, "--user", user_, "--run-dir", dir_, "--log-file", dir_ + "/log"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), args[6].data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
    setenv("QX_RUN_DIR", dir_.c_str(), 1);
    std::string socket = dir_ + "/QX_RUN_" + user_;
    for (int i = 0; i < 3000 && access(socket.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ready_ = access(socket.c_str(), F_OK) == 0;
  }
  ~Service() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::system(("rm -rf " + dir_).c_str());
  }
  bool ready() const { return ready_; }
  const std::string& user() const { return user_; }

 private:
  std::string dir_, user_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

void BM_QXrun_roundtrip(benchmark::State& state) {
  static Service service;
  if (!service.ready()) {
    state.SkipWithError("qxrund did not start");
    return;
  }
  for (auto _ : state) {
    if (QXrun("true", nullptr, service.user().c_str(), "/", 0) != 0) state.SkipWithError("QXrun failed");
  }
}

void BM_fork_exec_sh_true(benchmark::State& state) {
  for (auto _ : state) {
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", "true", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) state.SkipWithError("fork failed");
  }
}

BENCHMARK(BM_qxlaunch_true)->UseRealTime();
BENCHMARK(BM_posix_spawn_true)->UseRealTime();
BENCHMARK(BM_QXsystem_true)->UseRealTime();
BENCHMARK(BM_system_true)->UseRealTime();
BENCHMARK(BM_QXrun_roundtrip)->UseRealTime();
BENCHMARK(BM_fork_exec_sh_true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return qxbench::run(argc, argv,
                      {{"BM_qxlaunch_true/real_time", "BM_posix_spawn_true/real_time"},
                       {"BM_QXsystem_true/real_time", "BM_system_true/real_time"},
                       {"BM_QXrun_roundtrip/real_time", "BM_fork_exec_sh_true/real_time"}},
                      /*wall_too=*/true);
}
