#include "msg/output_lock.h"

namespace qx::msg {

std::recursive_mutex& output_lock() noexcept {
  static auto* lock = new std::recursive_mutex;  // outlives every static destructor
  return *lock;
}

}  // namespace qx::msg
