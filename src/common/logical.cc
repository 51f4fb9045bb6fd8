#include "common/logical.h"

#include "qx/qxvenv.h"

namespace qx {

char* logical(const char* name) noexcept { return qxvenv_logical(name); }

bool logical_defined(const char* name) noexcept { return logical(name) != nullptr; }

bool debug_enabled() noexcept { return logical_defined("QX_QXIDEBUG"); }

}  // namespace qx
