/*
 * Parses NAME=value text into a map and caches one file's parsed values. The file is re-read only
 * when a stat shows a changed device, inode, size or modification time. find decides from the path
 * and the elapsed time whether to refresh. refresh records the time of the look before calling
 * stat, so after a failed stat the next stat also waits for the recheck interval, with the values
 * cleared.
 */
#include "settings_file.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace qxvenv {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kExport = "export";

// The line without a leading "export" word (a shell could source the file).
std::string_view without_export(std::string_view line) {
  // The word is dropped only when a blank follows it, so a line such as "exporter=1", or "export"
  // alone, keeps its first word.
  if (line.substr(0, kExport.size()) != kExport || line.size() == kExport.size()) return line;
  if (kBlanks.find(line[kExport.size()]) == std::string_view::npos) return line;
  size_t name = line.find_first_not_of(kBlanks, kExport.size());
  // An "export" followed only by blanks gives an empty line, which has no '=' and is then skipped.
  return name == std::string_view::npos ? std::string_view() : line.substr(name);
}

}  // namespace

std::map<std::string, std::string, std::less<>> parse_settings(const std::string& text) {
  std::map<std::string, std::string, std::less<>> values;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos || line[start] == '#') continue;
    line = without_export(line.substr(start));
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = line.substr(0, eq);
    name = name.substr(0, name.find_last_not_of(kBlanks) + 1);
    if (name.empty()) continue;
    std::string_view value = line.substr(eq + 1);
    size_t first = value.find_first_not_of(kBlanks);
    value.remove_prefix(first == std::string_view::npos ? value.size() : first);
    // emplace leaves an existing key untouched, so with "A=1" followed by "A=2" the map keeps 1.
    values.emplace(name, value);
  }
  return values;
}

const std::string* SettingsFile::find(const char* path, std::string_view name, int64_t now) {
  if (!looked_ || path_ != path || now - looked_at_ >= kRecheckNanoseconds) refresh(path, now);
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

void SettingsFile::refresh(const char* path, int64_t now) {
  if (path_ != path) path_ = path;
  looked_ = true;
  looked_at_ = now;
  struct stat st {};
  if (::stat(path, &st) != 0) {
    values_.clear();
    // No stat ever reports a size of -1, so once the file reappears its identity cannot match the
    // cache and it is parsed again.
    size_ = -1;
    return;
  }
  if (st.st_dev == dev_ && st.st_ino == ino_ && st.st_size == size_ && st.st_mtim.tv_sec == mtime_.tv_sec &&
      st.st_mtim.tv_nsec == mtime_.tv_nsec)
    return;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  size_ = st.st_size;
  mtime_ = st.st_mtim;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  values_ = parse_settings(text.str());
}

}  // namespace qxvenv
