// QXsystem: a command line through /bin/sh -c, waited for.
#pragma once

namespace qx::proc {

int shell_command(const char* command_line) noexcept;

}  // namespace qx::proc
