// The store under writers that are killed at any point, and under two
// processes changing it at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "frame/install_type_store.h"
#include "qx/sysopt.h"
#include "support/test_support.h"

namespace {

// The states the writer below goes through, in order, again and again.
const QX_INSTALL_TYPE kCycle[] = {{1, 0}, {1, 1}, {3, 1}, {0, 1}, {0, 0}};

bool is_written_state(const QX_INSTALL_TYPE& r) {
  for (const auto& s : kCycle) {
    if (s.type == r.type && s.second_field == r.second_field) return true;
  }
  return false;
}

// Moves the store from one cycle state to the next, forever.
[[noreturn]] void cycle_forever() {
  for (;;) {
    QX_INSTALL_TYPE set_type{1, 0}, set_second{0, 1}, set_3{3, 0}, remove_3{3, 0}, remove_second{0, 1};
    SetInstallType(&set_type);         // (1,0)
    SetInstallType(&set_second);       // (1,1)
    SetInstallType(&set_3);            // (3,1)
    RemoveInstallType(&remove_3);      // (0,1)
    RemoveInstallType(&remove_second); // (0,0), file removed
  }
}

TEST(InstallTypeCrash, AWriterKilledAnywhereLeavesAWrittenState) {
  qxtest::TempDir dir;
  qxtest::TempDir trace_dir;
  std::string trace = trace_dir.file("trace");
  qxtest::ScopedEnv registry("QX_REGISTRY_DIR", dir.path().c_str());
  qxtest::ScopedEnv trace_file("QX_TRACE_FILE", trace.c_str());
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    pid_t writer = ::fork();
    if (writer == 0) cycle_forever();
    ::usleep(random() % 20000);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    QX_INSTALL_TYPE r{99, 99};
    ASSERT_EQ(QueryInstallType(&r), 1);
    EXPECT_TRUE(is_written_state(r)) << r.type << "," << r.second_field;
  }
  EXPECT_EQ(::access(trace.c_str(), F_OK), -1) << "no store read as damaged: " << qxtest::read_file(trace);
  // A writer after the last kill finds its way through leftovers and the lock.
  QX_INSTALL_TYPE request{2, 0};
  EXPECT_EQ(SetInstallType(&request), 1);
}

// Two processes change different fields of the same record; a lost update
// (one writing back what it read before the other's change) makes a later
// remove of its own field fail.
TEST(InstallTypeCrash, TwoProcessesChangingItAtOnceLoseNoUpdate) {
  qxtest::TempDir dir;
  qxtest::ScopedEnv registry("QX_REGISTRY_DIR", dir.path().c_str());
  auto toggler = [](QX_INSTALL_TYPE field) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int failures = 0;
    for (int i = 0; i < 80; ++i) {
      failures += SetInstallType(&field) != 1;
      failures += RemoveInstallType(&field) != 1;
    }
    ::_exit(failures > 0 ? 1 : 0);
  };
  pid_t a = toggler({4, 0});
  pid_t b = toggler({0, 1});
  int status_a = 0, status_b = 0;
  ::waitpid(a, &status_a, 0);
  ::waitpid(b, &status_b, 0);
  EXPECT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0);
  EXPECT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0);
  QX_INSTALL_TYPE r{99, 99};
  ASSERT_EQ(QueryInstallType(&r), 1);
  EXPECT_EQ(r.type, 0u);
  EXPECT_EQ(r.second_field, 0u);
}

}  // namespace
