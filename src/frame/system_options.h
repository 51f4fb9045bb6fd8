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

// The row whose name equals `name` ignoring ASCII case, or null.
const Default* row_of(const char* name) noexcept;

// The default of the row whose name equals `name` ignoring ASCII case, or
// null.
const char* default_of(const char* name) noexcept;

// QX_GetSysOpt: never null. An option of the table is looked up under the
// table's spelling of its name, whatever case `name` is written in.
const char* option(const char* name) noexcept;

}  // namespace qx::sysopt
