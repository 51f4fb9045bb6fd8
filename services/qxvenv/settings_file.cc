#include "settings_file.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace qxvenv {

std::map<std::string, std::string> parse_settings(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    size_t eq = line.find('=', start);
    if (eq == std::string::npos) continue;
    size_t end = line.find_last_not_of(" \t", eq == start ? start : eq - 1);
    if (eq == start || end == std::string::npos || end < start) continue;
    values.emplace(line.substr(start, end - start + 1), line.substr(eq + 1));
  }
  return values;
}

std::optional<std::string> SettingsFile::find(const std::string& path, const std::string& name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (path != path_ || st.st_dev != dev_ || st.st_ino != ino_ || st.st_size != size_ ||
      st.st_mtim.tv_sec != mtime_.tv_sec || st.st_mtim.tv_nsec != mtime_.tv_nsec) {
    reload(path);
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    size_ = st.st_size;
    mtime_ = st.st_mtim;
  }
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void SettingsFile::reload(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  values_ = parse_settings(text.str());
}

}  // namespace qxvenv
