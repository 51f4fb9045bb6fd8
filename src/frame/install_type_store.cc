#include "frame/install_type_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/ascii.h"
#include "common/bytes.h"
#include "common/logical.h"
#include "frame/debug_printf.h"

namespace qx::instyp {
namespace {

constexpr std::string_view kHeader = "# qxvcomn key SOFTWARE\\Orvalis\\QX-Velmar\\CurrentVersion";
constexpr std::string_view kBinValue = "InstallTypeBin=";
constexpr std::string_view kNameValue = "InstallType=";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kTempPrefix = ".CurrentVersion.tmp.";
constexpr size_t kRecordBytes = 8;
static_assert(sizeof(QX_INSTALL_TYPE) == kRecordBytes);

constexpr const char* kNames[] = {nullptr, "Server", "Client (minimum)", "Client (maximum)", "025 subset"};
constexpr uint32_t kLastType = QX_INSTALL_SUBSET;


bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool sync_dir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Under the lock no writer is between mkstemp and rename: every temporary
// file there is a killed writer's leftover.
void remove_leftovers(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    if (std::string_view(e->d_name).starts_with(kTempPrefix)) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace

const char* type_name(uint32_t type) noexcept { return type <= kLastType ? kNames[type] : nullptr; }

std::string encode(const QX_INSTALL_TYPE& record) {
  unsigned char bytes[kRecordBytes];
  store_le32(bytes, record.type);
  store_le32(bytes + 4, record.second_field);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(kHeader);
  text += "\n";
  text += kBinValue;
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  text += "\n";
  if (const char* name = type_name(record.type)) {
    text += kNameValue;
    text += name;
    text += "\n";
  }
  text += kEnd;
  text += "\n";
  return text;
}

Parsed parse(std::string_view bytes) {
  Parsed out;
  if (bytes.size() > kMaxKeyFile) return {std::nullopt, "longer than any key file"};
  if (bytes.empty() || bytes.back() != '\n') return {std::nullopt, "cut short"};
  std::optional<std::string_view> bin, name;
  bool ended = false;
  size_t line_no = 0;
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, nl - at);
    at = nl + 1;
    ++line_no;
    if (ended) return {std::nullopt, "text after the end line"};
    if (line_no == 1) {
      if (line != kHeader) return {std::nullopt, "no key header"};
    } else if (line == kEnd) {
      ended = true;
    } else if (line.starts_with(kBinValue) && !bin) {
      bin = line.substr(kBinValue.size());
    } else if (line.starts_with(kNameValue) && !name) {
      name = line.substr(kNameValue.size());
    } else {
      return {std::nullopt, "unknown or repeated line " + std::to_string(line_no)};
    }
  }
  if (!ended) return {std::nullopt, "cut short"};
  if (!bin || bin->size() != 2 * kRecordBytes) return {std::nullopt, "no 8-byte InstallTypeBin"};
  unsigned char record_bytes[kRecordBytes];
  for (size_t i = 0; i < kRecordBytes; ++i) {
    int hi = ascii::is_xdigit((*bin)[2 * i]) ? ascii::digit_value((*bin)[2 * i]) : -1;
    int lo = ascii::is_xdigit((*bin)[2 * i + 1]) ? ascii::digit_value((*bin)[2 * i + 1]) : -1;
    if (hi < 0 || lo < 0) return {std::nullopt, "InstallTypeBin is not hexadecimal"};
    record_bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  QX_INSTALL_TYPE record{load_le32(record_bytes), load_le32(record_bytes + 4)};
  if (record.type > kLastType || record.second_field > 1) return {std::nullopt, "InstallTypeBin out of range"};
  if (record.type == 0 && record.second_field == 0) return {std::nullopt, "InstallTypeBin stored as zero"};
  const char* expected = type_name(record.type);
  if (expected ? (!name || *name != expected) : name.has_value()) {
    return {std::nullopt, "InstallType does not name the type in InstallTypeBin"};
  }
  out.record = record;
  return out;
}

std::string store_dir() {
  std::optional<std::string> dir = logical_value("QX_REGISTRY_DIR");
  return dir && !dir->empty() ? *dir : std::string(kDefaultDir);
}

bool read_record(const std::string& dir, QX_INSTALL_TYPE& record) {
  record = {0, 0};
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  int fd = ::openat(dfd, kKeyFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  int open_error = errno;
  ::close(dfd);
  if (fd < 0) return open_error == ENOENT;
  std::string bytes;
  char buf[1024];
  bool read_ok = true;
  for (;;) {  // one byte past the limit is enough to know the file is too long
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_ok = false;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > kMaxKeyFile) break;
  }
  ::close(fd);
  if (!read_ok) return false;
  Parsed parsed = parse(bytes);
  if (!parsed.record) {
    debug_printf("installation type store %s/%s is damaged (%s): read as no type", dir.c_str(), kKeyFile,
          parsed.damage.c_str());
    return true;
  }
  record = *parsed.record;
  return true;
}

StoreLock::StoreLock(const std::string& dir) {
  std::string path = dir + "/" + kLockFile;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

bool write_record(const std::string& dir, const QX_INSTALL_TYPE& record) {
  remove_leftovers(dir);
  std::string file = dir + "/" + kKeyFile;
  if (record.type == 0 && record.second_field == 0) {
    if (::unlink(file.c_str()) != 0) return false;
    return sync_dir(dir);
  }
  std::string temp = dir + "/" + std::string(kTempPrefix) + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write_all(fd, encode(record)) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  sync_dir(dir);  // the rename is done; a failed directory sync cannot undo it
  return true;
}

}  // namespace qx::instyp
