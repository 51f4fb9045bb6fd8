// One request of the remote-run service: check the peer, read the request,
// run the command as the target user, and say what to answer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "proc/user_identity.h"
#include "qxrund/run_log.h"

namespace qxrund {

struct Service {
  qx::proc::UserIdentity target;
  bool switch_user = false;  // the service runs as root, the commands as the target
  const RunLog* log = nullptr;
};

// Who is asking, as the kernel (or the transport) vouches for it.
struct Peer {
  pid_t pid = 0;
  uid_t uid = 0;
};

// The reply text, "rc=N" with the command's result, or "rc=N refused: ..."
// with an errno value when the request is malformed or the peer may not ask.
// `size` is the request's real size, which may exceed the bytes at `data`.
std::string answer_request(const Service& service, const Peer& peer, const unsigned char* data, size_t size);

}  // namespace qxrund
