/*
 * Carries out one launch. The command line is split into words, and the directory, detach flag,
 * environment block and optional target user fill a StartRequest. start_and_wait starts the child
 * and then either hands its ids to the caller, abandons it to the reaper, or waits for it.
 * Priority flags become a nice value applied after the start. Failures come back as errno values,
 * and allocation failure becomes ENOMEM.
 */
#include "proc/launch.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "proc/child_wait.h"
#include "proc/command_words.h"
#include "proc/env_block.h"
#include "proc/process_start.h"
#include "proc/proc_trace.h"

namespace qx::proc {

namespace {

const char* or_none(const char* text) { return text ? text : "-none-"; }

void apply_priority(const LaunchRequest& request, pid_t pid) {
  int nice = 0;
  // Without exactly one priority flag, the child keeps the priority it inherited.
  if (!nice_for_flags(request.flags, nice)) return;
  // ESRCH means the child has already ended, which is not treated as a refusal.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice) == 0 || errno == ESRCH) return;
  // The process runs on at the caller's priority.
  trace(request.component, ">Priority %d refused (%s), pid(0x%x) keeps the caller's\n", nice, strerrordesc_np(errno),
        static_cast<unsigned>(pid));
}

int start_and_wait(const LaunchRequest& request, StartRequest& start) {
  // A child this process may leave unwaited needs the reaper; without one
  // (no thread can be created) it is started through a watcher instead,
  // which init reaps with the child.
  bool may_be_left = !request.info && request.wait != QX_WAIT_FOREVER;
  start.watched = may_be_left && !reaper_ready();
  Started started = start_process(start);
  if (request.trace) {
    trace(request.component, ">CreateProcess: cmd(%s) pid(0x%x) rc=%d\n", request.command_line,
          static_cast<unsigned>(started.error ? 0 : started.pid), started.error);
  }
  if (started.error) return started.error;
  apply_priority(request, started.pid);
  // Watching happens only when info is null, so a watched child never reaches the info branch
  // below.
  if (started.status_fd >= 0) return wait_watched(started.status_fd, request.wait);
  if (request.info) {
    // The caller now owns the pidfd. Both id fields carry the pid, and thread_handle is -1.
    request.info->process_handle = started.pidfd;
    request.info->thread_handle = -1;
    request.info->process_id = static_cast<uint32_t>(started.pid);
    request.info->thread_id = static_cast<uint32_t>(started.pid);
    return 0;
  }
  if (request.wait == QX_WAIT_NONE) {
    abandon_child(started.pid, started.pidfd);
    return 0;
  }
  return wait_child(started.pid, started.pidfd, request.wait);
}

}  // namespace

bool nice_for_flags(uint32_t flags, int& nice) noexcept {
  // Only the four priority bits are looked at. Any value that is not exactly one priority flag
  // matches no case.
  switch (flags & 0xF000u) {
    case QX_LAUNCH_LOW: nice = 19; return true;
    case QX_LAUNCH_NORMAL: nice = 0; return true;
    case QX_LAUNCH_HIGH: nice = -10; return true;
    case QX_LAUNCH_REALTIME: nice = -20; return true;
    default: return false;
  }
}

int launch(const LaunchRequest& request) noexcept {
  if (request.trace) {
    trace(request.component, ">Cmd(%s) Flags=0x%08x Dir='%s', Title='%s', Wait=%d\n",
          request.command_line ? request.command_line : "", request.flags, or_none(request.directory),
          or_none(request.title), static_cast<int>(request.wait));
  }
  try {
    // A null command line becomes empty, which the splitter rejects, so it gives EINVAL.
    auto words = split_command_line(request.command_line ? request.command_line : "");
    if (!words) return EINVAL;
    StartRequest start;
    start.argv = std::move(*words);
    start.directory = request.directory;
    // Detaching means both a new session and stdin, stdout and stderr on /dev/null.
    start.new_session = start.null_stdio = (request.flags & QX_LAUNCH_DETACHED) != 0;
    // env is declared outside the if, so the array start.envp points into lives until
    // start_and_wait returns.
    std::vector<const char*> env;
    if (request.environment) {
      env = block_entries(request.environment);
      start.envp = env.data();
    }
    std::optional<UserIdentity> user;
    // No switch is made when the target uid is already both the real and the effective uid. An
    // unknown uid gives EINVAL.
    if (request.as_user && !(request.uid == getuid() && request.uid == geteuid())) {
      user = user_by_id(request.uid);
      if (!user) return EINVAL;
      start.user = &*user;
    }
    return start_and_wait(request, start);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

int launch_program(const char* program, const char* arguments, bool wait) noexcept {
  std::string line;
  try {
    // The space is always added, so "ls" with null arguments gives "ls ", which splits into the
    // single word ls.
    line.append(program ? program : "").append(" ").append(arguments ? arguments : "");
  } catch (const std::bad_alloc&) {
    // The waiting launcher says so with -1; the other reports what starting
    // without a command line gives.
    return wait ? -1 : EINVAL;
  }
  LaunchRequest request;
  request.command_line = line.c_str();
  request.wait = wait ? QX_WAIT_FOREVER : QX_WAIT_NONE;
  return launch(request);
}

}  // namespace qx::proc
