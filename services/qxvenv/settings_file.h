// A NAME=value settings file, re-read when it changes on disk.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace qxvenv {

class SettingsFile {
 public:
  // The value of `name` in the file at `path`, or nothing when the file or
  // the name is absent. The file is parsed again only when its identity,
  // size or modification time changed since the last call.
  std::optional<std::string> find(const std::string& path, const std::string& name);

 private:
  void reload(const std::string& path);

  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = -1;
  timespec mtime_{};
  std::map<std::string, std::string> values_;
};

// Parses "NAME=value" lines; blank lines and '#' comments are skipped, blanks
// around the name and a trailing carriage return are dropped, the value is
// kept as written. The first definition of a name wins.
std::map<std::string, std::string> parse_settings(const std::string& text);

}  // namespace qxvenv
