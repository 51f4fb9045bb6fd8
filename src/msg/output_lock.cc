#include "msg/output_lock.h"

#include <new>

namespace qx::msg {

std::recursive_mutex& output_lock() noexcept {
  // Built in static storage, not on the heap: nothing here can run out of
  // memory, and it outlives every static destructor.
  alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
  static auto* lock = new (storage) std::recursive_mutex;
  return *lock;
}

}  // namespace qx::msg
