// Shared by the qxrund tests: a real qxrund from the build in a run
// directory of its own, users made for the test with useradd, and ways to
// act as another user or within a deadline.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qxrundtest {

extern const std::string kQxrund;

// A user made with useradd for the life of the object (root only), removed
// with userdel. `name()` is empty when useradd failed.
class TestUser {
 public:
  explicit TestUser(const std::string& stem);
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;
  const std::string& name() const { return name_; }
  uid_t uid() const;
  gid_t gid() const;

 private:
  std::string name_;
};

// Runs a command line through /bin/sh and returns its exit status.
int shell(const std::string& line);

// Runs `body` in a forked child switched to uid and gid (no supplementary
// groups), and returns its exit status; -1 when it did not exit.
int as_user(uid_t uid, gid_t gid, const std::function<int()>& body);

// Runs `body` in a forked child and returns its exit status, or -1 when it
// has not ended after `seconds` (the child is then killed): a call that hangs
// fails the test instead of hanging it.
int within(int seconds, const std::function<int()>& body);

// One qxrund serving `user` on its own run directory (mode 0755), logging
// to a file there, killed at the end unless stopped before. With `run_dir`
// the socket is made there instead.
class Service {
 public:
  explicit Service(const std::string& user, const std::string& run_dir = "");
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  bool up() const { return up_; }
  pid_t pid() const { return pid_; }
  const std::string& dir() const { return dir_.path(); }
  std::string socket() const { return run_dir_ + "/QX_RUN_" + user_; }
  std::string log() const { return dir_.file("qxrund.log"); }
  // QXrun against this service, from this process.
  int run(const std::string& command, const char* directory = nullptr) const;
  // Sends raw bytes as one message (nothing when empty) and returns the
  // reply, "" when the connection closed without one, "(no reply)" when
  // none came within `seconds`, "(connect failed)" when it could not connect.
  std::string raw(const std::vector<unsigned char>& bytes, int seconds = 20) const;
  // Stops the service with `signal` and returns its wait status.
  int stop(int signal);

 private:
  qxtest::TempDir dir_;
  std::string user_;
  std::string run_dir_;
  pid_t pid_ = -1;
  bool up_ = false;
  bool stopped_ = false;
};

// A connected SOCK_SEQPACKET socket to `path`, or -1.
int connect_to(const std::string& path);

// The 592 bytes of a run request holding `command` (and `directory`).
std::vector<unsigned char> request_bytes(const std::string& command, const std::string& directory = "");

}  // namespace qxrundtest
