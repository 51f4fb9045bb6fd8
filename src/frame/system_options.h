// System options: the environment service's value, else the built-in
// default.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qx::sysopt {

inline constexpr size_t kDefaults = 35;

struct Default {
  const char* name;
  const char* value;
};
const Default* defaults() noexcept;

// The default of the row whose name equals `name` ignoring ASCII case, or
// null.
const char* default_of(const char* name) noexcept;

// QX_GetSysOpt: never null.
const char* option(const char* name) noexcept;

}  // namespace qx::sysopt
