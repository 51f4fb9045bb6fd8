// The store that stands in for the registry key holding the installation
// type: one small text file, CurrentVersion, in the directory named by the
// logical QX_REGISTRY_DIR. The file holds both values, so that one rename
// changes them together:
//
//   # qxvcomn key SOFTWARE\Orvalis\QX-Velmar\CurrentVersion
//   InstallTypeBin=0200000000000000      the 8-byte record, hex, little-endian fields
//   InstallType=Client (minimum)         the type's name; absent for type 0
//   end                                  a cut file lacks it
//
// No values stored means no file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qx/sysopt.h"

namespace qx::instyp {

inline constexpr const char* kDefaultDir = "/var/lib/qxvcomn/registry";
inline constexpr const char* kKeyFile = "CurrentVersion";
inline constexpr const char* kLockFile = "CurrentVersion.lock";
inline constexpr size_t kMaxKeyFile = 4096;  // far above any file we write

// The type's name ("Server" ...), or null for 0 and types out of range.
const char* type_name(uint32_t type) noexcept;

// The file's text for a record (type and second field within range).
std::string encode(const QX_INSTALL_TYPE& record);

// What a file's bytes hold: the record, or nothing with the reason when the
// bytes are not a file encode() wrote.
struct Parsed {
  std::optional<QX_INSTALL_TYPE> record;
  std::string damage;
};
Parsed parse(std::string_view bytes);

// The store's directory: the logical QX_REGISTRY_DIR, else kDefaultDir.
std::string store_dir();

// How long a change waits for the store's lock: the logical
// QX_REGISTRY_LOCK_WAIT in seconds (fractions allowed, 0 to 3600), else
// kDefaultLockWaitSeconds.
inline constexpr double kDefaultLockWaitSeconds = 10;
double lock_wait_seconds();

// The store's directory, opened once: every file in it is reached through
// this descriptor. The store is believed only when the directory is owned by
// root or the caller (effective user) and not writable by others; anything
// else is refused with errno EPERM, and a trace line says which and why.
class StoreDir {
 public:
  explicit StoreDir(std::string path);
  ~StoreDir();
  StoreDir(const StoreDir&) = delete;
  StoreDir& operator=(const StoreDir&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// Reads the stored record: nothing stored gives a zero record. False when the
// directory or the file cannot be read, or the file is not a regular file
// owned by root or the caller and not writable by others (errno EPERM; a
// FIFO or device there is never opened for blocking reads). A damaged file
// reads as zero, with a trace line naming the file and the damage.
bool read_record(const StoreDir& dir, QX_INSTALL_TYPE& record);

// Holds the store's lock file with flock: read-modify-write of one process
// or thread excludes every other. The lock file is created 0600 (an older,
// looser one is tightened), so only its owner and root can open it to hold
// it; the wait for it is bounded by lock_wait_seconds(), after which the lock
// is not held and errno is ETIMEDOUT.
class StoreLock {
 public:
  explicit StoreLock(const StoreDir& dir);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Under the lock: replaces the file whole (a temporary file written and
// synced, renamed over it, the directory synced), or with a zero record
// removes it. Temporary files left by a writer that was killed are removed
// first. False when the store cannot be written; the old file then stands.
bool write_record(const StoreDir& dir, const QX_INSTALL_TYPE& record);

}  // namespace qx::instyp
