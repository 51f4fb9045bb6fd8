/*
 * Turns the running kernel's release text into major times 100 plus minor and picks the
 * message-box flag from it. Both values are worked out once per process, and a failed uname or
 * parse gives kFallbackVersion with kOldFlag.
 */
#include "frame/os_version.h"

#include <sys/utsname.h>

#include <cerrno>

#include "common/ascii.h"
#include "frame/frame_internal.h"

namespace qx::oscompat {
namespace {


// Up to four digits: a kernel number, never an overflow.
bool read_number(const char*& p, int& value) {
  value = 0;
  int digits = 0;
  // At most four digits are read, and a fifth digit makes the read fail, so "12345.1" gives
  // nothing.
  for (; ascii::is_digit(*p) && digits < 4; ++p, ++digits) value = value * 10 + (*p - '0');
  return digits > 0 && !ascii::is_digit(*p);
}

struct Cached {
  int version;
  uint32_t flag;
};

Cached first_call() {
  utsname name{};
  std::optional<int> version;
  int error = 0;
  if (::uname(&name) != 0) {
    error = errno;
  } else if (!(version = version_of(name.release))) {
    error = EINVAL;
  }
  if (!version) {
    debug_printf("Error from GetVersionEx: gle = %i.\n", error);
    return {kFallbackVersion, kOldFlag};
  }
  return {*version, flag_for(*version)};
}

}  // namespace

std::optional<int> version_of(const char* release) noexcept {
  if (!release) return std::nullopt;
  const char* p = release;
  int major = 0, minor = 0;
  // For "6.1.0-18-amd64", major is 6, the dot is consumed, and minor 1 stops at the next dot,
  // giving 601; a minor above 99 is refused so that major times 100 plus minor stays unambiguous.
  if (!read_number(p, major) || *p++ != '.' || !read_number(p, minor) || minor > 99) return std::nullopt;
  return major * 100 + minor;
}

uint32_t service_notification_flag() noexcept {
  // A C++ static local is initialised exactly once, and threads that call here at the same time
  // wait for that first initialisation.
  static const Cached cached = first_call();  // the first call counts as done even when it failed
  debug_printf(" oscompat: ver = %i, value = 0x%X.\n", cached.version, static_cast<unsigned>(cached.flag));
  return cached.flag;
}

}  // namespace qx::oscompat
