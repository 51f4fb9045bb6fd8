/*
 * Helpers behind the process tests. TraceCapture sets QX_TRACE_FILE to a file in its own temporary
 * directory for its lifetime, and lines and contains read that file back whole at each call.
 * eventually polls every 10 ms until its deadline; process_gone and file_text look at /proc and at
 * files the children wrote; as_nobody runs a body in an unprivileged forked child.
 */
#include "proc/proc_fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace qxproctest {

// env_ is built from dir_, which is declared before it and so exists by then.
TraceCapture::TraceCapture() : env_("QX_TRACE_FILE", dir_.file("trace.log").c_str()) {
  chmod(dir_.path().c_str(), 0777);
}

std::vector<std::string> TraceCapture::lines() const {
  std::vector<std::string> out;
  std::istringstream in(qxtest::read_file(dir_.file("trace.log")));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool TraceCapture::contains(const std::string& text) const {
  for (const std::string& line : lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The /proc entry remains while the process is a zombie and disappears only once it has been
// reaped.
bool process_gone(pid_t pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; }

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

int as_nobody(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    // Groups and gid are dropped before the uid, since a process that has left root may no longer
    // change them; any failure exits 99.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  // -1 covers a failed fork, a failed wait and a child that did not exit normally.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace qxproctest
