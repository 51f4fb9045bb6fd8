// qx sysopt, qx installtype: system options with where each value comes
// from, and the installation type store.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "qx/cli.h"
#include "qx/command.h"
#include "qx/qxvenv.h"
#include "qx/sysopt.h"

namespace {

constexpr const char* kSysoptUsage = "[NAME...]  show system options and where each value comes from";
constexpr const char* kSysoptHelp =
    "Each option is printed as NAME, value and source, separated by tabs:\n"
    "  environment   the variable QXSYSOPT_<NAME>\n"
    "  file          the file named by QX_SYSOPT_FILE\n"
    "  default       the library's built-in default\n"
    "  unset         none of these (the library answers an empty text)\n"
    "Without NAME every option with a built-in default is shown.\n"
    "Values are shown with control characters and bytes from 0x80 as \\xHH.\n"
    "Exit status: 0 every option has a value, 1 some option has none.";

constexpr const char* kInstallUsage = "[show | set TYPE [SECOND] | remove TYPE [SECOND]]  the installation type";
constexpr const char* kInstallHelp =
    "TYPE is 0 to 4 or its name: 1 \"Server\", 2 \"Client (minimum)\", 3 \"Client (maximum)\",\n"
    "4 \"025 subset\" (names in any case); 0 leaves the type alone. SECOND is the second\n"
    "field, 0 or 1 (default 0: left alone).\n"
    "The store is the file CurrentVersion in the directory named by the logical\n"
    "QX_REGISTRY_DIR (default /var/lib/qxvcomn/registry); the directory must exist, be\n"
    "owned by root or you and not be writable by others. A change waits for the store's\n"
    "lock at most QX_REGISTRY_LOCK_WAIT seconds (default 10).\n"
    "Exit status: 0 done; 1 nothing stored (show) or the stored type differs (remove);\n"
    "2 a bad TYPE or SECOND, or the store cannot be read or written.";

// Indexed by the stored type value. parse_type matches names only from index 1, so "none" is never
// accepted as input. It appears only when show prints a record whose type is 0 but whose second
// field is set.
constexpr const char* kTypeNames[] = {"none", "Server", "Client (minimum)", "Client (maximum)", "025 subset"};
constexpr const char* kDefaultStore = "/var/lib/qxvcomn/registry";

// Options of the built-in table, in its order, for the listing without names.
constexpr const char* kKnownOptions[] = {
    "SSF_NUMUSRS", "SSF_AUTH", "SSF_MINPWDLEN", "SSF_MAXPWDVIO", "SSF_MAXVIO", "SSF_SECUSERS", "SSF_SECGROUPS",
    "SSF_SECPWHIST", "SSF_SECPWEXCL", "DAEMON_RULEFILE", "SYSTEM_MODE", "DEFAULT_PERMISSION", "PWDQUEUESIZE",
    "SEC_ACTIVE", "SEC_LOGONFLAG", "SEC_ACCESSFLAG", "SEC_PASSWORD", "USER_NODE", "USER_DATEFMT",
    "USER_DATESEPARATOR", "USER_DECPOINT", "USER_CASE", "USER_NLSCODE", "USER_LOGINOPTION", "USER_PROFILE",
    "USER_CALENDAR", "USER_EFFDATE", "USER_EXPDATE", "USER_VIOLMODE", "USER_VIOLACTION", "USER_PWDCHGMINDAYS",
    "USER_PWDCHGMAXDAYS", "USER_PWDCHANGE", "USER_PWDEXPDATE", "USER_STATUS"};

// An option of the table is set under the table's spelling of its name,
// whatever case it is asked in; the library asks the caller's spelling next.
const char* canonical_name(const char* name) {
  // A case-insensitive match returns the table's own spelling: "ssf_auth" gives "SSF_AUTH". A name
  // outside the table comes back unchanged.
  for (const char* known : kKnownOptions) {
    if (strcasecmp(known, name) == 0) return known;
  }
  return name;
}

// The environment variable QXSYSOPT_<name> wins over the file. The file is probed with a null
// buffer of size 0, and any non-negative result counts as the option being there. Null means
// neither source holds the name.
const char* set_source(const char* name) {
  if (std::getenv((std::string("QXSYSOPT_") + name).c_str())) return "environment";
  if (qxvenv_sysopt_copy(name, nullptr, 0) >= 0) return "file";
  return nullptr;
}

// The table's spelling is tried before the caller's. Asking "ssf_auth" checks QXSYSOPT_SSF_AUTH,
// then QXSYSOPT_ssf_auth. Only when no spelling is set does the built-in default decide between
// "default" and "unset".
const char* source_of(const char* name) {
  if (const char* source = set_source(canonical_name(name))) return source;
  if (const char* source = set_source(name)) return source;
  if (QX_GetSysDeflt(name)) return "default";
  return "unset";
}

// Name and value are escaped so a tab or newline inside them cannot break the three tab-separated
// columns. The result is false only for "unset", which drives the exit status.
bool show_option(const char* name) {
  const char* source = source_of(name);
  std::printf("%s\t%s\t%s\n", qxtool::escape_text(name).c_str(), qxtool::escape_text(QX_GetSysOpt(name)).c_str(),
              source);
  return std::strcmp(source, "unset") != 0;
}

int sysopt(int argc, char** argv) {
  qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1);
  bool all_found = true;
  if (args.operands.empty()) {
    // show_option comes first in the && so every option is still printed after one fails. With the
    // operands reversed, evaluation would short-circuit and the rest would be skipped.
    for (const char* name : kKnownOptions) all_found = show_option(name) && all_found;
  }
  for (const char* name : args.operands) all_found = show_option(name) && all_found;
  return all_found ? qxtool::kExitOk : qxtool::kExitNothing;
}

std::string store_dir() {
  char dir[4096];
  // The logical is accepted only when the copy reports a length from 1 up to one less than the
  // buffer. Zero, a negative result, or a value that does not fit falls back to kDefaultStore.
  long n = qxvenv_logical_copy("QX_REGISTRY_DIR", dir, sizeof dir);
  return n > 0 && n < static_cast<long>(sizeof dir) ? std::string(dir) : std::string(kDefaultStore);
}

// A number from 0 to 4 is tried first, then the names in any case. "0" gives 0, "client (maximum)"
// gives 3, and "none" or "5" give nullopt.
std::optional<uint32_t> parse_type(const char* text) {
  if (auto n = qxtool::parse_number(text, 0, 4)) return static_cast<uint32_t>(*n);
  for (uint32_t t = 1; t < 5; ++t) {
    if (strcasecmp(text, kTypeNames[t]) == 0) return t;
  }
  return std::nullopt;
}

// What the library's errno says about a store it could not use.
std::string why_not(int error, const char* otherwise) {
  // Every caller clears errno before the library call, so 0 here means the call failed without
  // setting errno and only the hint is shown. Any other errno is shown as its strerror text with
  // the hint in parentheses.
  switch (error) {
    case ETIMEDOUT:
      return "its lock is held by another process (the wait is bounded by QX_REGISTRY_LOCK_WAIT)";
    case EPERM:
      return "refused: the directory or a file in it is not a regular file, is owned by a user other than root "
             "or you, or is writable by others";
    case 0:
      return otherwise;
    default:
      return std::string(std::strerror(error)) + " (" + otherwise + ")";
  }
}

int installtype(int argc, char** argv) {
  constexpr const char* kName = "installtype";
  const qxtool::ScannedArguments args = qxtool::scan_arguments(argc, argv, 1);
  const std::vector<const char*>& ops = args.operands;
  const std::string dir = store_dir();
  // With no operands the command shows the stored type.
  const char* action = !ops.empty() ? ops[0] : "show";
  QX_INSTALL_TYPE current{};
  if (!std::strcmp(action, "show")) {
    if (const char* extra = args.surplus(1)) return qxtool::unexpected_argument(kName, extra);
    errno = 0;
    if (!QueryInstallType(&current)) {
      return qxtool::failure(kName, "cannot read the installation type store in " + qxtool::escape_text(dir) + ": " +
                                        why_not(errno, "does the directory exist?"));
    }
    // An all-zero record counts as nothing stored and ends with kExitNothing, not with a line of
    // zeros.
    if (current.type == 0 && current.second_field == 0) {
      return qxtool::nothing_found(kName, "no installation type is stored in " + qxtool::escape_text(dir));
    }
    // A type above 4 prints "?" rather than reading past the five entries of kTypeNames.
    std::printf("type\t%u\t%s\nsecond field\t%u\n", current.type, current.type < 5 ? kTypeNames[current.type] : "?",
                current.second_field);
    return qxtool::kExitOk;
  }
  bool set = !std::strcmp(action, "set");
  // Any action other than show, set or remove is a usage error with status 2.
  if (!set && std::strcmp(action, "remove")) {
    return qxtool::usage_error(kName, std::string("unknown action '") + qxtool::escape_text(action) + "'");
  }
  // set and remove take at most three operands: the action, TYPE and SECOND.
  if (const char* extra = args.surplus(3)) return qxtool::unexpected_argument(kName, extra);
  if (ops.size() < 2) return qxtool::usage_error(kName, std::string(action) + " needs TYPE and an optional SECOND");
  std::optional<uint32_t> type = parse_type(ops[1]);
  if (!type) {
    return qxtool::usage_error(kName, "TYPE must be 0 to 4 or a type's name, not '" + qxtool::escape_text(ops[1]) + "'");
  }
  // An absent SECOND is an engaged 0, so !second can only mean that ops[2] existed and failed to
  // parse. That makes reading ops[2] in the message below always in bounds.
  std::optional<long long> second = ops.size() > 2 ? qxtool::parse_number(ops[2], 0, 1) : 0;
  if (!second) {
    return qxtool::usage_error(kName, "SECOND must be 0 or 1, not '" + qxtool::escape_text(ops[2]) + "'");
  }
  // A 0 in either field means that field is left alone, as the help describes.
  QX_INSTALL_TYPE request{*type, static_cast<uint32_t>(*second)};
  if (!set) {
    errno = 0;
    if (!QueryInstallType(&current)) {
      return qxtool::failure(kName, "cannot read the installation type store in " + qxtool::escape_text(dir) + ": " +
                                        why_not(errno, "does the directory exist?"));
    }
    // Each nonzero requested field must equal the stored one, and the store must not be empty.
    // With {2,1} stored, "remove 2" matches because SECOND 0 is ignored, and "remove 3" ends with
    // status 1. "remove 0" matches any non-empty store.
    bool matches = (!request.type || request.type == current.type) &&
                   (!request.second_field || request.second_field == current.second_field) &&
                   !(current.type == 0 && current.second_field == 0);
    if (!matches) return qxtool::nothing_found(kName, "the store in " + qxtool::escape_text(dir) + " holds no such type");
  }
  // set writes without reading the store first. remove gets here only after the match above
  // succeeds.
  errno = 0;
  if (!(set ? SetInstallType(&request) : RemoveInstallType(&request))) {
    return qxtool::failure(kName, "cannot change the installation type store in " + qxtool::escape_text(dir) + ": " +
                                      why_not(errno, "does the directory exist, and may it be written?"));
  }
  return qxtool::kExitOk;
}

}  // namespace

QX_COMMAND("sysopt", kSysoptUsage, sysopt, kSysoptHelp);
QX_COMMAND("installtype", kInstallUsage, installtype, kInstallHelp);
