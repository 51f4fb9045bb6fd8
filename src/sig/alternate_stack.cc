#include "sig/alternate_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace qx::sig {
namespace {

// The stack of one thread, mapped with a guard page below it: a handler that
// overruns it faults instead of writing over other memory.
class AlternateStack {
 public:
  AlternateStack() noexcept {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;  // one is in place
    void* map = ::mmap(nullptr, kGuard + kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
    if (map == MAP_FAILED) return;
    if (::mprotect(map, kGuard, PROT_NONE) != 0) {
      ::munmap(map, kGuard + kAlternateStackSize);
      return;
    }
    stack_t ours{};
    ours.ss_sp = static_cast<char*>(map) + kGuard;
    ours.ss_size = kAlternateStackSize;
    if (::sigaltstack(&ours, nullptr) != 0) {
      ::munmap(map, kGuard + kAlternateStackSize);
      return;
    }
    map_ = map;
  }

  ~AlternateStack() {
    if (!map_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    // Refused while a handler runs on it: then the mapping stays.
    if (::sigaltstack(&off, nullptr) == 0) ::munmap(map_, kGuard + kAlternateStackSize);
  }

  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;

 private:
  const size_t kGuard = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* map_ = nullptr;
};

}  // namespace

void ensure_alternate_stack() noexcept {
  thread_local AlternateStack stack;
  (void)stack;
}

}  // namespace qx::sig
