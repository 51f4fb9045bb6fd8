#include "frame/system_options.h"

#include <cstring>

#include "common/ascii.h"
#include "common/logical.h"
#include "frame/interned_text.h"

namespace qx::sysopt {
namespace {

// Searched in this order. The files under the installation directory use
// "/" on this platform; "%QXIGLBL0000%" is the caller's to resolve.
constexpr Default kTable[] = {
    {"SSF_NUMUSRS", "150"},
    {"SSF_AUTH", "USERID"},
    {"SSF_MINPWDLEN", "6"},
    {"SSF_MAXPWDVIO", "3"},
    {"SSF_MAXVIO", "10"},
    {"SSF_SECUSERS", "%QXIGLBL0000%/db/secusers.rdw"},
    {"SSF_SECGROUPS", "%QXIGLBL0000%/db/secgroup.rdw"},
    {"SSF_SECPWHIST", "%QXIGLBL0000%/db/secpwhist.rdw"},
    {"SSF_SECPWEXCL", "%QXIGLBL0000%/db/secpwexcl.rdw"},
    {"DAEMON_RULEFILE", "%QXIGLBL0000%/db/rulefile"},
    {"SYSTEM_MODE", "QUIET"},
    {"DEFAULT_PERMISSION", "ALLOW"},
    {"PWDQUEUESIZE", "4"},
    {"SEC_ACTIVE", "INACTIVE"},
    {"SEC_LOGONFLAG", "OFF"},
    {"SEC_ACCESSFLAG", "OFF"},
    {"SEC_PASSWORD", "OFF"},
    {"USER_NODE", "LOCAL"},
    {"USER_DATEFMT", "MMDDYYYY"},
    {"USER_DATESEPARATOR", "-"},
    {"USER_DECPOINT", "."},
    {"USER_CASE", "M"},
    {"USER_NLSCODE", "US"},
    {"USER_LOGINOPTION", "MULTIPLE"},
    {"USER_PROFILE", ""},
    {"USER_CALENDAR", ""},
    {"USER_EFFDATE", ""},
    {"USER_EXPDATE", ""},
    {"USER_VIOLMODE", "SYSTEM"},
    {"USER_VIOLACTION", "CANUSER"},
    {"USER_PWDCHGMINDAYS", "0"},
    {"USER_PWDCHGMAXDAYS", "0"},
    {"USER_PWDCHANGE", "YES"},
    {"USER_PWDEXPDATE", ""},
    {"USER_STATUS", "ACTIVE"},
};
static_assert(sizeof kTable / sizeof kTable[0] == kDefaults);

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (ascii::to_upper(*a) != ascii::to_upper(*b)) return false;
  }
  return *a == *b;
}

}  // namespace

const Default* defaults() noexcept { return kTable; }

const Default* row_of(const char* name) noexcept {
  if (!name) return nullptr;
  for (const Default& row : kTable) {
    if (same_ignoring_case(row.name, name)) return &row;
  }
  return nullptr;
}

const char* default_of(const char* name) noexcept {
  const Default* row = row_of(name);
  return row ? row->value : nullptr;
}

// An option of the table is set under the table's spelling, whatever case
// the caller asks in; the caller's own spelling is asked too, so that a
// value set that way is not lost.
std::optional<std::string> set_value(const char* name, const Default* row) noexcept {
  if (!row) return sysopt_value(name);
  if (std::optional<std::string> value = sysopt_value(row->name)) return value;
  if (std::strcmp(row->name, name) == 0) return std::nullopt;
  return sysopt_value(name);
}

const char* option(const char* name) noexcept {
  if (!name) return "";
  const Default* row = row_of(name);
  if (std::optional<std::string> value = set_value(name, row)) {
    if (const char* kept = interned_text(*value)) return kept;
  }
  return row ? row->value : "";
}

}  // namespace qx::sysopt
