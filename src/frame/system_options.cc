#include "frame/system_options.h"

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

const char* default_of(const char* name) noexcept {
  if (!name) return nullptr;
  for (const Default& row : kTable) {
    if (same_ignoring_case(row.name, name)) return row.value;
  }
  return nullptr;
}

const char* option(const char* name) noexcept {
  if (!name) return "";
  if (std::optional<std::string> value = sysopt_value(name)) {
    if (const char* kept = interned_text(*value)) return kept;
  }
  const char* fallback = default_of(name);
  return fallback ? fallback : "";
}

}  // namespace qx::sysopt
