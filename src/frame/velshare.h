// CreateVelShare: the installation directory shared read-only as VELSHARE$
// through Samba's user shares.
#pragma once

#include <string>
#include <vector>

namespace qx::velshare {

inline constexpr const char* kShareName = "VELSHARE$";
inline constexpr const char* kRemark = "QX-Velmar PLXEM share";
inline constexpr const char* kDefaultNetProgram = "/usr/bin/net";

// Runs `program` with `args` (no shell), its standard streams on /dev/null,
// and waits: its exit status, or -1 when it cannot be started or did not
// exit normally.
int run_program(const std::string& program, const std::vector<std::string>& args) noexcept;

// 1 when the share was made, else 0.
int create_share() noexcept;

}  // namespace qx::velshare
