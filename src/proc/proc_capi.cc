// The exported entry points of the process family.
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

#include "proc/env_block.h"
#include "proc/launch.h"
#include "proc/launch_parse.h"
#include "proc/proc_trace.h"
#include "proc/remote_run.h"
#include "proc/shell_command.h"
#include "qx/proc.h"
#include "common/boundary.h"

// The live process environment, which NewEnvironmentBlock sorts in after the caller's texts.
extern char** environ;

// Waits for the child and returns its exit code or an errno value. -1 is the value the boundary
// macro returns on failure.
extern "C" int qxlaunch(const char* program, const char* arguments) try {
  return qx::proc::launch_program(program, arguments, true);
} QX_BOUNDARY_FAILS(-1)

extern "C" int qxlaunch_view(const char* program, const char* arguments) try {
  // Returns 0 once the child is started and abandoned to the reaper, or an errno value.
  return qx::proc::launch_program(program, arguments, false);
} QX_BOUNDARY_FAILS(-1)

extern "C" int NewProcessParse(char* commandText, uint32_t* flags, char** command, char** directory, char** title,
                               char** errorPosition, int trace) try {
  qx::proc::ParsedLaunch parsed;
  // The text is cut in place, so the pointers handed back are valid only while commandText is.
  int rc = qx::proc::parse_launch_text(commandText, parsed, trace != 0);
  if (rc != 0) {
    // On failure only errorPosition is written, and the other outputs keep the caller's values.
    if (errorPosition) *errorPosition = parsed.error_position;
    return rc;
  }
  if (flags) *flags = parsed.flags;
  if (command) *command = parsed.command;
  // Directory and title are written only when the text named them, so otherwise the caller's
  // values stay.
  if (directory && parsed.directory) *directory = parsed.directory;
  if (title && parsed.title) *title = parsed.title;
  return 0;
} QX_BOUNDARY_FAILS(ENOMEM)

namespace {

// Any nonzero trace turns tracing on.
qx::proc::LaunchRequest launch_request(uint32_t flags, const char* commandLine, const char* directory,
                                       const char* title, const char* environment, uint32_t wait,
                                       QX_PROCESS_INFORMATION* processInfo, int trace) {
  qx::proc::LaunchRequest request;
  request.flags = flags;
  request.command_line = commandLine;
  request.directory = directory;
  request.title = title;
  request.environment = environment;
  request.wait = wait;
  request.info = processInfo;
  request.trace = trace != 0;
  return request;
}

}  // namespace

// The reserved argument is never read. With processInfo given, the child's pidfd is handed over in
// it and nothing here waits for the child.
extern "C" int NewProcess(uint32_t flags, const char* commandLine, const char* directory, const char* title,
                          const char* environment, void* /*reserved*/, uint32_t wait,
                          QX_PROCESS_INFORMATION* processInfo, int trace) try {
  return qx::proc::launch(
      launch_request(flags, commandLine, directory, title, environment, wait, processInfo, trace));
} QX_BOUNDARY_FAILS(ENOMEM)

extern "C" int NewProcessAsUser(uintptr_t userToken, uint32_t flags, const char* commandLine, const char* directory,
                                const char* title, uint32_t wait, QX_PROCESS_INFORMATION* processInfo,
                                const char* environment, int trace) try {
  // Tokens from (uid_t)-1 upward cannot name a uid and give EINVAL before anything starts.
  if (userToken >= static_cast<uid_t>(-1)) return EINVAL;
  qx::proc::LaunchRequest request =
      launch_request(flags, commandLine, directory, title, environment, wait, processInfo, trace);
  request.as_user = true;
  request.uid = static_cast<uid_t>(userToken);
  request.component = "NewProcAs";
  return qx::proc::launch(request);
} QX_BOUNDARY_FAILS(ENOMEM)

extern "C" char* NewEnvironmentBlock(const char* const* variables, int trace) try {
  // The current environ is read at each call, so changes made since the last call are included.
  return qx::proc::build_environment_block(variables, environ, trace != 0);
} QX_BOUNDARY_FAILS(nullptr)

extern "C" void FreeEnvironmentBlock(char* block) try {
  // A null block is traced and otherwise ignored.
  if (!block) {
    qx::proc::trace("FreeEnv", "Null pEnv\n");
    return;
  }
  std::free(block);
} QX_BOUNDARY_RETURNS

extern "C" int QXrun(const char* command, const char* node, const char* user, const char* directory,
                     int32_t value) try {
  // All five arguments go to remote_run unchanged.
  return qx::proc::remote_run(command, node, user, directory, value);
} QX_BOUNDARY_FAILS(ENOMEM)

extern "C" int QXsystem(const char* commandLine) try {
  return qx::proc::shell_command(commandLine);
} QX_BOUNDARY_FAILS(ENOMEM)
