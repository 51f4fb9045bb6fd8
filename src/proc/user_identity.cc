/*
 * Reads user identities from the passwd, group and shadow databases through the reentrant lookups.
 * lookup holds the buffer-growing loop for both user_by_id and user_by_name, then gathers
 * supplementary groups with getgrouplist. account_expired repeats the same growth for the shadow
 * entry, while user_name uses one fixed buffer.
 */
#include "proc/user_identity.h"

#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace qx::proc {

namespace {

template <class Lookup>
std::optional<UserIdentity> lookup(Lookup&& call) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  int rc;
  // ERANGE means the buffer was too small, so it doubles from 4 KiB up to 1 MiB; a lookup that is
  // still too big after that gives nothing.
  while ((rc = call(&entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || !found) return std::nullopt;
  UserIdentity user;
  user.uid = entry.pw_uid;
  user.gid = entry.pw_gid;
  user.name = entry.pw_name ? entry.pw_name : "";
  user.home = entry.pw_dir ? entry.pw_dir : "";
  user.shell = entry.pw_shell ? entry.pw_shell : "";
  int count = 32;
  user.groups.resize(static_cast<size_t>(count));
  // When the list is too small, getgrouplist fails and sets count to the number needed, so the
  // list is regrown to that size; above 65536 groups the user is given up.
  while (getgrouplist(user.name.c_str(), user.gid, user.groups.data(), &count) < 0) {
    if (count > 65536) return std::nullopt;
    user.groups.resize(static_cast<size_t>(count));
  }
  // Trims the list to the groups actually returned, since count may be smaller than the 32
  // reserved.
  user.groups.resize(static_cast<size_t>(count));
  return user;
}

}  // namespace

bool account_expired(const std::string& name) {
  spwd entry{};
  spwd* found = nullptr;
  std::vector<char> buffer(4096);
  int rc;
  while ((rc = getspnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || !found) return false;
  // Days since 1970-01-01; -1 (an empty field) and 0 mean no expiry, as
  // the shadow tools read it. The account is usable up to the day before.
  long today = static_cast<long>(std::time(nullptr) / 86400);
  return entry.sp_expire > 0 && today >= entry.sp_expire;
}

std::string user_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // A lookup error or a missing entry gives an empty name.
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found || !entry.pw_name) return {};
  return entry.pw_name;
}

std::optional<UserIdentity> user_by_id(uid_t uid) {
  return lookup([uid](passwd* e, char* b, size_t n, passwd** r) { return getpwuid_r(uid, e, b, n, r); });
}

std::optional<UserIdentity> user_by_name(const std::string& name) {
  return lookup([&name](passwd* e, char* b, size_t n, passwd** r) { return getpwnam_r(name.c_str(), e, b, n, r); });
}

}  // namespace qx::proc
