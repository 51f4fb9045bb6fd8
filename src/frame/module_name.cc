/*
 * Derives a short module name from the executable's path on first use and returns the same buffer
 * afterwards.
 */
#include "frame/module_name.h"

#include <unistd.h>

#include <climits>

#include "common/bounded.h"

namespace qx {

void module_name_from_path(std::string_view path, char (&out)[16]) noexcept {
  size_t slash = path.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // For example, "/opt/bin/qx.run.x" gives "qx"; a path ending in '/' or a name starting with '.'
  // leaves nothing, so the fallback is used.
  base = base.substr(0, base.find('.'));
  if (base.empty()) base = "DbgWrite";
  copy_text(out, sizeof out, base);
}

namespace {

struct ModuleName {
  char text[16];
  ModuleName() noexcept {
    char path[PATH_MAX];
    // readlink writes no terminator, so the count it returns sets the length; a failed readlink
    // passes an empty path and yields "DbgWrite".
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    module_name_from_path(n > 0 ? std::string_view(path, static_cast<size_t>(n)) : "", text);
  }
};

}  // namespace

const char* module_name() noexcept {
  static const ModuleName name;  // filled once, on first use
  return name.text;
}

}  // namespace qx
