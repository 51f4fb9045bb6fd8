// Subcommands of qx. Each tools/qx/<family>_cmd.cc registers its own with
// QX_COMMAND; main() dispatches on the first argument.
#pragma once

#include <string_view>

namespace qxtool {

// argv[0] is the subcommand's name; returns the process exit status.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  const char* usage;  // one line: arguments and what it does
  CommandFn run;
};

bool register_command(const Command& command);

// Prints "qx NAME: message" to standard error and returns 2 (usage errors).
int usage_error(std::string_view name, std::string_view message);

// Prints "qx NAME: message" to standard error and returns 1 (failures).
int failure(std::string_view name, std::string_view message);

}  // namespace qxtool

#define QX_CMD_CONCAT2(a, b) a##b
#define QX_CMD_CONCAT(a, b) QX_CMD_CONCAT2(a, b)
#define QX_COMMAND(name, usage, fn)                                                   \
  static const bool QX_CMD_CONCAT(qx_command_registered_, __LINE__) =                 \
      ::qxtool::register_command({name, usage, fn})
