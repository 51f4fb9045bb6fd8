/*
 * Takes private copies of logical and system-option values through the environment service's copy
 * functions, which report the value's whole length whatever room they were given. copied_value
 * first tries a 256-byte stack buffer. When the value does not fit, it retries at the reported
 * length until one copy is no longer than the length it was sized for.
 */
#include "common/logical.h"

#include "qx/qxvenv.h"

namespace qx {

namespace {

using CopyFn = long (*)(const char*, char*, size_t);

// A negative length means not defined. An allocation failure is caught and also becomes nothing,
// since callers are noexcept.
std::optional<std::string> copied_value(CopyFn copy, const char* name) noexcept {
  try {
    char small[256];
    long length = copy(name, small, sizeof small);
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < sizeof small) return std::string(small, static_cast<size_t>(length));
    for (;;) {  // again at the full length, and again if it grew in between
      std::string value(static_cast<size_t>(length), '\0');
      long again = copy(name, value.data(), value.size() + 1);
      if (again < 0) return std::nullopt;
      // A length at or below the size asked for means the whole value arrived; it may have shrunk
      // since the last call, so the string is cut to it.
      if (again <= length) {
        value.resize(static_cast<size_t>(again));
        return value;
      }
      length = again;
    }
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> logical_value(const char* name) noexcept { return copied_value(qxvenv_logical_copy, name); }

std::optional<std::string> sysopt_value(const char* name) noexcept { return copied_value(qxvenv_sysopt_copy, name); }

// A null buffer with no room only asks for the length; negative means not defined.
bool logical_defined(const char* name) noexcept { return qxvenv_logical_copy(name, nullptr, 0) >= 0; }

bool debug_enabled() noexcept { return logical_defined("QX_QXIDEBUG"); }

}  // namespace qx
