// The launchers: qxlaunch, qxlaunch_view, NewProcess and NewProcessAsUser.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "qx/proc.h"

namespace qx::proc {

struct LaunchRequest {
  uint32_t flags = 0;
  const char* command_line = nullptr;
  const char* directory = nullptr;
  const char* title = nullptr;
  const char* environment = nullptr;  // a block, or null
  uint32_t wait = 0;
  QX_PROCESS_INFORMATION* info = nullptr;
  bool as_user = false;
  uid_t uid = 0;
  bool trace = false;
  const char* component = "NewProc";
};

int launch(const LaunchRequest& request) noexcept;

// qxlaunch (wait) and qxlaunch_view (no wait): "PROGRAM ARGUMENTS".
int launch_program(const char* program, const char* arguments, bool wait) noexcept;

// The nice value the priority flags ask for; false when they ask none
// (none of the four, or more than one).
bool nice_for_flags(uint32_t flags, int& nice) noexcept;

}  // namespace qx::proc
