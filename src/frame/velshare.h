// CreateVelShare: the installation directory shared read-only as VELSHARE$
// through Samba's user shares (`net usershare`).
#pragma once

#include <string>
#include <vector>

namespace qx::velshare {

inline constexpr const char* kShareName = "VELSHARE$";
inline constexpr const char* kRemark = "QX-Velmar PLXEM share";
// Everyone, read only. Written as the well-known SID of Everyone: a name
// would have to be turned into a SID through a running smbd or winbind.
inline constexpr const char* kAcl = "S-1-1-0:R";
inline constexpr const char* kDefaultNetProgram = "/usr/bin/net";
// How long one run of the net program may take before it is killed.
inline constexpr int kProgramSeconds = 30;
// What is kept of its standard output.
inline constexpr size_t kMaxOutput = 64 * 1024;

// Runs `program` with `args` (no shell), standard input and error on
// /dev/null, standard output into `out` when given (at most kMaxOutput
// bytes), and waits at most `seconds`: its exit status, or -1 when it cannot
// be started, did not exit normally or was killed for taking too long.
int run_program(const std::string& program, const std::vector<std::string>& args, std::string* out = nullptr,
                int seconds = kProgramSeconds) noexcept;

// Whether the output of `net usershare list` names `share` (share names are
// compared ignoring ASCII case, as Samba does).
bool listed(const std::string& list_output, const std::string& share) noexcept;

// 1 when the share was made (or an existing one replaced), else 0.
int create_share() noexcept;

}  // namespace qx::velshare
