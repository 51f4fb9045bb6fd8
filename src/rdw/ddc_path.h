// Paths under the installation's shared data directory data/ddclist.
#pragma once

namespace qx::rdw {

// The longest directory or file name a caller may pass.
inline constexpr int kMaxDdcName = 24;
// The longest path built (the work area of 1024 bytes less its terminator).
inline constexpr int kMaxDdcPath = 1023;

// Whether `name` is a single path component of 1 to 24 characters: no
// separator of either kind, not "." or "..".
bool valid_ddc_name(const char* name) noexcept;

// QXddcpath.
char* ddc_path(const char* directory, const char* file) noexcept;

}  // namespace qx::rdw
