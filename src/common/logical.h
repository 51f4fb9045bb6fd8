// Logical lookup as the library's families use it: one place that talks to
// the environment service, so tests and callers see the same rules. Values
// are private copies taken under the service's lock; the service's shared
// writable text is never read here, since another thread's lookup may
// rewrite it.
#pragma once

#include <optional>
#include <string>

namespace qx {

// A copy of the logical's current value, or nothing when it is not defined
// (or, rarely, when the copy cannot be allocated). An empty value counts as
// defined.
std::optional<std::string> logical_value(const char* name) noexcept;

// A copy of a system option's current value (environment QXSYSOPT_<NAME>,
// then the system-options file), or nothing when it is not set.
std::optional<std::string> sysopt_value(const char* name) noexcept;

// Whether the logical is defined at all; only its presence counts. Costs no
// allocation.
bool logical_defined(const char* name) noexcept;

// Diagnostics switch: the logical QX_QXIDEBUG is defined.
bool debug_enabled() noexcept;

}  // namespace qx
