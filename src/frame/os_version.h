// osCompat_MB_SERVICE_NOTIFICATION: the message-box flag by kernel version.
#pragma once

#include <cstdint>
#include <optional>

namespace qx::oscompat {

inline constexpr int kFallbackVersion = 351;
inline constexpr uint32_t kNewFlag = 0x200000;  // from version 4.0
inline constexpr uint32_t kOldFlag = 0x40000;

// "6.1.0-18-amd64" gives 601 (major x 100 + minor); nothing when the text
// does not start with two dotted numbers.
std::optional<int> version_of(const char* release) noexcept;

inline uint32_t flag_for(int version) noexcept { return version >= 400 ? kNewFlag : kOldFlag; }

// The flag, from the running kernel's version taken once per process; each
// call traces the version and the flag.
uint32_t service_notification_flag() noexcept;

}  // namespace qx::oscompat
