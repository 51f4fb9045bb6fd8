// QueryInstallType, SetInstallType and RemoveInstallType over the store.
#pragma once

#include "qx/sysopt.h"

namespace qx::instyp {

int query(QX_INSTALL_TYPE* record) noexcept;
int set(const QX_INSTALL_TYPE* request) noexcept;
int remove(const QX_INSTALL_TYPE* request) noexcept;

}  // namespace qx::instyp
