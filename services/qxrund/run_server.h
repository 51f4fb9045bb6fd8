// The socket side of qxrund: a SOCK_SEQPACKET socket in the run directory,
// one request per connection, each connection on a thread of its own.
#pragma once

#include <string>

#include "qxrund/run_handler.h"

namespace qxrund {

// Serves until the process ends; returns an exit status only when the socket
// cannot be set up (the reason is printed on standard error).
int serve_socket(const Service& service, const std::string& socket_path);

// --stdio: one request on standard input, the reply on standard output; the
// peer is the user this process runs as (the transport authenticated it).
int serve_stdio(const Service& service);

}  // namespace qxrund
