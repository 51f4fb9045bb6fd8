// One request of the remote-run service: check the peer, read the request,
// run the command as the target user, and say what to answer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "proc/user_identity.h"
#include "qxrund/run_log.h"

namespace qxrund {

struct Service {
  std::string target_name;  // looked up afresh for every request
  uid_t self_uid = 0;       // the uid the service runs as
  const RunLog* log = nullptr;
};

// Who is asking, as the kernel (or the transport) vouches for it.
struct Peer {
  pid_t pid = 0;
  uid_t uid = 0;
};

// The target user as the user database has it now, when `peer` may ask:
// root or the target itself, for an account that exists and has not
// expired, which this service can run commands for. Otherwise nothing, with
// the refusal ("rc=N refused: ...", N an errno value) in `refusal`; the
// refusal is logged.
std::optional<qx::proc::UserIdentity> admit(const Service& service, const Peer& peer, std::string& refusal);

// The reply text, "rc=N" with the command's result, or "rc=N refused: ..."
// with an errno value when the request is malformed or names a relative
// directory. `size` is the request's real size, which may exceed the bytes
// at `data`. The request is logged when it starts and when it ends.
std::string answer_request(const Service& service, const Peer& peer, const qx::proc::UserIdentity& target,
                           const unsigned char* data, size_t size);

}  // namespace qxrund
