// The installation type store against other local users: its lock cannot be
// held by them, a held lock is waited for only so long, a FIFO planted at the
// key file hangs no reader, and a store others could have written is not
// believed. Cases that need a second user run as a real one (useradd).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "frame/install_type_store.h"
#include "qx/sysopt.h"
#include "support/test_support.h"

namespace {

constexpr const char* kOtherUser = "qxstoreother";

// A second local account, made once per machine; null when the tests do not
// run as root (then the cases that need one are skipped).
const passwd* other_user() {
  if (::geteuid() != 0) return nullptr;
  if (!::getpwnam(kOtherUser)) {
    std::string cmd = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kOtherUser +
                      " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return nullptr;
  }
  return ::getpwnam(kOtherUser);
}

// Runs `body` in a forked child (as `user` when given) and gives its exit
// status, or -1 when it had not finished after `limit` and was killed: a
// hang shows as a failure, never as a test that does not end.
int run_child(const std::function<int()>& body, const passwd* user = nullptr,
              std::chrono::seconds limit = std::chrono::seconds(20)) {
  pid_t pid = ::fork();
  if (pid < 0) return -2;  // never kill(-1, ...) below
  if (pid == 0) {
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)) {
      _exit(98);
    }
    _exit(body());
  }
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InstallTypeGuard : public ::testing::Test {
 protected:
  std::string key_file() { return dir_.file("CurrentVersion"); }
  std::string lock_file() { return dir_.file("CurrentVersion.lock"); }
  mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  qxtest::TempDir dir_;
  qxtest::TempDir trace_dir_;
  qxtest::ScopedEnv registry_{"QX_REGISTRY_DIR", dir_.path().c_str()};
  qxtest::ScopedEnv no_logicals_{"QX_LOGICALS_FILE", nullptr};
  qxtest::ScopedEnv trace_{"QX_TRACE_FILE", trace_dir_.file("trace").c_str()};
};

// Anyone who can open the lock file can hold it for ever; only its owner may.
TEST_F(InstallTypeGuard, TheLockFileIsPrivateEvenWhenAnOlderOneWasNot) {
  QX_INSTALL_TYPE request{1, 0};
  ASSERT_EQ(SetInstallType(&request), 1);
  EXPECT_EQ(mode_of(lock_file()), 0600u);
  ::chmod(lock_file().c_str(), 0644);  // as an older version left it
  ASSERT_EQ(SetInstallType(&request), 1);
  EXPECT_EQ(mode_of(lock_file()), 0600u);

  const passwd* other = other_user();
  if (!other) GTEST_SKIP() << "needs root to make a second user";
  ::chmod(dir_.path().c_str(), 0755);  // others may look, as in /var/lib
  std::string lock = lock_file();
  int status = run_child(
      [&] {
        int fd = ::open(lock.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return errno == EACCES ? 0 : 2;
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 3;
      },
      other);
  EXPECT_EQ(status, 0) << "another user could open (1: and hold) the lock file";
}

// A lock held by another process is waited for as long as
// QX_REGISTRY_LOCK_WAIT says, then the change fails with ETIMEDOUT.
TEST_F(InstallTypeGuard, AHeldLockIsWaitedForOnlySoLong) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::string lock = lock_file();
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);  // 0 in the child
  if (holder == 0) {
    ::close(ready[0]);
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) _exit(1);
    if (::flock(fd, LOCK_EX) != 0) _exit(2);
    if (::write(ready[1], "x", 1) != 1) _exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);  // a holder that dies before it is ready gives end of file, not a wait
  char c;
  ssize_t got = ::read(ready[0], &c, 1);
  ::close(ready[0]);
  if (got != 1) {
    int status = 0;
    ::waitpid(holder, &status, 0);
    FAIL() << "the lock holder ended before it held the lock, status " << status;
  }
  qxtest::ScopedEnv wait("QX_REGISTRY_LOCK_WAIT", "0.2");
  int status = run_child([] {
    QX_INSTALL_TYPE request{2, 0};
    if (SetInstallType(&request) != 0) return 1;
    return errno == ETIMEDOUT ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "-1: still waiting; 1: changed under a held lock; 2: errno not ETIMEDOUT";
  EXPECT_NE(qxtest::read_file(trace_dir_.file("trace")).find("is held by another process: gave up after 0.2 s"),
            std::string::npos);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  QX_INSTALL_TYPE request{2, 0};
  EXPECT_EQ(SetInstallType(&request), 1);
}

// Opening a FIFO for reading waits for a writer: planted at the key file, it
// would hang every reader of the store.
TEST_F(InstallTypeGuard, AFifoAtTheKeyFileHangsNoReader) {
  ASSERT_EQ(::mkfifo(key_file().c_str(), 0644), 0);
  int status = run_child([] {
    QX_INSTALL_TYPE r{9, 9};
    if (QueryInstallType(&r) != 0 || r.type != 0) return 1;
    QX_INSTALL_TYPE request{1, 0};
    if (SetInstallType(&request) != 0) return 2;
    return errno == EPERM ? 0 : 3;
  });
  EXPECT_EQ(status, 0) << "-1: a reader hung on the FIFO";
  EXPECT_NE(qxtest::read_file(trace_dir_.file("trace")).find(key_file() + " is not a regular file"),
            std::string::npos);
}

// A store that another user could have written is refused, not believed.
TEST_F(InstallTypeGuard, AStoreOthersCouldWriteIsRefused) {
  qxtest::write_file(key_file(), qx::instyp::encode({3, 1}));
  ::chmod(key_file().c_str(), 0644);
  const passwd* other = other_user();
  struct Row {
    const char* name;
    std::function<void()> damage;
    bool needs_other_user;
  };
  const std::string dir = dir_.path(), key = key_file();
  const Row rows[] = {
      {"directory writable by all", [&] { ::chmod(dir.c_str(), 0777); }, false},
      {"sticky directory writable by all", [&] { ::chmod(dir.c_str(), 01777); }, false},
      {"key file writable by all", [&] { ::chmod(key.c_str(), 0666); }, false},
      {"directory of another user", [&] { (void)!::chown(dir.c_str(), other->pw_uid, 0); }, true},
      {"key file of another user", [&] { (void)!::chown(key.c_str(), other->pw_uid, 0); }, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.needs_other_user && !other) continue;
    r.damage();
    QX_INSTALL_TYPE stored{9, 9};
    errno = 0;
    EXPECT_EQ(QueryInstallType(&stored), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(stored.type, 0u);
    QX_INSTALL_TYPE request{1, 0};
    EXPECT_EQ(SetInstallType(&request), 0);
    // Put things back as a trusted store.
    ::chmod(dir.c_str(), 0700);
    (void)!::chown(dir.c_str(), 0, 0);
    ::chmod(key.c_str(), 0644);
    (void)!::chown(key.c_str(), 0, 0);
    ASSERT_EQ(QueryInstallType(&stored), 1);
    EXPECT_EQ(stored.type, 3u) << "the refused store was changed";
  }
}

// A user keeps a store of their own: owned by the caller is as good as root.
TEST_F(InstallTypeGuard, AUserMayKeepAStoreOfTheirOwn) {
  const passwd* other = other_user();
  if (!other) GTEST_SKIP() << "needs root to make a second user";
  ::chmod(dir_.path().c_str(), 0755);
  qxtest::TempDir own_parent;
  ::chmod(own_parent.path().c_str(), 0755);
  std::string own = own_parent.file("store");
  ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
  ASSERT_EQ(::chown(own.c_str(), other->pw_uid, other->pw_gid), 0);
  qxtest::ScopedEnv registry("QX_REGISTRY_DIR", own.c_str());
  int status = run_child(
      [] {
        QX_INSTALL_TYPE request{4, 1}, r{};
        if (SetInstallType(&request) != 1) return 1;
        return QueryInstallType(&r) == 1 && r.type == 4 && r.second_field == 1 ? 0 : 2;
      },
      other);
  EXPECT_EQ(status, 0);
  // Root does not believe a store of that user's.
  QX_INSTALL_TYPE r{};
  EXPECT_EQ(QueryInstallType(&r), 0);
}

}  // namespace
