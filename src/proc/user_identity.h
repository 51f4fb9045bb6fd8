// Who a process runs as: uid, gid and supplementary groups from the user
// database, read before a child starts (the child may only switch).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qx::proc {

struct UserIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string name;
  std::string home;
  std::string shell;
};

// Nothing when the user database has no such user (or it cannot be read).
std::optional<UserIdentity> user_by_id(uid_t uid);
std::optional<UserIdentity> user_by_name(const std::string& name);

// Whether the account's expiry date (the shadow entry's) has passed. Only
// the expiry counts: a locked or absent password is no reason to refuse
// (service accounts have none). False when there is no shadow entry or it
// cannot be read (a service that is not root serves only itself).
bool account_expired(const std::string& name);

// The user's name alone; empty when the user database has none.
std::string user_name(uid_t uid);

}  // namespace qx::proc
