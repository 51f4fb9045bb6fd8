// The environment service. Values handed out are writable texts that stay
// valid for the life of the process: callers may write into them (the
// library upper-cases USERID and splits DPATH in place), and a later lookup
// copies the current value in again.
#include "qx/qxvenv.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "settings_file.h"

namespace {

class Store {
 public:
  Store(const char* prefix, const char* file_variable) : prefix_(prefix), file_variable_(file_variable) {}

  char* lookup(const char* name) noexcept {
    if (!name) return nullptr;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      std::optional<std::string> value = current(name);
      if (!value) return nullptr;
      return publish(name, *value);
    } catch (...) {
      return nullptr;  // allocation failure: treated as not defined
    }
  }

 private:
  std::optional<std::string> current(const char* name) {
    const char* v = prefix_.empty() ? std::getenv(name) : std::getenv((prefix_ + name).c_str());
    if (v) return std::string(v);
    const char* file = std::getenv(file_variable_);
    if (!file || !*file) return std::nullopt;
    return file_.find(file, name);
  }

  // Buffers only grow; a replaced buffer is kept so that a pointer handed out
  // earlier never dangles.
  char* publish(const char* name, const std::string& value) {
    auto it = slots_.find(std::string_view(name));
    if (it == slots_.end()) it = slots_.emplace(name, Slot{}).first;
    Slot& slot = it->second;
    if (!slot.text || slot.capacity < value.size() + 1) {
      if (slot.text) retired_.push_back(std::move(slot.text));
      slot.capacity = value.size() + 1 < 64 ? 64 : value.size() + 1;
      slot.text = std::make_unique<char[]>(slot.capacity);
    }
    std::memcpy(slot.text.get(), value.c_str(), value.size() + 1);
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

extern "C" char* qxvenv_logical(const char* name) { return logicals().lookup(name); }

extern "C" char* qxvenv_sysopt(const char* name) { return sysopts().lookup(name); }
