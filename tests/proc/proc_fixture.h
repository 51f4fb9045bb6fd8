// Shared by the process tests: trace lines caught in a file, files written by
// children, and waits with generous deadlines (never a measure of speed).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qxproctest {

// Points the trace service at a file of its own for the life of the object.
class TraceCapture {
 public:
  // The directory is open to all, so that a child that dropped privilege
  // traces into it too.
  TraceCapture();
  std::vector<std::string> lines() const;
  // Whether some line holds `text`.
  bool contains(const std::string& text) const;

 private:
  qxtest::TempDir dir_;
  qxtest::ScopedEnv env_;
};

// Polls `done` until it holds or a generous deadline passes.
bool eventually(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(30));

// Whether the process has left the process table (not even a zombie).
bool process_gone(pid_t pid);

// The file's text without its trailing newline; empty when missing.
std::string file_text(const std::string& path);

// Runs `body` in a forked child that first switches to uid/gid 65534
// (nobody) and returns the child's exit status; -1 when it did not exit.
int as_nobody(const std::function<int()>& body);

}  // namespace qxproctest
