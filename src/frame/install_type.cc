#include "frame/install_type.h"

#include <string>

#include "frame/install_type_store.h"

namespace qx::instyp {
namespace {

bool is_zero(const QX_INSTALL_TYPE& r) { return r.type == 0 && r.second_field == 0; }

// Runs `change` on the stored record under the store's lock and writes the
// result back; `change` gives 0 to refuse, 1 to write, 2 to leave the store
// as it is and succeed.
template <typename Change>
int read_modify_write(Change change) noexcept {
  try {
    StoreDir dir(store_dir());
    StoreLock lock(dir);
    if (!lock.held()) return 0;
    QX_INSTALL_TYPE current{};
    if (!read_record(dir, current)) return 0;
    int verdict = change(current);
    if (verdict != 1) return verdict == 2 ? 1 : 0;
    return write_record(dir, current) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

int query(QX_INSTALL_TYPE* record) noexcept {
  if (!record) return 0;
  *record = {0, 0};
  try {
    StoreDir dir(store_dir());
    return read_record(dir, *record) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int set(const QX_INSTALL_TYPE* request) noexcept {
  if (!request) return 0;
  const QX_INSTALL_TYPE req = *request;
  return read_modify_write([&](QX_INSTALL_TYPE& current) {
    if (req.second_field) {
      if (req.second_field != 1) return 0;
      current.second_field = 1;
    }
    if (req.type) {
      if (!type_name(req.type)) return 0;
      current.type = req.type;
    }
    return is_zero(current) ? 2 : 1;
  });
}

int remove(const QX_INSTALL_TYPE* request) noexcept {
  if (!request) return 0;
  const QX_INSTALL_TYPE req = *request;
  // With both fields cleared the file goes; its absence (nothing stored to
  // delete) fails as the deletion of a missing value does.
  return read_modify_write([&](QX_INSTALL_TYPE& current) {
    if (req.second_field) {
      if (req.second_field != current.second_field) return 0;
      current.second_field = 0;
    }
    if (req.type) {
      if (req.type != current.type) return 0;
      current.type = 0;
    }
    return 1;
  });
}

}  // namespace qx::instyp
