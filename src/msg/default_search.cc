#include "msg/default_search.h"

#include <dlfcn.h>
#include <unistd.h>

// Both come from the build configuration (the top-level CMakeLists.txt):
// the configured catalogue directory, and the way to it from the configured
// library directory.
#ifndef QX_MSG_INSTALL_DIR
#error "QX_MSG_INSTALL_DIR must name the installed catalogue directory"
#endif
#ifndef QX_MSG_FROM_LIBDIR
#error "QX_MSG_FROM_LIBDIR must lead from the library directory to the catalogue directory"
#endif

namespace qx::msg {
namespace {

// The file this code was loaded from: the shared library, or the program
// when the code is linked into it (the loader names a program as it was
// started, so its own link says where it is).
std::string own_file() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&default_search_path), &info) != 0 && info.dli_fname &&
      info.dli_fname[0] == '/') {
    return info.dli_fname;
  }
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

std::string compute() {
  std::string path;
  std::string file = own_file();
  if (!file.empty() && file[0] == '/') path = file.substr(0, file.rfind('/') + 1) + QX_MSG_FROM_LIBDIR + ";";
  path += QX_MSG_INSTALL_DIR;
  return path;
}

}  // namespace

const std::string& default_search_path() {
  static const std::string* path = new std::string(compute());  // used until the library is unloaded
  return *path;
}

}  // namespace qx::msg
