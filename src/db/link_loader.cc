#include "db/link_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

#include "common/logical.h"

namespace qx::db {
namespace {

constexpr const char* kDefaultLink = "libqxvsqi.so";
// The link is a plugin of this major version: <libdir>/qxvcomn/ beside the
// library, so it never clashes with another major version's.
constexpr const char* kPluginSubdir = "qxvcomn/";

std::mutex load_mutex;
std::atomic<SQLLINK_ENTRY> entry{nullptr};
std::string last_error;  // under load_mutex

// The directory of this library, where an installed link sits beside it.
std::string own_directory() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&call_link), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

SQLLINK_ENTRY load() {
  std::lock_guard lock(load_mutex);
  if (SQLLINK_ENTRY found = entry.load()) return found;
  std::optional<std::string> named = logical_value("QX_SQLLINK");
  std::string file = named && !named->empty() ? *named : kDefaultLink;
  void* handle = nullptr;
  if (file.find('/') != std::string::npos) {
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  } else {
    // The installed plugin directory first, then beside the library (a
    // build tree), then the library path.
    const std::string own = own_directory();
    for (const std::string& candidate : {own + kPluginSubdir + file, own + file, file}) {
      if ((handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
    }
  }
  if (!handle) {
    last_error = file + " not loadable";
    return nullptr;
  }
  auto found = reinterpret_cast<SQLLINK_ENTRY>(dlsym(handle, "SQLLINK"));
  if (!found) {
    last_error = file + " has no entry SQLLINK";
    dlclose(handle);
    return nullptr;
  }
  last_error.clear();
  entry.store(found);  // the link stays loaded for the life of the process
  return found;
}

}  // namespace

int call_link(int operation, const SQLLINK_REQ& req) {
  SQLLINK_ENTRY link = entry.load();
  if (!link) link = load();
  if (!link) return SQLLINK_RC_NOLINK;
  return link(operation, req.word[0], req.word[1], req.word[2], req.word[3], req.word[4]);
}

std::string link_load_error() {
  std::lock_guard lock(load_mutex);
  return last_error;
}

}  // namespace qx::db
