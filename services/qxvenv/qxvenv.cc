// The environment service. Two ways out: a private copy taken under the
// store's lock (qxvenv_logical_copy), and the older writable text that stays
// valid for the life of the process (callers may write into it, and a later
// lookup puts the current value back). The shared text is rewritten only
// when it differs from the current value, so readers of an unchanged logical
// never see it move under them.
#include "qx/qxvenv.h"

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings_file.h"

namespace {

// CLOCK_MONOTONIC_COARSE is read from the vDSO: no system call.
int64_t coarse_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class Store {
 public:
  Store(const char* prefix, const char* file_variable) : prefix_(prefix), file_variable_(file_variable) {}

  long copy(const char* name, char* buffer, size_t size) noexcept {
    if (!name) return -1;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      std::optional<std::string_view> value = current(name);
      if (!value) return -1;
      if (buffer && size > 0) {
        size_t n = value->size() < size ? value->size() : size - 1;
        std::memcpy(buffer, value->data(), n);
        buffer[n] = '\0';
      }
      return static_cast<long>(value->size());
    } catch (...) {
      return -1;  // allocation failure: treated as not defined
    }
  }

  char* lookup(const char* name) noexcept {
    if (!name) return nullptr;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      std::optional<std::string_view> value = current(name);
      if (!value) return nullptr;
      return publish(name, *value);
    } catch (...) {
      return nullptr;
    }
  }

 private:
  // Valid while the lock is held.
  std::optional<std::string_view> current(const char* name) {
    const char* v = prefix_.empty() ? std::getenv(name) : std::getenv((prefix_ + name).c_str());
    if (v) return std::string_view(v);
    const char* file = std::getenv(file_variable_);
    if (!file || !*file) return std::nullopt;
    const std::string* found = file_.find(file, name, coarse_now());
    if (!found) return std::nullopt;
    return std::string_view(*found);
  }

  // Buffers only grow; a replaced buffer is kept so that a pointer handed out
  // earlier never dangles.
  char* publish(const char* name, std::string_view value) {
    auto it = slots_.find(std::string_view(name));
    if (it == slots_.end()) it = slots_.emplace(name, Slot{}).first;
    Slot& slot = it->second;
    if (slot.text && slot.capacity > value.size() && std::memcmp(slot.text.get(), value.data(), value.size()) == 0 &&
        slot.text[value.size()] == '\0')
      return slot.text.get();
    if (!slot.text || slot.capacity < value.size() + 1) {
      if (slot.text) retired_.push_back(std::move(slot.text));
      slot.capacity = value.size() + 1 < 64 ? 64 : value.size() + 1;
      slot.text = std::make_unique<char[]>(slot.capacity);
    }
    std::memcpy(slot.text.get(), value.data(), value.size());
    slot.text[value.size()] = '\0';
    return slot.text.get();
  }

  struct Slot {
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
  };

  std::string prefix_;
  const char* file_variable_;
  std::mutex mutex_;
  qxvenv::SettingsFile file_;
  std::map<std::string, Slot, std::less<>> slots_;
  std::vector<std::unique_ptr<char[]>> retired_;
};

Store& logicals() {
  static Store* store = new Store("", "QX_LOGICALS_FILE");  // lives to process end
  return *store;
}

Store& sysopts() {
  static Store* store = new Store("QXSYSOPT_", "QX_SYSOPT_FILE");
  return *store;
}

}  // namespace

// Making a store can run out of memory before its own guard is reached; the
// exports answer that as "not defined", as the stores do (the library's
// boundary idiom, written out: this service sits below src/common).
extern "C" char* qxvenv_logical(const char* name) try { return logicals().lookup(name); } catch (...) {
  return nullptr;
}

extern "C" long qxvenv_logical_copy(const char* name, char* buffer, size_t size) try {
  return logicals().copy(name, buffer, size);
} catch (...) {
  return -1;
}

extern "C" char* qxvenv_sysopt(const char* name) try { return sysopts().lookup(name); } catch (...) {
  return nullptr;
}

extern "C" long qxvenv_sysopt_copy(const char* name, char* buffer, size_t size) try {
  return sysopts().copy(name, buffer, size);
} catch (...) {
  return -1;
}
