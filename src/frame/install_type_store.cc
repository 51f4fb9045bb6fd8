/*
 * Keeps the installation type record in one small text file inside a store directory that is
 * opened once and checked for its owner and mode. encode and parse turn the 8-byte record into
 * that text and back, and parse refuses anything encode would not write. read_record reads the
 * file through the StoreDir descriptor. StoreLock takes an exclusive flock on a separate lock
 * file, and write_record runs while that lock is held: it writes a temporary file and renames it
 * over the key file, or unlinks the key file for a zero record. Each file is opened relative to
 * the directory without following links, and it is kept only when it is a regular file owned by
 * root or the effective user and not writable by others.
 */
#include "frame/install_type_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/hex.h"
#include "common/logical.h"
#include "frame/frame_internal.h"

namespace qx::instyp {
namespace {

constexpr std::string_view kHeader = "# qxvcomn key SOFTWARE\\Orvalis\\QX-Velmar\\CurrentVersion";
constexpr std::string_view kBinValue = "InstallTypeBin=";
constexpr std::string_view kNameValue = "InstallType=";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kTempPrefix = ".CurrentVersion.tmp.";
constexpr size_t kRecordBytes = 8;
// Ties the 16 hex digits of InstallTypeBin to the struct layout, which store_le32 and load_le32
// fill at offsets 0 and 4.
static_assert(sizeof(QX_INSTALL_TYPE) == kRecordBytes);

// Indexed by the type number, with slot 0 null so that type 0 never gets an InstallType line;
// kLastType bounds the index in type_name.
constexpr const char* kNames[] = {nullptr, "Server", "Client (minimum)", "Client (maximum)", "025 subset"};
constexpr uint32_t kLastType = QX_INSTALL_SUBSET;


// Loops over short writes and retries on EINTR; a write that returns 0 counts as failure, so the
// loop cannot spin forever.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// An fsync of the directory itself is what makes a rename or unlink in it last across a crash.
bool sync_dir(int dfd) {
  int fd = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Under the lock no writer is between creating its temporary file and the
// rename: every temporary file there is a killed writer's leftover.
void remove_leftovers(int dfd) {
  // Uses a second descriptor because fdopendir takes ownership of the one it gets and closedir
  // closes it, while dfd must stay open for the caller.
  int copy = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return;
  }
  while (dirent* e = ::readdir(d)) {
    // A failed unlink is ignored here, because the leftover only costs space and the next write
    // under the lock tries again.
    if (std::string_view(e->d_name).starts_with(kTempPrefix)) ::unlinkat(dfd, e->d_name, 0);
  }
  ::closedir(d);
}

// A new temporary file in the directory, never an existing name or a link.
int create_temp(int dfd, std::string& name) {
  // Shared by every thread of the process, so two writers that read the same nanosecond still mix
  // in different counter values.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned long mix = static_cast<unsigned long>(ts.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20) ^
                        (static_cast<unsigned long>(counter++) * 2654435761u);
    // The name is the prefix followed by at most eight decimal digits, because the modulus keeps
    // mix below 100000000.
    name = std::string(kTempPrefix) + std::to_string(mix % 100000000);
    int fd = ::openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL with O_NOFOLLOW makes an existing name or a link fail with EEXIST; only that error
    // leads to another try, any other error returns -1 at once, and after 100 clashes the result
    // is -1 with errno EEXIST.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool owner_trusted(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// Why a store object may not be believed, or null when it may.
const char* distrust(const struct stat& st) {
  // The owner is checked first, so a file that is both foreign-owned and writable by others is
  // reported as foreign-owned.
  if (!owner_trusted(st.st_uid)) return "is owned by another user";
  if (st.st_mode & S_IWOTH) return "is writable by others";
  return nullptr;
}

void refuse(const std::string& what, const char* why) {
  debug_printf("installation type store %s %s: refused", what.c_str(), why);
  // Setting EPERM keeps read_record's errno == ENOENT test from taking a refused file for an
  // absent one.
  errno = EPERM;
}

// Opens a file of the store without following a link and without blocking
// on a FIFO; only a regular file the store may believe is kept.
int open_store_file(const StoreDir& dir, const char* name, int flags, mode_t mode = 0) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOFOLLOW makes a
  // symbolic link fail instead of being followed.
  int fd = ::openat(dir.fd(), name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st {};
  const char* why = nullptr;
  if (::fstat(fd, &st) != 0) {
    why = "cannot be examined";
  } else if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
  } else {
    why = distrust(st);
  }
  if (why) {
    ::close(fd);
    refuse(dir.path() + "/" + name, why);
    return -1;
  }
  // Back to blocking reads and writes: a regular file never blocks anyway.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

// For example, type 2 gives "Client (minimum)"; type 0 or any type above kLastType gives null.
const char* type_name(uint32_t type) noexcept { return type <= kLastType ? kNames[type] : nullptr; }

// For example, {2, 0} becomes the bytes 02 00 00 00 00 00 00 00, which give
// InstallTypeBin=0200000000000000 followed by InstallType=Client (minimum).
std::string encode(const QX_INSTALL_TYPE& record) {
  unsigned char bytes[kRecordBytes];
  store_le32(bytes, record.type);
  store_le32(bytes + 4, record.second_field);
  std::string text(kHeader);
  text += "\n";
  text += kBinValue;
  for (unsigned char b : bytes) qx::hex::append_byte(text, b);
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
  // Requiring a final newline also means each find('\n') in the loop below finds one, so nl is
  // never npos.
  if (bytes.empty() || bytes.back() != '\n') return {std::nullopt, "cut short"};
  std::optional<std::string_view> bin, name;
  bool ended = false;
  size_t line_no = 0;
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, nl - at);
    at = nl + 1;
    ++line_no;
    // Any line after the end line, even an empty one, makes the file damaged.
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
  std::string record_bytes;
  if (!qx::hex::decode(*bin, record_bytes)) return {std::nullopt, "InstallTypeBin is not hexadecimal"};
  const auto* stored = reinterpret_cast<const unsigned char*>(record_bytes.data());
  QX_INSTALL_TYPE record{load_le32(stored), load_le32(stored + 4)};
  // Keeps the type within 0 to kLastType and the second field at 0 or 1.
  if (record.type > kLastType || record.second_field > 1) return {std::nullopt, "InstallTypeBin out of range"};
  // write_record unlinks the file instead of storing a zero record, so a file that holds one
  // cannot be the writer's own output.
  if (record.type == 0 && record.second_field == 0) return {std::nullopt, "InstallTypeBin stored as zero"};
  const char* expected = type_name(record.type);
  // A named type needs exactly its own name line; type 0 with the second field set, such as {0,
  // 1}, must have no name line at all.
  if (expected ? (!name || *name != expected) : name.has_value()) {
    return {std::nullopt, "InstallType does not name the type in InstallTypeBin"};
  }
  out.record = record;
  return out;
}

std::string store_dir() {
  std::optional<std::string> dir = logical_value("QX_REGISTRY_DIR");
  // An empty QX_REGISTRY_DIR counts as unset and gives kDefaultDir.
  return dir && !dir->empty() ? *dir : std::string(kDefaultDir);
}

double lock_wait_seconds() {
  std::optional<std::string> text = logical_value("QX_REGISTRY_LOCK_WAIT");
  if (!text || text->empty()) return kDefaultLockWaitSeconds;
  char* end = nullptr;
  double seconds = std::strtod(text->c_str(), &end);
  // The test rejects trailing text, so "10s" falls back to the default, and the negated range test
  // also rejects NaN; "2.5" gives 2.5 seconds.
  if (*end != '\0' || !(seconds >= 0 && seconds <= 3600)) {
    debug_printf("QX_REGISTRY_LOCK_WAIT is not 0 to 3600 seconds: %s; waiting %g s", text->c_str(),
                 kDefaultLockWaitSeconds);
    return kDefaultLockWaitSeconds;
  }
  return seconds;
}

// On any failure fd_ stays -1, so ok() is false; a failed open leaves open's errno and writes no
// trace line, and a refusal sets EPERM.
StoreDir::StoreDir(std::string path) : path_(std::move(path)) {
  int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  const char* why = ::fstat(fd, &st) != 0 ? "cannot be examined" : distrust(st);
  if (why) {
    ::close(fd);
    refuse("directory " + path_, why);
    return;
  }
  fd_ = fd;
}

StoreDir::~StoreDir() {
  if (fd_ >= 0) ::close(fd_);
}

bool read_record(const StoreDir& dir, QX_INSTALL_TYPE& record) {
  record = {0, 0};
  if (!dir.ok()) return false;
  int fd = open_store_file(dir, kKeyFile, O_RDONLY);
  // A missing file is a zero record and success; a refused file (EPERM) or any other open error
  // gives false.
  if (fd < 0) return errno == ENOENT;
  std::string bytes;
  char buf[1024];
  bool read_ok = true;
  for (;;) {  // one byte past the limit is enough to know the file is too long
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_ok = false;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // Reading stops just past kMaxKeyFile, and parse then rejects the text as too long.
    if (bytes.size() > kMaxKeyFile) break;
  }
  ::close(fd);
  if (!read_ok) return false;
  Parsed parsed = parse(bytes);
  if (!parsed.record) {
    debug_printf("installation type store %s/%s is damaged (%s): read as no type", dir.path().c_str(), kKeyFile,
                 parsed.damage.c_str());
    // A damaged file gives true with the zero record, so a read-modify-write treats it as storing
    // nothing and the next write replaces it.
    return true;
  }
  record = *parsed.record;
  return true;
}

StoreLock::StoreLock(const StoreDir& dir) {
  if (!dir.ok()) return;
  // The lock file passes the same link, type and owner checks as the key file, and O_CREAT makes
  // it with mode 0600, less any bits the umask clears.
  int fd = open_store_file(dir, kLockFile, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return;
  // A lock file an older version made 0644 could be opened by anyone to hold
  // the lock: only its owner (or root) may open it from now on.
  struct stat st {};
  // A failed fchmod is only traced, and the lock is still attempted.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
    debug_printf("installation type store %s/%s: cannot make it 0600", dir.path().c_str(), kLockFile);
  }
  const double wait = lock_wait_seconds();
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // The pause doubles from 1 ms until it reaches 50 ms or more, so the pauses run 1, 2, 4, 8, 16,
  // 32 and then 64 ms each time.
  long pause_us = 1000;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno == EINTR) continue;
    // Any error other than EWOULDBLOCK ends the wait at once; errno is saved around the close
    // below so the caller still sees it.
    if (errno != EWOULDBLOCK) break;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double waited = static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    // With a wait of 0 only one try is made, because the elapsed time is already at least 0.
    if (waited >= wait) {
      debug_printf("installation type store %s/%s is held by another process: gave up after %g s",
                   dir.path().c_str(), kLockFile, wait);
      ::close(fd);
      errno = ETIMEDOUT;
      return;
    }
    ::usleep(static_cast<useconds_t>(pause_us));
    if (pause_us < 50000) pause_us *= 2;
  }
  int error = errno;
  ::close(fd);
  errno = error;
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

bool write_record(const StoreDir& dir, const QX_INSTALL_TYPE& record) {
  if (!dir.ok()) return false;
  // Runs before the new temporary file is made, so the only temporary file that can remain
  // afterwards is this writer's own.
  remove_leftovers(dir.fd());
  if (record.type == 0 && record.second_field == 0) {
    // Unlinking a file that is not there fails with ENOENT, so clearing values that are not stored
    // gives false.
    if (::unlinkat(dir.fd(), kKeyFile, 0) != 0) return false;
    return sync_dir(dir.fd());
  }
  std::string temp;
  int fd = create_temp(dir.fd(), temp);
  if (fd < 0) return false;
  // The data is synced before the rename, so the rename never exposes a key file whose contents
  // are not yet on disk; mode 0644 lets others read the file that the rename exposes.
  bool ok = write_all(fd, encode(record)) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::renameat(dir.fd(), temp.c_str(), dir.fd(), kKeyFile) != 0) {
    // errno is kept across the cleanup unlink, so the caller still sees the failing step's error.
    int error = errno;
    ::unlinkat(dir.fd(), temp.c_str(), 0);
    errno = error;
    return false;
  }
  sync_dir(dir.fd());  // the rename is done; a failed directory sync cannot undo it
  return true;
}

}  // namespace qx::instyp
