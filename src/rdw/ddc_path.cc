#include "rdw/ddc_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ascii.h"
#include "common/logical.h"
#include "qx/rdw.h"
#include "rdw/report.h"

namespace qx::rdw {
namespace {

// The logical that holds the installation root; when it is unset or empty, build reports it and
// returns null.
constexpr const char* kRootLogical = "QXIGLBL0000";

std::string lower(const char* name) {
  std::string s(name);
  for (char& c : s) c = ascii::to_lower(c);
  return s;
}

// The path must be a directory; a missing last level is created.
bool ensure_directory(const std::string& path) noexcept {
  struct stat st;
  // When something already exists at the path it must be a directory; a file with that name makes
  // the call fail.
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Only a missing entry leads to mkdir; permission or other stat errors fail at once.
  if (errno != ENOENT) return false;
  return mkdir(path.c_str(), 0777) == 0;
}

char* build(const char* directory, const char* file) {
  if (!valid_ddc_name(directory) || !valid_ddc_name(file)) return nullptr;
  const std::string dir = lower(directory);
  const std::string name = lower(file);

  std::optional<std::string> root = logical_value(kRootLogical);
  if (!root || root->empty()) {
    report(__LINE__, kPathSource, QX_DDC_NO_ROOT, kConsoleFlags,
           {reinterpret_cast<intptr_t>("QX-Velmar QXIGLBL0000")});
    return nullptr;
  }
  std::string path = *root + "/data/ddclist";
  // Each level is measured against kMaxDdcPath as it is added. A 1000-character root gives 1013
  // with "/data/ddclist", which passes; adding "/" and a 24-character directory gives 1038, so 147
  // returns null.
  if (path.size() > kMaxDdcPath) return nullptr;
  if (!ensure_directory(path)) return nullptr;
  path += '/';
  path += dir;
  if (path.size() > kMaxDdcPath || !ensure_directory(path)) return nullptr;
  path += '/';
  path += name;
  if (path.size() > kMaxDdcPath) return nullptr;
  // Allocated with malloc, so the caller releases it with free.
  return strdup(path.c_str());
}

}  // namespace

bool valid_ddc_name(const char* name) noexcept {
  if (!name) return false;
  // strnlen looks at no more than 25 bytes. A 25-character name gives n = 25 and is refused.
  size_t n = strnlen(name, kMaxDdcName + 1);
  if (n == 0 || n > kMaxDdcName) return false;
  if (std::strpbrk(name, "/\\")) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

char* ddc_path(const char* directory, const char* file) noexcept {
  try {
    return build(directory, file);
  } catch (...) {
    return nullptr;  // out of memory
  }
}

}  // namespace qx::rdw
