// Logical lookup as the library's families use it: one place that talks to
// the environment service, so tests and callers see the same rules.
#pragma once

namespace qx {

// The logical's current value (writable, owned by the service), or nullptr
// when it is not defined. An empty value counts as defined.
char* logical(const char* name) noexcept;

// Whether the logical is defined at all; only its presence counts.
bool logical_defined(const char* name) noexcept;

// Diagnostics switch: the logical QX_QXIDEBUG is defined.
bool debug_enabled() noexcept;

}  // namespace qx
