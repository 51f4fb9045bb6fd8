// Running a piece of a test in a forked child, since the signal manager
// changes the dispositions of the whole process and its handler ends it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace sigtest {

struct ChildRun {
  int status = 0;  // as waitpid gives it
  std::string out;
  std::string err;
  bool aborted() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Runs `body` in a child whose standard output and error go to files; the
// child exits with what `body` returns (unless a signal ends it first).
inline ChildRun run_in_child(const std::function<int()>& body) {
  qxtest::TempDir dir;
  std::string out = dir.file("out"), err = dir.file("err");
  pid_t pid = ::fork();
  if (pid == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    ::_exit(body());
  }
  ChildRun run;
  ::waitpid(pid, &run.status, 0);
  run.out = qxtest::read_file(out);
  run.err = qxtest::read_file(err);
  return run;
}

// What a handler in a child may call: one write of a text to standard error.
inline void say(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

}  // namespace sigtest
