// The socket side of qxrund: a SOCK_SEQPACKET socket in the run directory,
// one request per connection, each connection on a thread of its own.
#pragma once

#include <string>

#include "qxrund/run_handler.h"

namespace qxrund {

// Serves QX_RUN_<user> (`name`) inside the run directory open as `dirfd`
// (see run_dir.h; the process's working directory moves there) until
// SIGTERM, SIGINT or SIGHUP, then removes the socket and returns 0. Returns
// 2 when the socket cannot be set up (the reason is printed on standard
// error). Call it before any other thread exists: it blocks those signals.
int serve_socket(const Service& service, int dirfd, const std::string& dir, const std::string& name);

// --stdio: one request on standard input, the reply on standard output; the
// peer is the user this process runs as (the transport authenticated it).
// A refusal is answered there too, so that the caller reads it as one.
// Returns 0 when a command ran, 1 when the request was refused.
int serve_stdio(const Service& service);

}  // namespace qxrund
