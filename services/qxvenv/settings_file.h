// A NAME=value settings file, re-read when it changes on disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qxvenv {

class SettingsFile {
 public:
  // How long a look at the file's identity holds: lookups in between cost no
  // system call, so a change on disk may go unseen for this long.
  static constexpr int64_t kRecheckNanoseconds = 1'000'000'000;

  // The value of `name` in the file at `path`, or null when the file or the
  // name is absent. The pointer holds until the next call. A new `path` is
  // read at once; the same path is looked at again (stat) only when
  // kRecheckNanoseconds have passed since the last look by `now`, a
  // monotonic time, and parsed again only when its identity, size or
  // modification time changed.
  const std::string* find(const char* path, std::string_view name, int64_t now);

 private:
  void refresh(const char* path, int64_t now);

  std::string path_;
  bool looked_ = false;
  int64_t looked_at_ = 0;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  off_t size_ = -1;
  timespec mtime_{};
  std::map<std::string, std::string, std::less<>> values_;
};

// Parses "NAME=value" lines, also written "export NAME=value". Blank lines
// and '#' comments are skipped; blanks around the name and between '=' and
// the value are dropped, as is a trailing carriage return; the rest of the
// value is kept as written. The first definition of a name wins.
std::map<std::string, std::string, std::less<>> parse_settings(const std::string& text);

}  // namespace qxvenv
