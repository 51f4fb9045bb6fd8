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
  const char* help = nullptr;  // optional further lines for --help
};

bool register_command(const Command& command);

// Prints "qx NAME: message" to standard error and returns 2 (usage errors).
int usage_error(std::string_view name, std::string_view message);

// Exit statuses: 0 done, 1 nothing found or nothing selected, 2 a failure
// (a bad argument, a file that cannot be read or written, a damaged input).
inline constexpr int kExitOk = 0;
inline constexpr int kExitNothing = 1;
inline constexpr int kExitFailure = 2;

// Prints "qx NAME: message" to standard error and returns kExitFailure.
int failure(std::string_view name, std::string_view message);

// Prints "qx NAME: unexpected argument 'ARG'" to standard error and returns
// kExitFailure: an operand more than the command takes is refused by name.
int unexpected_argument(std::string_view name, std::string_view arg);

// Prints "qx NAME: message" to standard error and returns kExitNothing.
int nothing_found(std::string_view name, std::string_view message);

}  // namespace qxtool

#define QX_CMD_CONCAT2(a, b) a##b
#define QX_CMD_CONCAT(a, b) QX_CMD_CONCAT2(a, b)
// `qx NAME --help` (or -h, anywhere before "--") prints the usage line and
// the optional help text and exits 0; the command itself never sees it.
#define QX_COMMAND(name, usage, fn, ...)                                              \
  static const bool QX_CMD_CONCAT(qx_command_registered_, __LINE__) =                 \
      ::qxtool::register_command({name, usage, fn __VA_OPT__(, ) __VA_ARGS__})
