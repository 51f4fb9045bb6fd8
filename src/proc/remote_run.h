// QXrun: one run request to a node's remote-run service, one reply back.
#pragma once

#include <cstdint>
#include <string>

namespace qx::proc {

int remote_run(const char* command, const char* node, const char* user, const char* directory,
               int32_t value) noexcept;

// The socket of a user's service: $QX_RUN_DIR (default /run/qx)/QX_RUN_user.
std::string run_socket_path(const std::string& user);

// Whether a name may stand as a user or node name on the wire and in a
// path: letters, digits, ".", "_", "-", not starting with "-", not "." or "..".
bool safe_name(const std::string& name) noexcept;

}  // namespace qx::proc
