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

extern char** environ;

namespace {

// CLOCK_MONOTONIC_COARSE is read from the vDSO: no system call.
int64_t coarse_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class Store {
 public:
  Store(const char* prefix, const char* file_variable)
      : prefix_(prefix), file_variable_(file_variable), file_length_(std::strlen(file_variable)) {}

  long copy(const char* name, char* buffer, size_t size) noexcept {
    if (!name) return -1;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      std::optional<std::string_view> value = current(name);
      if (!value) return -1;
      return put(*value, buffer, size);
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
  // Valid while the lock is held. One pass over the environment finds the
  // name and, on the way, the file variable, which is needed only when the
  // name is not in the environment (the environment wins).
  std::optional<std::string_view> current(const char* name) {
    const char* v = nullptr;
    const char* file = nullptr;
    if (prefix_.empty()) {
      scan_environment(name, v, file);
    } else {
      scan_environment((prefix_ + name).c_str(), v, file);
    }
    if (v) return std::string_view(v);
    if (!file || !*file) return std::nullopt;
    const std::string* found = file_.find(file, name, coarse_now());
    if (!found) return std::nullopt;
    return std::string_view(*found);
  }

  // The first definitions of `key` and of the file variable, as getenv
  // would give them; the pass ends as soon as `key` is found.
  void scan_environment(const char* key, const char*& value, const char*& file) const {
    if (!key[0]) return;  // no variable has an empty name
    const size_t key_length = std::strlen(key);
    for (char** e = environ; e && *e; ++e) {
      const char* entry = *e;
      if (named(entry, key, key_length)) {
        value = entry + key_length + 1;
        return;
      }
      if (!file && named(entry, file_variable_, file_length_)) file = entry + file_length_ + 1;
    }
  }

  static long put(std::string_view value, char* buffer, size_t size) {
    if (buffer && size > 0) {
      size_t n = value.size() < size ? value.size() : size - 1;
      std::memcpy(buffer, value.data(), n);
      buffer[n] = '\0';
    }
    return static_cast<long>(value.size());
  }

  // Whether `entry` ("NAME=value") defines `name` (at least one character).
  static bool named(const char* entry, const char* name, size_t length) {
    return entry[0] == name[0] && (length == 1 || (entry[1] == name[1] && std::strncmp(entry + 2, name + 2, length - 2) == 0)) &&
           entry[length] == '=';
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
  size_t file_length_;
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
