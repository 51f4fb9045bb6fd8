// qx: the command line over qxvcomn.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "qx/cli.h"
#include "qx/command.h"
#include "qx/qxvenv.h"
#include "qx/tool_config.h"

namespace qxtool {
namespace {

std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

int help(FILE* out) {
  std::fprintf(out, "usage: qx COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto& [name, command] : registry()) {
    std::fprintf(out, "  qx %s %s\n", name.c_str(), command.usage);
  }
  std::fprintf(out,
               "\nMessage catalogues are found on the logical DPATH (directories separated by ';');\n"
               "when it is not set, qx uses the installed and the built catalogues.\n");
  return out == stdout ? 0 : 2;
}

}  // namespace

bool register_command(const Command& command) {
  registry()[command.name] = command;
  return true;
}

int usage_error(std::string_view name, std::string_view message) {
  std::fprintf(stderr, "qx %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(message.size()), message.data());
  auto it = registry().find(std::string(name));
  if (it != registry().end()) std::fprintf(stderr, "usage: qx %s %s\n", it->second.name, it->second.usage);
  return 2;
}

int failure(std::string_view name, std::string_view message) {
  std::fprintf(stderr, "qx %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(message.size()), message.data());
  return kExitFailure;
}

int unexpected_argument(std::string_view name, std::string_view arg) {
  return failure(name, "unexpected argument '" + escape_text(arg) + "'");
}

int nothing_found(std::string_view name, std::string_view message) {
  std::fprintf(stderr, "qx %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(message.size()), message.data());
  return kExitNothing;
}

namespace {

bool is_help(const char* arg) { return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"); }

// Whether a help option stands among the arguments before "--".
bool asks_for_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--")) return false;
    if (is_help(argv[i])) return true;
  }
  return false;
}

int command_help(const Command& command) {
  std::printf("usage: qx %s %s\n", command.name, command.usage);
  if (command.help) std::printf("\n%s\n", command.help);
  return kExitOk;
}

// One line and a hint, never the whole usage, for a name qx does not know.
int unknown_command(const char* what, const char* name) {
  std::fprintf(stderr, "qx: %s '%s'; 'qx help' lists the commands\n", what, escape_text(name).c_str());
  return kExitFailure;
}

// Output is checked once, here, for every command: a write that failed
// (a full disk, /dev/full, a closed pipe's EIO) must not end as success.
int finish(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "qx: cannot write standard output: %s\n", errno ? std::strerror(errno) : "write error");
  return kExitFailure;
}

int dispatch(int argc, char** argv) {
  auto& commands = registry();
  if (argc < 2) return help(stderr);
  if (!std::strcmp(argv[1], "--version")) {
    if (argc > 2) return unexpected_argument("--version", argv[2]);
    std::printf("qx (qxvcomn) %s\n", QX_VERSION);
    return kExitOk;
  }
  if (!std::strcmp(argv[1], "help") || is_help(argv[1])) {
    if (argc == 2) return help(stdout);
    if (argc > 3) return unexpected_argument("help", argv[3]);
    auto it = commands.find(argv[2]);
    if (it == commands.end()) return unknown_command("no command", argv[2]);
    return command_help(it->second);
  }
  auto it = commands.find(argv[1]);
  if (it == commands.end()) return unknown_command("unknown command", argv[1]);
  if (asks_for_help(argc - 1, argv + 1)) return command_help(it->second);
  return it->second.run(argc - 1, argv + 1);
}

}  // namespace

}  // namespace qxtool

// Default for DPATH, used only when the logical is defined nowhere (neither
// in the environment nor in the logicals file): the catalogues installed
// beside this program (<prefix>/bin/qx finds <prefix>/share/qxvcomn/msg).
// A qx run from its build tree (CMakeCache.txt one level up) uses the
// build's catalogues after them. No directory is compiled in: an installed
// qx searches no build directory (anyone could create one under /tmp), and
// builds from different directories give the same program.
void set_default_dpath() {
  if (qxvenv_logical_copy("DPATH", nullptr, 0) >= 0) return;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  std::string dir(exe, static_cast<size_t>(n));
  dir.resize(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
  std::string dpath = dir + "/../" QX_MSG_RELATIVE_DIR;
  if (access((dir + "/../CMakeCache.txt").c_str(), F_OK) == 0) dpath += ";" + dir + "/../msg";
  setenv("DPATH", dpath.c_str(), 0);
}

int main(int argc, char** argv) {
  set_default_dpath();
  return qxtool::finish(qxtool::dispatch(argc, argv));
}
