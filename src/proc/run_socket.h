// Connecting to a remote-run socket, shared by QXrun and qxrund (which
// probes whether another instance already answers on its name).
#pragma once

#include <string>

namespace qx::proc {

// Connects a SOCK_SEQPACKET socket (close-on-exec) to `path`, waiting at most
// `seconds` for room in a full listen queue; returns 0 and the descriptor in
// `fd`, or an errno value (ENAMETOOLONG for a path too long for a socket's
// name, ETIMEDOUT when the queue stayed full).
int connect_run_socket(const std::string& path, int& fd, int seconds) noexcept;

}  // namespace qx::proc
